// A live-view core that records its calls into the parts that follow the session spine
// (packet handlers, dongle steps, real time, downloads, drawing, command results), in order,
// with the text of the dongle reply where there is one.
#pragma once

#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <functional>
#include <string>
#include <vector>

class SpyDlgManager : public CDlgManager {
public:
    struct Call {
        std::string name;
        long long a = 0;
        long long b = 0;
        std::string text;
        bool operator==(const Call&) const = default;
    };

    using CDlgManager::CDlgManager;

    void HandleOldPacket(int type) override
    {
        Add("HandleOldPacket", type);
        if (onOldPacket) {
            onOldPacket(type);
        }
    }
    void HandleNewPacket(int type) override { Add("HandleNewPacket", type); }
    void HandleStreamPacket(int kind) override { Add("HandleStreamPacket", kind); }
    bool ParseAtReply(int step, const std::string& text) override
    {
        m_calls.push_back({"ParseAtReply", step, 0, text});
        return false;
    }
    void SendAtCommand(int step) override { Add("SendAtCommand", step); }
    void StartRealTime() override { Add("StartRealTime"); }
    void StopRealTime() override
    {
        Add("StopRealTime");
        if (queueStopCommands) {
            if (*GetNewProtocolFlag()) {
                SendNewCommand(NewCmdRealTime, 127);
            } else {
                SendOldCommand(OldCommand::StopRealTime);
            }
        }
    }
    void StopDownload() override { Add("StopDownload"); }
    void StartStreamDownload() override { Add("StartStreamDownload"); }
    void RequestDeviceIdentity() override { Add("RequestDeviceIdentity"); }
    void OnCommandDone(WPARAM command, LPARAM status) override
    {
        Add("OnCommandDone", static_cast<long long>(command), status);
    }
    void DrawTick() override { Add("DrawTick"); }

protected:
    LRESULT OnDownloadDone(WPARAM w, LPARAM l) override
    {
        Add("OnDownloadDone", static_cast<long long>(w), l);
        return 0;
    }
    LRESULT OnDownloadProgress(WPARAM w, LPARAM l) override
    {
        Add("OnDownloadProgress", static_cast<long long>(w), l);
        return 0;
    }
    void MarkStoredSeriesFinished() override { Add("MarkStoredSeriesFinished"); }
    bool RecordingsCarryPISeries() const override { return carryPISeries; }

public:
    // What the stored-data part would answer for the device's recordings.
    bool carryPISeries = false;

    // Runs after each old packet was recorded (to act as a handler would).
    std::function<void(int)> onOldPacket;
    // StopRealTime queues the real-time stop (old 0xA2, new 0x9B 127), as the live packet
    // handling does.
    bool queueStopCommands = false;

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Call> CallsNamed(const std::string& name) const
    {
        std::vector<Call> found;
        for (const Call& call : m_calls) {
            if (call.name == name) {
                found.push_back(call);
            }
        }
        return found;
    }
    void ClearCalls() { m_calls.clear(); }

private:
    void Add(const char* name, long long a = 0, long long b = 0) { m_calls.push_back({name, a, b, {}}); }

    std::vector<Call> m_calls;
};
