// The live view's window over a main window, with fake links and the manual clock: what the
// window tests and the stored-data dialog tests start from.
#pragma once

#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/language/LngTable.h"
#include "spo2/app/Options.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class LiveViewWindowFixture : public ::testing::Test {
protected:
    // settings: what the test sets up before the window is made.
    explicit LiveViewWindowFixture(const std::function<void()>& settings = {})
    {
        LoadLanguage(L"");
        GetOptions().Clear();
        if (settings) {
            settings();
        }
        mainWindow.resize(720, 480);
        view = CreateLiveView(&mainWindow, &host, &links);
    }
    ~LiveViewWindowFixture() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GetOptions().Clear();
    }

    // The application exists before the first widget member.
    const bool appReady = (TestApp(), true);
    ManualTimerService timers;
    RecordingLiveViewHost host;
    FakeSessionLinks links;
    QWidget mainWindow;
    std::shared_ptr<CDlgManagerView> view;
};
