// A records run of a variant wrist device over the live-view core: the kinds of records chosen
// are asked for, and the scripted device answers what the session writes until the run ends.
#pragma once

#include "tests/spo2/live/LiveCoreFixture.h"
#include "tests/support/live/RecordDevice.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

inline RecordDevice::DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return {year, month, day, hour, minute, second};
}

class RecordRun : public LiveCore {
public:
    // A variant device connected and idle, its kinds chosen.
    void StartRun(std::initializer_list<int> kinds, bool storedDataOnly = false)
    {
        View().SetStoredDataOnly(storedDataOnly);
        ConnectDevice(3, true, false, true);
        Settle();
        ui.Clear();
        host.Clear();
        StoredDataState& stored = View().StoredData();
        for (int kind : {0, 1, 2, 3}) {
            stored.recordCounts[kind] = device.CountOf(kind);
        }
        stored.pendingKinds.assign(kinds.begin(), kinds.end());
        stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
        View().RequestNextRecordKind();
    }

    // Lets the device answer what the session writes until the run has ended (or the
    // session has).
    void RunDevice(int maxTicks = 20000)
    {
        for (int i = 0; i < maxTicks && View().IsSessionActive(); ++i) {
            Wait(10);
            for (const Bytes& written : TakeWrites()) {
                for (const Bytes& packet : device.Answer(written)) {
                    Receive(packet);
                }
            }
            Pump();
            if (RunEnded() && View().GetSendQueue().empty() && !View().IsPacketInFlight()) {
                break;
            }
        }
    }
    // Lets the manual clock run for ms in 10 ms steps, the device answering what is written.
    void RunDeviceFor(uint64_t ms)
    {
        for (uint64_t t = 0; t < ms && View().IsSessionActive(); t += 10) {
            Wait(10);
            for (const Bytes& written : TakeWrites()) {
                for (const Bytes& packet : device.Answer(written)) {
                    Receive(packet);
                }
            }
            Pump();
        }
    }
    bool RunEnded() const
    {
        for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
            if (m.wParam == 0xA6) {
                return true;
            }
        }
        return false;
    }
    std::vector<LPARAM> RunResults() const
    {
        std::vector<LPARAM> results;
        for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
            if (m.wParam == 0xA6) {
                results.push_back(m.lParam);
            }
        }
        return results;
    }

    RecordDevice device;
};
