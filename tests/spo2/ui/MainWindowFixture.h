// The main window with its real views, as the tests drive it: a program folder of its own, a
// scripted user for its modal dialogs, and the live view's links faked or a device over a
// pseudo-terminal. Shared by the main window's suites.
#pragma once

#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/PrintDialog.h"
#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/SessionLinks.h"
#include "spo2/live/dialogs/DlgManagerView.h"
#include "spo2/report/ReportState.h"
#include "spo2/ui/dialogs/DlgSpO2Main.h"
#include "spo2/ui/dialogs/MainWindowUi.h"
#include "tests/support/LongRecording.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/WhenModal.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/FakeSessionLinks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The user of the main window's dialogs, as the test scripts it.
class ScriptedMainUi : public MainWindowUi {
public:
    explicit ScriptedMainUi(SessionLinks* links) : m_links(links) {}

    ConnectChoice connect;
    std::optional<std::wstring> file;
    int fileQueryResult = IDCANCEL;
    std::wstring fileQueryName;
    int language = 0;
    std::function<int(SpO2UserInfo&, std::wstring&)> userInfo;
    int connectDialogs = 0;
    std::wstring fileQueryExcluded;

    std::function<void()> afterDialog;

    ConnectChoice RunConnectDialog(QWidget*) override
    {
        ++connectDialogs;
        if (afterDialog) {
            afterDialog();
        }
        return connect;
    }
    std::optional<std::wstring> ChooseRecordingFile(QWidget*, const std::wstring&, const std::wstring&) override
    {
        return file;
    }
    int RunUserFileQuery(const std::wstring& excluded, std::wstring& chosenName) override
    {
        fileQueryExcluded = excluded;
        chosenName = fileQueryName;
        return fileQueryResult;
    }
    int SelectLanguage() override { return language; }
    int RunUserInfo(QWidget*, SpO2UserInfo& user, std::wstring& fileName) override
    {
        return userInfo ? userInfo(user, fileName) : IDCANCEL;
    }
    std::optional<std::wstring> AskDeviceUniqueId(QWidget*, const std::wstring&) override { return std::nullopt; }
    SessionLinks* Links() override { return m_links; }

private:
    SessionLinks* m_links;
};

// The menu bar's action of a command, as the user picks it.
inline QAction* MenuAction(const QWidget& window, int id)
{
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        for (QAction* top : bar->actions()) {
            if (top->menu()) {
                if (QAction* found = FindMenuItem(*top->menu(), id)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

// The main window of one test in a program folder of its own (SpO2.ini in English), its
// dialogs answered by a scripted user, its live links faked or a device over a pseudo-terminal.
class MainWindowWorld {
public:
    MainWindowWorld()
    {
        TestApp();
        m_instance = QString::fromStdString((m_socketFolder / "spo2").string());
        ::setenv(CDlgSpO2Main::kInstanceNameVariable, m_instance.toLocal8Bit().constData(), 1);
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n"));
        GetSpO2Ini().Parse();
        GetOptions().Clear();
        ResetDeviceStateFlags();
        ResetReportState();
    }
    ~MainWindowWorld()
    {
        m_main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_device.reset();
        ::unsetenv(CDlgSpO2Main::kInstanceNameVariable);
        ResetDeviceStateFlags();
        Clock::SetNowSource({});
    }

    CDlgSpO2Main& Main(SessionLinks* links = nullptr)
    {
        if (!m_main) {
            auto ui = std::make_unique<ScriptedMainUi>(links ? links : &m_links);
            m_ui = ui.get();
            m_main = std::make_unique<CDlgSpO2Main>(nullptr, std::move(ui));
            m_main->show();
        }
        return *m_main;
    }

    CDlgManager* Live() { return m_main && m_main->LiveViewWindow() ? &m_main->LiveViewWindow()->Session() : nullptr; }

    // An old device on a pseudo-terminal that answers the start commands and streams
    // `samples` live packets once real time starts.
    static void ScriptOldDevice(FakeDevice& script, int samples)
    {
        using namespace OldPackets;
        script.Expect(Command(0xA7)).Reply(StopAck());
        script.Expect(Command(0xA2)).Reply(StopAck());
        script.Expect(Command(0xA0)).Reply(DeviceKind(0, 7));
        script.Expect(Command(0xB0)).Reply(StoredDataFlag(false));
        script.Expect(Command(0xAC)).Reply(PIMode(0));
        script.Expect(Command(0xB3)).Reply(UniqueIdPart1("1234567")).Then(UniqueIdPart2("89ABCDE"), 2);
        script.Expect(Command(0xA8)).Reply(DeviceName("PC-60F", 1));
        script.Expect(Command(0xAA)).Reply(DeviceId("0000042"));
        script.Expect(Command(0xA9)).Reply(Company("ACME"));
        auto& stream = script.Expect(Command(0xA1));
        for (int i = 0; i < samples; ++i) {
            OldPackets::Live values;
            values.spo2 = 96;
            values.wave = static_cast<uint8_t>((i * 7) % 128);
            if (i == 0) {
                stream.Reply(LiveData(values), 1);
            } else {
                stream.Then(LiveData(values), 8);
            }
        }
        script.On(Command(0xAF)).Reply(StopAck());
    }

    // A live session on a device over a pseudo-terminal that has received live data.
    void ConnectDeviceWithData()
    {
        m_device = std::make_unique<FakeSerialDevice>();
        ScriptOldDevice(m_device->Device(), 120);
        m_device->Start();
        Main(&GetProgramSessionLinks());
        m_ui->connect.result = IDOK;
        m_ui->connect.code = m_device->Number();
        ASSERT_TRUE(m_main->OnCommand(MainCommand::ConnectDevice));
        ASSERT_EQ(m_main->GetViewMode(), ViewMode::Live);
        ASSERT_TRUE(RunUntil([&] { return Live()->GetLiveData().wave.Total() >= 100; }, 20000));
    }

    // Print picked from the menu, the print dialog answered with a PDF file at the path;
    // `started`, when given, runs once the job pumps events. False when the menu has no Print.
    bool PrintIntoPdf(const std::filesystem::path& pdf, const std::function<void()>& started = {})
    {
        const ScopedPrintDialogResponder printDialog([&](QPrintDialog&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            if (started) {
                QTimer::singleShot(0, started);
            }
            return true;
        });
        QAction* print = MenuAction(Main(), MainCommand::Print);
        if (!print) {
            return false;
        }
        print->trigger();
        return true;
    }

    std::filesystem::path WriteRecording(const std::string& name, const LongRecordingOptions& options = {})
    {
        const std::filesystem::path path = m_folder / "Data" / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(WriteLongRecording(path, options));
        return path;
    }
    // One night of a named user: a full study of several pages.
    static LongRecordingOptions Night(const std::wstring& user)
    {
        LongRecordingOptions options;
        options.seconds = 8 * 3600;
        options.userName = user;
        return options;
    }

    TempProgramFolder m_folder;
    TempFolder m_socketFolder;
    QString m_instance;
    FakeSessionLinks m_links;
    std::unique_ptr<FakeSerialDevice> m_device;
    ScriptedMainUi* m_ui = nullptr;
    std::unique_ptr<CDlgSpO2Main> m_main;
};
