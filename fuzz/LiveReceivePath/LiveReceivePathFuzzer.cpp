// Arbitrary bytes in arbitrary chunks through the live view's receive path (receiver, ring,
// decode pass, reply checker, dispatch), in each mode: old protocol, new protocol, a stream
// device live and stored, the new protocol behind the BLE dongle. The command queue runs
// between the chunks, so checkers are installed and offered packets too.
//
// Input: byte 0 picks the mode; then records of one length byte (the chunk size, 0 = a queue
// tick instead) and that many bytes.
#include "platform/TimerService.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "tests/support/live/HeldLinks.h"
#include "spo2/device/DeviceFlags.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Links = HeldLinks<LoopbackConnection>;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// What stays after a pass is at most the start of one packet. The longest a new packet can
// claim to be is 259 bytes: 0xCB and 0xCC take their length from byte 2 (+ 4) before its
// bit 7 is checked, so the reader waits for that many bytes before it skips the type byte.
constexpr size_t MaxLeftover = 258;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InertCoreApp();
    if (size == 0) {
        return 0;
    }

    const int mode = data[0] % 5;
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = mode == 2 || mode == 3 ? 1 : 0;
    *GetNewProtocolFlag() = mode == 1 || mode == 4 ? 1 : 0;
    *GetBleDongleFlag() = mode == 4 ? 1 : 0;

    Links links;
    {
        CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
        view.SetDongleTexts("target", "notify", "AT+SEND_DATA=");
        if (*IsOldProtocolDevice()) {
            view.ConnectStreamDevice(3, 19200);
            view.SetStreamStoredMode(mode == 3);
        } else {
            view.Connect(3);
        }
        size_t at = 1;
        int ticks = 0;
        while (at < size && view.IsSessionActive()) {
            const size_t wanted = data[at++];
            const size_t chunk = std::min(wanted, size - at);
            if (chunk == 0) {
                // The command queue's 10 ms tick; the keep-alive comes every 500th.
                view.OnTimer(LiveTimer::CommandQueue);
                if (++ticks % 500 == 0) {
                    view.OnTimer(LiveTimer::KeepAlive);
                }
                DeliverPostedRounds();
                continue;
            }
            links.last->receiver->onData(data + at, static_cast<unsigned>(chunk));
            at += chunk;
            DeliverPostedRounds();
            Require(view.GetReceiveRing()->Size() == 0);
            Require(view.GetParseBuffer().size() <= MaxLeftover);
        }
    }
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
    return 0;
}
