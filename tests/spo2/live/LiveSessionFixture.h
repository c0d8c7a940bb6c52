// The live-view core on a manual clock, with a recording main window, recording widgets and
// fake links; the device flags and options start clean and are cleaned up after.
#pragma once

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/RecordingLiveViewUi.h"
#include "tests/support/live/SpyDlgManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void ResetLiveGlobals()
{
    LoadLanguage(L"");   // the built-in English texts
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
    GetOptions().Clear();
}

class LiveSessionTest : public ::testing::Test {
protected:
    LiveSessionTest()
    {
        TestApp();
        ResetLiveGlobals();
    }
    ~LiveSessionTest() override
    {
        m_view.reset();
        ResetLiveGlobals();
    }

    // The view under test, made on first use (after the test set its options and flags).
    SpyDlgManager& View()
    {
        if (!m_view) {
            m_view = std::make_unique<SpyDlgManager>(&host, WM_LIVE_NOTIFY, &ui, &links);
        }
        return *m_view;
    }
    void DropView() { m_view.reset(); }

    // Connects with the protocol flags set as the Connect Device dialog hands a device over.
    void ConnectDevice(int code, bool newProtocol, bool dongle = false)
    {
        *GetNewProtocolFlag() = newProtocol ? 1 : 0;
        *GetBleDongleFlag() = dongle ? 1 : 0;
        View().Connect(code);
    }

    // Bytes from the device, as the link's worker hands them over, then decoded.
    void Receive(const Bytes& bytes)
    {
        links.Last().Deliver(bytes);
        Pump();
    }
    void Pump() { ManualTimerService::DeliverPostedEvents(); }

    // Answers each start command as a device does, until the queue is empty and the idle step
    // after them has run; what was written meanwhile is taken.
    void AnswerStartCommands(bool newProtocol);

    // What the session wrote to the device since the last call.
    std::vector<Bytes> TakeWrites() { return m_freshWrites.Take(links); }

    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    RecordingLiveViewUi ui;
    FakeSessionLinks links;

private:
    std::unique_ptr<SpyDlgManager> m_view;
    FreshWrites m_freshWrites;
};

inline void LiveSessionTest::AnswerStartCommands(bool newProtocol)
{
    const std::vector<Bytes> oldReplies = {
        OldPackets::StopAck(),
        OldPackets::StopAck(),
        OldPackets::DeviceKind(0, 7),
        OldPackets::StoredDataFlag(false),
        OldPackets::PIMode(1),
        OldPackets::Join({OldPackets::UniqueIdPart1("1234567"), OldPackets::UniqueIdPart2("89ABCDE")}),
    };
    const std::vector<Bytes> newReplies = {
        NewPackets::BareReply(),
        NewPackets::DeviceInfoReply("PC-60F  "),
        NewPackets::ReplyF2({0, 0, 0, 0, 0, 0}),
        NewPackets::DeviceStatus(0, 1, {0, 0, 0, 0}),
        NewPackets::DeviceItem(7, 1),
    };
    for (const Bytes& reply : newProtocol ? newReplies : oldReplies) {
        timers.Advance(10);
        Receive(reply);
    }
    timers.Advance(20);
    TakeWrites();
}
