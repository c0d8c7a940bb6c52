// Well-framed stored-data replies, in any order and with any contents, into a download in
// progress, for each device family: old protocol, segmented, without segments, variant and
// stream devices. Between the replies the command queue, the end-of-download check and the
// posted messages run, and now and then the progress window ends or cancels the record.
//
// Input: byte 0 picks the family, bytes 1-4 the lengths of the four records in the catalogue
// (two users with two each; byte 2 also picks the fragment methods a segmented device
// offers); then records of one selector byte and the bytes of one reply.
#include "platform/TimerService.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "tests/support/live/HeldLinks.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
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

// Every record of the catalogue is chosen; no progress window.
class ChooseAll : public LiveViewUi {
public:
    int MessageBox(const std::wstring&, const std::wstring&, unsigned) override { return 1; }
    void CloseModalWindows(int) override {}
    int RunStoredDataChooser(StoredDataState& state, bool, std::deque<std::pair<int, int>>& checked) override
    {
        for (size_t u = 0; u < state.users.size() && u < 4; ++u) {
            for (size_t s = 0; s < state.users[u].segments.size() && s < 4; ++s) {
                checked.emplace_back(static_cast<int>(u) + 1, static_cast<int>(s) + 1);
            }
        }
        return 1122;
    }
    int RunKindChooser(const std::map<int, int>&, int) override { return 1002; }
};

// The save keeps nothing and fails for an empty record.
class FuzzView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;
    std::wstring SaveRecording(bool) override
    {
        const StoredDataState& s = GetStoredData();
        return s.samples4.empty() && s.samples2.empty() ? std::wstring() : L"saved";
    }
};

constexpr uint8_t NewTypes[] = {0xD0, 0xD2, 0xD3, 0xD7, 0xD8, 0xE0, 0xEC, 0xED, 0xED, 0xED};
constexpr uint8_t OldTypes[] = {0x05, 0x07, 0x08, 0x09, 0x0A, 0x0F, 0x10, 0x12, 0x15, 0x09, 0x0F};
constexpr uint8_t StreamStarts[] = {0xF0, 0xF1, 0xF2, 0x80, 0x83, 0xF0};

// One well-framed reply of the family from the input, or empty; `used` bytes consumed.
std::vector<uint8_t> MakeReply(int family, uint8_t selector, const uint8_t* data, size_t size, size_t& used)
{
    auto next = [&](uint8_t fallback) { return used < size ? data[used++] : fallback; };
    std::vector<uint8_t> packet;
    if (family == 4) {
        packet = {StreamStarts[selector % std::size(StreamStarts)], static_cast<uint8_t>(next(0) | 0x80),
                  static_cast<uint8_t>(next(0) & 0x7F)};
        return packet;
    }
    if (family == 0) {
        const uint8_t type = OldTypes[selector % std::size(OldTypes)];
        const int length = OldPacketLength(type);
        packet.assign(static_cast<size_t>(length), 0);
        packet[0] = type;
        for (int i = 2; i < length; ++i) {
            packet[static_cast<size_t>(i)] = next(0);
        }
        EncodeOldPacket(packet.data());
        return packet;
    }
    std::vector<uint8_t> frame(64, 0);
    frame[0] = NewTypes[selector % std::size(NewTypes)];
    frame[1] = static_cast<uint8_t>(next(0) & 0x7F);
    if (frame[0] == 0xED) {
        constexpr uint8_t subTypes[] = {1, 3, 4, 1, 127};
        frame[1] = subTypes[frame[1] % std::size(subTypes)];
        frame[2] = static_cast<uint8_t>(1 + frame[2] % 3);
    }
    const int length = NewPacketLength(frame.data(), static_cast<int>(frame.size()));
    if (length < 3 || length > static_cast<int>(frame.size())) {
        return {};
    }
    for (int i = 2; i < length - 1; ++i) {
        const uint8_t keep = frame[static_cast<size_t>(i)];
        frame[static_cast<size_t>(i)] = static_cast<uint8_t>(next(keep) & 0x7F);
    }
    if (frame[0] == 0xED && frame[1] != 127) {
        frame[2] = static_cast<uint8_t>(1 + frame[2] % 3);
    }
    frame[static_cast<size_t>(length - 1)] = NewPacketChecksum(frame.data(), length - 1);
    frame.resize(static_cast<size_t>(length));
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InertCoreApp();
    if (size < 5) {
        return 0;
    }

    const int family = data[0] % 5;
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = family == 4 ? 1 : 0;
    *GetNewProtocolFlag() = family == 1 || family == 2 || family == 3 ? 1 : 0;
    *GetDeviceVariantFlag() = family == 3 ? 1 : 0;
    *GetSegmentDataFlag() = family == 1 ? 1 : 0;

    Links links;
    ChooseAll ui;
    {
        FuzzView view(nullptr, WM_LIVE_NOTIFY, &ui, &links);
        int longest = 0;
        if (family == 4) {
            view.SetStoredDataOnly(true);
            view.ConnectStreamDevice(3, 4800);
        } else {
            view.Connect(3);
            DeliverPostedRounds();
            StoredDataState& stored = view.StoredData();
            stored.users.resize(2);
            for (size_t i = 0; i < 4; ++i) {
                StoredSegment segment;
                segment.length = data[1 + i] * 3;
                longest = std::max(longest, segment.length);
                stored.users[i / 2].segments.push_back(segment);
            }
            stored.userCount = 2;
            if (family == 1 || family == 2) {
                // The status of a segmented device, or of one without segments; the
                // fragment methods offered come from the input.
                std::vector<uint8_t> status(8, 0);
                status[0] = 0xEF;
                status[2] = 1;
                status[family == 1 ? 3 : 5] = family == 1 ? 0x40 : 0x03;
                status[7] = NewPacketChecksum(status.data(), 7);
                std::vector<uint8_t> item = {0xFE, 6, static_cast<uint8_t>(1 + data[2] % 7), 0, 0, 0};
                item.resize(static_cast<size_t>(NewPacketLength(item.data(), static_cast<int>(item.size()))), 0);
                item.back() = NewPacketChecksum(item.data(), static_cast<int>(item.size()) - 1);
                links.last->receiver->onData(status.data(), static_cast<unsigned>(status.size()));
                links.last->receiver->onData(item.data(), static_cast<unsigned>(item.size()));
                DeliverPostedRounds();
            }
            if (family == 3) {
                stored.pendingKinds = {StoredDataKind::Recording};
            }
            view.ReceiveStoredData();
        }
        DeliverPostedRounds();

        size_t at = 5;
        while (at < size && view.IsSessionActive()) {
            const uint8_t selector = data[at++];
            switch (selector >> 5) {
            case 0:
                view.OnTimer(LiveTimer::CommandQueue);
                break;
            case 1:
                view.OnTimer(LiveTimer::DownloadCheck);
                break;
            case 2:
                if ((selector & 0x1F) == 0) {
                    view.Token()->Post(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(-1), 0);
                } else if ((selector & 0x1F) == 1) {
                    view.Token()->Post(WM_DOWNLOAD_PROGRESS, 100, 100);
                } else {
                    view.OnTimer(LiveTimer::CommandQueue);
                }
                break;
            default: {
                size_t used = 0;
                const std::vector<uint8_t> reply = MakeReply(family, selector, data + at, size - at, used);
                at += used;
                if (!reply.empty()) {
                    links.last->receiver->onData(reply.data(), static_cast<unsigned>(reply.size()));
                }
                break;
            }
            }
            DeliverPostedRounds();
            // No list grows past what a record can hold.
            const StoredDataState& s = view.GetStoredData();
            const size_t bound = static_cast<size_t>(std::max(longest, 1 << 21)) + 64;
            Require(s.samples4.size() <= bound && s.samples2.size() <= bound);
            Require(s.spo2Series.size() <= bound && s.pulseSeries.size() <= bound && s.piSeries.size() <= bound);
        }
    }
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
    return 0;
}
