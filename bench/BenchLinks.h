// Links for the live-session benchmarks: every connection opens at once and is held by the
// benchmark, which feeds the receiver itself.
#pragma once

#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/live/HeldLinks.h"

#include <memory>
#include <vector>

// A link to a device that acknowledges every old-protocol command it is sent (when asked
// to), so a session runs as long as the benchmark wants.
class HeldConnection : public MyConnection::Connection {
public:
    explicit HeldConnection(std::shared_ptr<Receiver> receiver) : receiver(std::move(receiver)) {}
    bool isConnected() override { return true; }
    int queuedBytes() override { return 0; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t* data, int length, bool) override
    {
        if (acknowledge && length == OldFrameLength && data[0] == OldCommandFrame) {
            std::vector<uint8_t> frame(data, data + length);
            RestoreOldPacket(frame.data(), frame.size());
            const std::vector<uint8_t> ack = OldPackets::CommandAck(frame[2], 0);
            receiver->onData(ack.data(), static_cast<unsigned>(ack.size()));
        }
        return length;
    }
    std::shared_ptr<Receiver> receiver;
    bool acknowledge = false;
};

using BenchLinks = HeldLinks<HeldConnection>;
