// The whole live-view core (packets, drawing decisions, alarms, settings, dongle steps) on a
// manual clock: timers and the wall clock move only when the test says, the panel is a
// recording canvas, sounds go to a recorder, the main window records what it is posted, and
// the dialogs answer as the test scripts them.
#pragma once

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingSoundOutput.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/RecordingLiveViewUi.h"
#include "tests/support/live/RecordingPanelCanvas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The last of the things drawn, or an empty one when none was.
template <typename T>
T LastOf(const std::vector<T>& items)
{
    return items.empty() ? T{} : items.back();
}

// Message boxes answered from a script (IDOK when it runs out), the two settings dialogs
// answered by functions, and the main window's alerts counted.
class ScriptedLiveViewUi : public RecordingLiveViewUi {
public:
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override
    {
        RecordingLiveViewUi::MessageBox(text, caption, type);
        if (answers.empty()) {
            return IDOK;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int RunDeviceInfoDialog(DeviceInfoDialogValues& values) override
    {
        shownDeviceInfo.push_back(values);
        return deviceInfoDialog ? deviceInfoDialog(values) : IDCANCEL;
    }
    int RunAlarmSettingDialog(AlarmSettingValues& values) override
    {
        return alarmDialog ? alarmDialog(values) : IDCANCEL;
    }
    void AlertMainWindow() override { ++alerts; }

    std::deque<int> answers;
    std::function<int(DeviceInfoDialogValues&)> deviceInfoDialog;
    std::vector<DeviceInfoDialogValues> shownDeviceInfo;
    std::function<int(AlarmSettingValues&)> alarmDialog;
    int alerts = 0;
};

// 2024-03-05 10:00:00 local time.
inline Clock::TimePoint LiveTestBaseTime()
{
    return LocalTimePoint(2024, 3, 5, 10);
}

inline void ResetLiveCoreGlobals()
{
    LoadLanguage(L"");
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
    GetOptions().Clear();
    CUnicodeIniFile& ini = GetSpO2Ini();
    for (const wchar_t* key : {IniName::AlarmSoundPath, IniName::PulseSound, IniName::AlarmSoundPauseTime}) {
        ini.SetValue(IniName::General, key, L"", false);
    }
    GetTrendRanges() = TrendRanges{};
}

// The session core and everything around it, made for one test; the suites' fixture below,
// and a part of its own where one test drives several programs' steps.
class LiveCore {
public:
    LiveCore()
    {
        TestApp();
        ResetLiveCoreGlobals();
        GetSpO2Ini().AddSection(IniName::General);
        GetSpO2Ini().AddSection(IniName::DisplaySetting);
    }
    ~LiveCore()
    {
        m_view.reset();
        ResetLiveCoreGlobals();
    }

    // The view, made on first use (after the test set its options, settings and flags) and
    // set up on the recording canvas.
    CDlgManager& View()
    {
        if (!m_view) {
            m_view = std::make_unique<CDlgManager>(&host, WM_LIVE_NOTIFY, &ui, &links);
            if (smallRings) {
                m_view->SetLiveRingCapacities(smallRings->samples, smallRings->wave, smallRings->display);
            }
            m_view->OnInitDialog(&canvas);
        }
        return *m_view;
    }

    void ConnectDevice(int code, bool newProtocol, bool dongle = false, bool variant = false)
    {
        *GetNewProtocolFlag() = newProtocol ? 1 : 0;
        *GetBleDongleFlag() = dongle ? 1 : 0;
        *GetDeviceVariantFlag() = variant ? 1 : 0;
        View().Connect(code);
    }

    void Receive(const Bytes& bytes)
    {
        links.Last().Deliver(bytes);
        Pump();
    }
    void Pump() { ManualTimerService::DeliverPostedEvents(); }
    // Seconds of the wall clock (and of the timers) go by.
    void Wait(uint64_t ms) { timers.Advance(ms); }
    // The wall clock alone is set forward or back (the tick count runs on).
    void ShiftWallClock(int64_t ms) { m_wallClock.Shift(std::chrono::milliseconds(ms)); }
    // The wall-clock second now, as C time gives it.
    int64_t WallSecond() const { return std::chrono::system_clock::to_time_t(Clock::Now()); }

    // What the session wrote to the device since the last call.
    std::vector<Bytes> TakeWrites() { return m_freshWrites.Take(links); }
    // Runs the command queue until it and the idle steps are done, answering every command
    // as a device that has nothing to say does (new protocol: the bare reply; old protocol:
    // the acknowledgement naming the command, the echo of a name half); what was written.
    std::vector<Bytes> Settle()
    {
        std::vector<Bytes> written;
        for (int i = 0; i < 2000 && View().IsSessionActive(); ++i) {
            if (View().GetSendQueue().empty() && View().GetIdleStepCount() == 0 && !View().IsPacketInFlight()) {
                break;
            }
            timers.Advance(10);
            for (Bytes& w : TakeWrites()) {
                written.push_back(w);
            }
            if (View().IsReplyPending() && !written.empty()) {
                Receive(AnswerTo(written.back()));
            }
        }
        return written;
    }
    static Bytes AnswerTo(Bytes packet)
    {
        if (*GetNewProtocolFlag() != 0) {
            return NewPackets::BareReply();
        }
        RestoreOldPacket(packet.data(), packet.size());
        if (packet[0] == OldCommandFrame) {
            return OldPackets::CommandAck(packet[2], 0);
        }
        if (packet[0] == OldFrame7C) {
            return OldPackets::Packet(OldDeviceName, Bytes(packet.begin() + 2, packet.end()));
        }
        return OldPackets::Packet(packet[0] == OldFrame7B ? OldDeviceCompany : OldDeviceId, {});
    }

    // The old live packet of the test's values.
    static Bytes OldLive(uint8_t spo2, uint8_t pulse, uint16_t pi = 500, bool noPI = false, uint8_t wave = 64)
    {
        OldPackets::Live live;
        live.spo2 = spo2;
        live.pulse = pulse;
        live.pi = pi;
        live.noPI = noPI;
        live.wave = wave;
        return OldPackets::LiveData(live);
    }

    // The messages posted to the main window with that lParam of WM_LIVE_NOTIFY.
    int NotifyCount(LPARAM what) const
    {
        int count = 0;
        for (const RecordedMessage& message : host.MessagesOf(WM_LIVE_NOTIFY)) {
            count += message.lParam == what ? 1 : 0;
        }
        return count;
    }

    struct RingSizes {
        int samples;
        size_t wave;
        size_t display;
    };
    std::optional<RingSizes> smallRings;

    RecordingSoundOutput sound;
    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    ScriptedLiveViewUi ui;
    FakeSessionLinks links;
    RecordingPanelCanvas canvas;

private:
    WallClockOnTimers m_wallClock{timers, LiveTestBaseTime()};
    std::unique_ptr<CDlgManager> m_view;
    FreshWrites m_freshWrites;
};

class LiveCoreTest : public ::testing::Test, public LiveCore {};
