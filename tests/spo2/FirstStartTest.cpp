// The first start of SpO2, run through its real start-up sequence offscreen: the language
// chooser appears, then the main window; both are saved as shots.
#include "spo2/SpO2App.h"

#include "common/text/CodePage.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/dialogs/MessageBox.h"
#include "common/language/LngTable.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/DlgLngInfo.h"
#include "spo2/ui/dialogs/DlgSpO2Main.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"

#include "tests/support/SourceFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_startFolder = fs::current_path();
        const fs::path source = SourceFolder();
        fs::create_directories(m_folder / "Language");
        for (const auto& entry : fs::directory_iterator(source / "res" / "spo2" / "Language")) {
            if (entry.path().extension() == ".lng") {
                fs::copy_file(entry.path(), m_folder / "Language" / entry.path().filename());
            }
        }
        m_instance = QString::fromStdString((m_socketFolder / "spo2").string());
        ::setenv(CDlgSpO2Main::kInstanceNameVariable, m_instance.toLocal8Bit().constData(), 1);
        GetSpO2Ini().Parse(); // the store now reads this test's (missing) SpO2.ini
    }

    void TearDown() override
    {
        fs::current_path(m_startFolder);
        ::unsetenv(CDlgSpO2Main::kInstanceNameVariable);
    }

    TempProgramFolder m_folder;
    TempFolder m_socketFolder;
    QString m_instance;
    fs::path m_startFolder;
};

TEST_F(FirstStart, LanguageChooserThenTheMainWindow)
{
    bool chooserSeen = false;
    bool mainSeen = false;
    QString mainTitle;
    bool mainServed = false;
    bool runningWhileMainShown = false;
    fs::path folderWhileMainShown;

    // Plays the user: picks English in the chooser, looks at the main window, closes it.
    QElapsedTimer clock;
    clock.start();
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (clock.elapsed() > 20000) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
            return;
        }
        if (!modal || !modal->isVisible()) {
            return;
        }
        if (auto* chooser = qobject_cast<CDlgLngInfo*>(modal); chooser && !chooserSeen) {
            chooserSeen = true;
            SaveShot(*chooser, "SpO2-1-LanguageChooser");
            auto* list = chooser->GetDlgItem<QTableWidget>(1001);
            ASSERT_NE(list, nullptr);
            for (int row = 0; row < list->rowCount(); ++row) {
                if (list->item(row, 4) && list->item(row, 4)->text() == "English.lng") {
                    list->selectRow(row);
                }
            }
            chooser->GetDlgItem<QPushButton>(IDOK)->click();
        } else if (auto* main = dynamic_cast<CDlgSpO2Main*>(modal); main && !mainSeen) {
            mainSeen = true;
            mainTitle = main->windowTitle();
            mainServed = main->IsInstanceServed();
            runningWhileMainShown = SingleInstance::IsRunning(m_instance, 200);
            folderWhileMainShown = fs::current_path();
            SaveShot(*main, "SpO2-2-MainWindow");
            main->reject();
        }
    });
    user.start();

    CSpO2App app({"SpO2"});
    EXPECT_FALSE(app.InitInstance());
    user.stop();

    EXPECT_TRUE(chooserSeen);
    ASSERT_TRUE(mainSeen);
    EXPECT_EQ(mainTitle, "Venmora");
    EXPECT_TRUE(mainServed);
    EXPECT_TRUE(runningWhileMainShown);
    EXPECT_EQ(folderWhileMainShown, m_folder.Path()); // the program folder is the current one
    EXPECT_FALSE(SingleInstance::IsRunning(m_instance, 200)); // the mark goes with the window

    EXPECT_EQ(GetStepFolder(), Paths::ToWide(m_folder.Path()) + L"/Z4WReview/Step/");
    EXPECT_TRUE(fs::is_directory(m_folder / "Data"));
    EXPECT_TRUE(fs::is_directory(m_folder / "log"));
    // Closing the main window wrote the settings back: the language chosen, no password
    // asked, the main window's sections and the bridge port.
    EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"),
              std::string("\xFF\xFE", 2)
                  + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n\r\n"
                                            L"[Password]\r\nShowPassword=0\r\n\r\n"
                                            L"[Display Setting]\r\n\r\n[Signature Info]\r\n\r\n[Scan]\r\n\r\n"
                                            L"[BLE Socket]\r\nPort=8888\r\n\r\n"));
    // From the start on, a file refused below a shared folder is told in the language in force.
    LoadLanguage(L"Russian.lng");
    EXPECT_EQ(SystemErrorText(ELOOP), L"на его месте находится символическая ссылка");
    EXPECT_EQ(SystemErrorText(ESTALE), L"на его месте находится другой файл");
    EXPECT_EQ(SystemErrorText(kOthersLinkError), L"на его месте находится ссылка другого пользователя");
    EXPECT_EQ(SystemErrorText(kSharedFolderLinkError),
              L"другие пользователи могут записывать в эту папку, в которой находится ссылка в скобках или через которую проходит её путь, поэтому ссылка не используется; сделайте папку доступной для записи только вам или поместите на место ссылки настоящую папку");
    LoadLanguage(L"");
    SetOwnErrorWords({});
}

TEST_F(FirstStart, SecondCopyLeavesWithoutAWindowWhileTheFirstHoldsTheClaim)
{
    // The running copy holds the claim (it may still be in its chooser: no server yet).
    const InstanceClaim running(m_instance);
    ASSERT_TRUE(running.IsHeld());
    bool anyWindow = false;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            anyWindow = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    });
    watcher.start();
    GetOptions().Clear();
    CSpO2App app({"SpO2", "--Log=true"});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_FALSE(anyWindow);
    // Nothing of the later steps ran: no options read, no folders made.
    EXPECT_EQ(GetOptions().Count(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "Data"));
}

// A start refused for want of a private runtime folder: another user made the runtime folder
// in the shared temporary folder first. What the start showed and said.
class RefusedStart : public FirstStart {
protected:
    struct Seen {
        std::vector<MsgBoxRequest> boxes;
        std::string errors;    // the standard error
        bool anyWindow = false; // another window: the start went on
    };

    void SetUp() override
    {
        FirstStart::SetUp();
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "only root can act as a second user";
        }
        m_shared = OtherUser::MakeSharedFolder(m_root.Path());
        ASSERT_FALSE(m_shared.empty());
        m_taken = (m_shared / OtherUser::RuntimeFolderName()).string();
        ASSERT_TRUE(OtherUser::Run([this] { return ::mkdir(m_taken.c_str(), 0700) == 0; }));
        // The settings store, made at this test's set-up when it is the first to use it,
        // leaves an empty file of its own: only what the refused start writes counts.
        fs::remove(m_folder / "SpO2.ini");
    }
    void TearDown() override
    {
        LoadLanguage(L"");
        FirstStart::TearDown();
    }

    Seen Start()
    {
        const ScopedEnvironment tmp("TMPDIR", m_shared.string());
        const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnvironment noOverride(CDlgSpO2Main::kInstanceNameVariable, std::nullopt);
        Seen seen;
        const ScopedMsgBoxResponder responder([&seen](const MsgBoxRequest& request, QMessageBox&) {
            seen.boxes.push_back(request);
            return 1;
        });
        QTimer watcher;
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [&seen] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen.anyWindow = true;
                dialog->reject();
            }
        });
        watcher.start();
        GetOptions().Clear();
        CSpO2App app({"SpO2", "--Log=true"});
        EXPECT_FALSE(app.ClaimInstance());
        EXPECT_TRUE(app.LacksPrivateFolder());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(app.InitInstance());
        seen.errors = ::testing::internal::GetCapturedStderr();
        return seen;
    }

    // What the refusal says in the language in force.
    std::wstring Explanation() const
    {
        const auto fill = [](std::wstring words, const std::vector<std::wstring>& values) {
            for (const std::wstring& value : values) {
                words.replace(words.find(L"%s"), 2, value);
            }
            return words;
        };
        const std::wstring refused = fill(GetLngText(STR_RuntimeOthersFolder), {Paths::ToWide(m_taken), L"nobody"});
        return fill(GetLngText(STR_RuntimeFolderRefused), {refused}) + L"\n\n" + GetLngText(STR_RuntimeFolderAdvice);
    }

    TempFolder m_root;
    fs::path m_shared;
    std::string m_taken;
};

// SpO2 neither leaves silently nor starts without its claim; it says why in a box and on the
// standard error, and nothing else runs. No language chosen yet: the built-in texts.
TEST_F(RefusedStart, SaysWhyAndStartsNothing)
{
    const Seen seen = Start();
    ASSERT_EQ(seen.boxes.size(), 1u);
    const std::string text = QString::fromStdWString(seen.boxes[0].text).toStdString();
    EXPECT_THAT(text, ::testing::HasSubstr("cannot start"));
    EXPECT_THAT(text, ::testing::HasSubstr(m_taken + " belongs to another user, nobody"));
    EXPECT_EQ(seen.boxes[0].caption, L"Venmora");
    EXPECT_THAT(seen.errors, ::testing::HasSubstr("SpO2: " + text + "\n"));
    EXPECT_FALSE(seen.anyWindow);
    EXPECT_EQ(GetOptions().Count(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "Data"));
    EXPECT_FALSE(fs::exists(m_folder / "SpO2.ini"));
}

class RefusedStartInLanguage : public RefusedStart, public ::testing::WithParamInterface<std::string> {};

// Nothing is loaded when the start is refused: the refusal is said in the language SpO2.ini
// names, in the box and on the standard error, and the settings file stays as it was.
TEST_P(RefusedStartInLanguage, SaysWhyInTheLanguageItsSettingsName)
{
    const std::wstring language = QString::fromStdString(GetParam() + ".lng").toStdWString();
    const std::string settings =
        std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=" + language + L"\r\n");
    WriteFileBytes(m_folder / "SpO2.ini", settings);
    LoadLanguage(L"");
    const Seen seen = Start();

    LoadLanguage(language);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].text, Explanation());
    EXPECT_EQ(seen.boxes[0].caption, GetLngText(STR_Venmora));
    EXPECT_THAT(seen.errors, ::testing::HasSubstr("SpO2: " + QString::fromStdWString(Explanation()).toStdString() + "\n"));
    if (GetParam() != "English") {
        EXPECT_NE(GetLngText(STR_RuntimeFolderRefused), DefaultLngTexts()[STR_RuntimeFolderRefused - 1001].text);
        EXPECT_NE(GetLngText(STR_RuntimeOthersFolder), DefaultLngTexts()[STR_RuntimeOthersFolder - 1001].text);
    }
    EXPECT_FALSE(seen.anyWindow);
    EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"), settings);
    EXPECT_FALSE(fs::exists(m_folder / "Data"));
}

INSTANTIATE_TEST_SUITE_P(Languages, RefusedStartInLanguage, ::testing::ValuesIn(ShippedLanguages()), LanguageTestName);

} // namespace
