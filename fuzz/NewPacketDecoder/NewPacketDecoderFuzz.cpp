// Feeds arbitrary bytes to the new-protocol decoder the way the session's parse loop does, and
// checks the framing promises: a packet never reaches past the bytes given, and what a
// command builds is a packet the checks accept.
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream(data, data + size);

    ReadSpO2PackInfoNew decoder;
    const wchar_t id[] = L"  ABC12";
    decoder.SetPendingDeviceId(id, 7);
    decoder.SetPendingDeviceType(L"PO40", 4);
    decoder.PushPendingItem(3);
    decoder.PushPendingItem(7);

    size_t at = 0;
    while (at < stream.size()) {
        const int count = static_cast<int>(stream.size() - at);
        const int length = NewPacketLength(stream.data() + at, count);
        const int result = decoder.ParsePacket(stream.data() + at, count);
        if (result < 0) {
            Require(result >= -3);
            ++at;
        } else if (result == 0) {
            Require(length > count);
            break;
        } else {
            Require(result == stream[at]);
            Require(length >= 2 && length <= count);
            at += static_cast<size_t>(length);
        }
    }

    // The first bytes as a command frame: what builds must check as one whole packet.
    uint8_t frame[NewCommandFrameSize] = {};
    std::memcpy(frame, data, size < sizeof frame ? size : sizeof frame);
    const int built = BuildNewPacket(frame);
    if (built > 0) {
        Require(built <= NewCommandFrameSize);
        Require(CheckNewPacket(frame, built) == built);
    }
    return 0;
}
