/*
 * Builds the main window against a temporary program folder and a temporary instance name, and
 * checks what construction and closing do to the settings store, the program folders and the
 * single-instance channel. SetUp points the instance variable at a socket path in its own folder,
 * writes a UTF-16LE settings file with a stored language and parses it; TearDown unsets the
 * variable and saves the store into the temporary folder. Messages are sent to the running window
 * through SingleInstance, and a MainWindowUi that declines every request counts the dialogs they
 * open.
 */
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "common/text/CodePage.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

class DlgSpO2MainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The instance name is a path inside a fresh temporary folder, so each test serves and
        // sends on its own channel.
        m_instance = QString::fromStdString((m_socketFolder / "spo2").string());
        ::setenv(CDlgSpO2Main::kInstanceNameVariable, m_instance.toLocal8Bit().constData(), 1);
        // A stored language (no such file: the built-in texts), so no chooser appears.
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n"));
        GetSpO2Ini().Parse();
    }

    void TearDown() override
    {
        ::unsetenv(CDlgSpO2Main::kInstanceNameVariable);
        GetSpO2Ini().Save(); // into the temporary folder
    }

    static std::wstring Value(const wchar_t* section, const wchar_t* key)
    {
        std::wstring value;
        GetSpO2Ini().GetValue(section, key, value);
        return value;
    }

    TempProgramFolder m_folder;
    TempFolder m_socketFolder;
    QString m_instance;
};

TEST_F(DlgSpO2MainTest, CreationPreparesFoldersSectionsAndTheInstanceMark)
{
    CDlgSpO2Main main;
    EXPECT_TRUE(fs::is_directory(m_folder / "Data"));
    EXPECT_TRUE(fs::is_directory(m_folder / "log"));
    for (const wchar_t* section : {L"General", L"Display Setting", L"Signature Info", L"Scan", L"BLE Socket", L"Password"}) {
        // AddSection returns false for a section that already exists, so false here means
        // construction created it.
        EXPECT_FALSE(GetSpO2Ini().AddSection(section)) << CodePage::WideToUtf8(section); // already there
    }
    EXPECT_EQ(main.windowTitle(), "Venmora");
    EXPECT_TRUE(main.IsInstanceServed());
    // Another caller can reach the served instance within 200 ms.
    EXPECT_TRUE(SingleInstance::IsRunning(m_instance, 200));
}

TEST_F(DlgSpO2MainTest, TitleComesFromTheSettingWhenSet)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::PrefixAppTitle, L"Ward 3 oximetry", true);
    CDlgSpO2Main main;
    EXPECT_EQ(main.windowTitle(), "Ward 3 oximetry");
}

TEST_F(DlgSpO2MainTest, BridgePortDefaultsWhenMissingEmptyOrZero)
{
    struct Case {
        std::optional<std::wstring> stored;
        std::wstring expected;
    };
    // Missing, empty, zero, non-numeric, negative and above-65535 values all fall back to 8888;
    // 9000 is kept.
    const Case cases[] = {
        {std::nullopt, L"8888"}, {L"", L"8888"}, {L"0", L"8888"}, {L"abc", L"8888"},
        {L"9000", L"9000"},      {L"-1", L"8888"},        {L"70000", L"8888"},
    };
    for (const auto& c : cases) {
        // Each case reloads the store from the file before it builds a window.
        GetSpO2Ini().Parse();
        GetSpO2Ini().AddSection(IniName::BleSocket);
        if (c.stored) {
            GetSpO2Ini().SetValue(IniName::BleSocket, IniName::Port, *c.stored, true);
        }
        CDlgSpO2Main main;
        EXPECT_EQ(Value(IniName::BleSocket, IniName::Port), c.expected)
            << (c.stored ? CodePage::WideToUtf8(*c.stored) : "missing");
    }
}

TEST_F(DlgSpO2MainTest, ClosingWritesTheChangedSettings)
{
    {
        CDlgSpO2Main main;
        main.show();
        // reject closes the shown window and leaving the block destroys it; the file must then
        // hold the defaulted port and the store must no longer be marked changed.
        main.reject();
    }
    const std::string bytes = ReadFileBytes(m_folder / "SpO2.ini");
    EXPECT_NE(bytes.find(CodePage::WideToUtf16Le(L"[BLE Socket]\r\nPort=8888\r\n")), std::string::npos);
    EXPECT_FALSE(GetSpO2Ini().IsDirty());
}

// Counts what the other processes' requests ask of the user, and declines it.
class CountingUi : public MainWindowUi {
public:
    int connects = 0;
    int fileChoices = 0;

    // Counting and returning an empty choice declines the connection without opening anything.
    ConnectChoice RunConnectDialog(QWidget*) override
    {
        ++connects;
        return {};
    }
    std::optional<std::wstring> ChooseRecordingFile(QWidget*, const std::wstring&, const std::wstring&) override
    {
        ++fileChoices;
        return std::nullopt;
    }
    int RunUserFileQuery(const std::wstring&, std::wstring&) override { return 0; }
    int SelectLanguage() override { return 0; }
    int RunUserInfo(QWidget*, SpO2UserInfo&, std::wstring&) override { return 0; }
    std::optional<std::wstring> AskDeviceUniqueId(QWidget*, const std::wstring&) override { return std::nullopt; }
};

TEST_F(DlgSpO2MainTest, MessagesFromOtherProcessesRunConnectDeviceAndOpenFile)
{
    auto ui = std::make_unique<CountingUi>();
    CountingUi& user = *ui;
    CDlgSpO2Main main(nullptr, std::move(ui));
    // Three messages are queued on the instance channel; the loop then runs events for 300 ms of
    // real time so the window can take and handle them.
    EXPECT_TRUE(SingleInstance::Send(m_instance, {0x406, 1, 0, L""}));
    EXPECT_TRUE(SingleInstance::Send(m_instance, {0x407, 0, 0, L"/home/u/Data/night.SpO2"}));
    EXPECT_TRUE(SingleInstance::Send(m_instance, {0x408, 0, 0, L""}));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(main.IsInstanceServed());
    EXPECT_EQ(user.connects, 1);
    EXPECT_EQ(user.fileChoices, 1);
    EXPECT_EQ(main.GetViewMode(), 0);
}

TEST_F(DlgSpO2MainTest, ShowsAnEmptyWindow)
{
    CDlgSpO2Main main;
    main.show();
    const QImage shot = SaveShot(main, "CDlgSpO2Main");
    // The shot is taken in device pixels, so its size is the window size scaled by the pixel
    // ratio.
    EXPECT_EQ(shot.size(), main.size() * main.devicePixelRatio());
}

} // namespace
