// Arbitrary record packets (0xE1-0xE6 with any sequence digits, last bits, headers and
// counts) into a record transfer of each kind of a variant device, with the command queue
// and the store running between them. The lists never hold more than their records
// announced, and a transfer's count always matches the list it fills.
//
// Input: byte 0 picks the kind (0 spot checks, 1 step days, 2 step detail, 3 ECG), byte 1
// the record count of every kind; then records of one selector byte (0-5: a packet of type
// 0xE1 + selector whose data bytes follow; anything else: a queue tick) and the data bytes.
#include "fuzz/FuzzScratch.h"

#include "platform/TimerService.h"
#include "spo2/app/Folders.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "tests/support/live/HeldLinks.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"

#include <memory>
#include <vector>

namespace {

using Links = HeldLinks<LoopbackConnection>;

void Require(bool condition, const char* what)
{
    if (!condition) {
        FuzzScratch::Fail("RecordTransferFuzz", what);
    }
}

// The length of a packet of that type, as the decoder frames it.
int LengthOf(uint8_t type)
{
    std::vector<uint8_t> probe(64, 0);
    probe[0] = type;
    return NewPacketLength(probe.data(), static_cast<int>(probe.size()));
}

void CheckLists(const CDlgManager& view, int count)
{
    const RecordLists& records = view.GetRecords();
    Require(static_cast<int>(records.spotChecks.size()) <= count, "more spot checks than announced");
    Require(static_cast<int>(records.stepDays.size()) <= count, "more step days than announced");
    for (const StepDetailRecord& record : records.stepDetails) {
        Require(static_cast<int>(record.values.size()) <= std::max(record.count, 0), "more values than the header said");
    }
    for (const EcgRecord& record : records.ecg) {
        Require(static_cast<int>(record.samples.size()) <= std::max(record.count, 0), "more samples than the header said");
    }
    if (!records.cursor.finished) {
        size_t held = 0;
        const int index = view.GetStoredData().recordIndex;
        switch (records.command) {
        case NewCmdRecords1:
            held = records.spotChecks.size();
            break;
        case NewCmdRecords2:
            held = records.stepDays.size();
            break;
        case NewCmdRecords4:
            held = records.stepDetails.at(static_cast<size_t>(index)).values.size();
            break;
        case NewCmdRecords6:
            held = records.ecg.at(static_cast<size_t>(index)).samples.size();
            break;
        default:
            return;
        }
        Require(static_cast<int>(held) == records.cursor.held, "the count and the list disagree");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InertCoreApp();
    static FuzzScratch::Folder scratch("RecordTransferFuzz");
    if (size < 2) {
        return 0;
    }
    SetDataFolders(scratch / "program");

    ResetDeviceStateFlags();
    *GetNewProtocolFlag() = 1;
    *GetDeviceVariantFlag() = 1;
    const int kind = data[0] % 4;
    const int count = data[1] % 40;

    Links links;
    {
        CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
        view.Connect(3);
        StoredDataState& stored = view.StoredData();
        for (int k : {0, 1, 2, 3}) {
            stored.recordCounts[k] = count;
        }
        view.RequestRecordsOfKind(kind);
        size_t at = 2;
        while (at < size && view.IsSessionActive()) {
            const uint8_t selector = data[at++];
            if (selector > 5) {
                view.OnTimer(LiveTimer::CommandQueue);
                DeliverPostedRounds();
                continue;
            }
            const auto type = static_cast<uint8_t>(0xE1 + selector);
            const int length = LengthOf(type);
            if (length < 2) {
                continue;
            }
            std::vector<uint8_t> packet{type};
            int sum = type;
            for (int i = 1; i < length - 1; ++i) {
                const uint8_t byte = at < size ? static_cast<uint8_t>(data[at++] & 0x7F) : 0;
                packet.push_back(byte);
                sum += byte;
            }
            packet.push_back(static_cast<uint8_t>(sum & 0x7F));
            links.last->receiver->onData(packet.data(), static_cast<unsigned>(packet.size()));
            DeliverPostedRounds();
            CheckLists(view, count);
        }
    }
    ResetDeviceStateFlags();
    return 0;
}
