#include "spo2/ui/Companions.h"

#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/HelpOpener.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/Folders.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/ui/dialogs/CompanionCommands.h"
#include "spo2/ui/dialogs/MainMenu.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/RunUntil.h"
#include "tests/support/dialogs/ToldBoxes.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Launch = FakeLauncher::Launch;

void SetLanguage(const std::wstring& file)
{
    GetSpO2Ini().AddSection(IniName::General);
    GetSpO2Ini().SetValue(IniName::General, IniName::Language, file, true);
}

// Puts an executable script in a companion's place.
void StandIn(const fs::path& program, const std::string& script = "exit 0\n")
{
    fs::create_directories(program.parent_path());
    WriteFileBytes(program, "#!/bin/sh\n" + script);
    fs::permissions(program, fs::perms::owner_all);
}

// A start of the companion as the fake launcher records it: reached through the program
// folder held since the start, in its own folder, which it keeps, with the folders handed to it.
Launch Through(const fs::path& program, std::vector<std::wstring> arguments, bool waited = false,
               const std::vector<fs::path>& handed = {})
{
    const fs::path folder = fs::canonical(program.parent_path());
    std::vector<fs::path> kept{folder};
    kept.insert(kept.end(), handed.begin(), handed.end());
    return Launch{{program, std::move(arguments), program.parent_path(), folder / program.filename(), folder, {}},
                  waited,
                  false,
                  kept};
}

// The program folder with its data folders and companions, and SpO2.ini's language put back
// afterwards.
class CompanionsTest : public ::testing::Test {
protected:
    CompanionsTest()
    {
        TestApp();
        SetDataFolders(m_program.Path());
        LoadLanguage(L""); // the built-in English texts
        for (const fs::path& companion : {Step() / "Drevik", Hx37() / "Talvix", Joint() / "Merlix"}) {
            StandIn(companion);
        }
    }
    ~CompanionsTest() override { SetLanguage(L""); }

    fs::path Step() const { return m_program / "Z4WReview" / "Step" / ""; }
    fs::path Hx37() const { return m_program / "Z4WReview" / "HX37" / ""; }
    fs::path Joint() const { return m_program / "Joint" / ""; }

    TempProgramFolder m_program;
};

TEST(CompanionLanguage, TheIndexComesFromTheExactLanguageFileName)
{
    struct Case {
        const wchar_t* file;
        int index;
    };
    const Case cases[] = {
        {L"English.lng", 0}, {L"Chinese_Simplified.lng", 1}, {L"Dutch.lng", 2},   {L"French.lng", 3},
        {L"German.lng", 4},  {L"Italian.lng", 5},            {L"Spanish.lng", 6}, {L"Russian.lng", 7},
        {L"english.lng", 0}, {L"FRENCH.LNG", 0},             {L"French.lng ", 0}, {L"Chinese.lng", 0},
        {L"", 0},            {L"Language\\French.lng", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + std::wcslen(c.file)));
        EXPECT_EQ(LanguageIndexOf(c.file), c.index);
    }
}

TEST(CompanionLanguage, ChooserButtonsStandForKinds)
{
    struct Case {
        int button;
        std::optional<int> kind;
    };
    const Case cases[] = {
        {CDlgZ4WSaveData::IDC_BUTTON_SINGLE_SPO2, CompanionKind::SpO2Charts},
        {CDlgZ4WSaveData::IDC_BUTTON_STEP, CompanionKind::StepCharts},
        {CDlgZ4WSaveData::IDC_BUTTON_ECG, CompanionKind::Ecg},
        {CDlgZ4WSaveData::IDC_BUTTON_SPO2, CompanionKind::OpenHere},
        {CDlgZ4WSaveData::IDC_BUTTON_ALL, std::nullopt},
        {IDCANCEL, std::nullopt},
        {IDOK, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(CompanionKindOfButton(c.button), c.kind);
    }
}

TEST_F(CompanionsTest, EachKindStartsItsCompanionFromItsFolderWithoutWaiting)
{
    struct Case {
        const char* name;
        const wchar_t* language;
        int kind;
        std::vector<Launch> launches;
        int opensHere;
    };
    const Case cases[] = {
        {"SpO2 charts", L"English.lng", 0, {Through(Step() / "Drevik", {L"0", L"0"})}, 0},
        {"step charts in French", L"French.lng", 1, {Through(Step() / "Drevik", {L"1", L"3"})}, 0},
        {"step charts, other letter case", L"french.lng", 1, {Through(Step() / "Drevik", {L"1", L"0"})}, 0},
        {"Talvix in Russian", L"Russian.lng", 3, {Through(Hx37() / "Talvix", {L"7"})}, 0},
        {"Talvix with no language set", L"", 3, {Through(Hx37() / "Talvix", {L"0"})}, 0},
        {"a recording here", L"German.lng", 6, {}, 1},
        {"kind 2", L"German.lng", 2, {}, 0},
        {"kind 4", L"German.lng", 4, {}, 0},
        {"kind -1", L"German.lng", -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLanguage(c.language);
        FakeLauncher launcher;
        int opened = 0;
        EXPECT_EQ(LaunchCompanion(c.kind, launcher, [&] { ++opened; }), L"");
        EXPECT_EQ(launcher.Launches(), c.launches);
        EXPECT_EQ(opened, c.opensHere);
    }
}

// A start the launcher could not make is said, with the program's path; the launcher's log
// line says why.
TEST_F(CompanionsTest, AFailedStartIsSaidWithTheProgramsPath)
{
    FakeLauncher launcher;
    launcher.SetResult(false);
    EXPECT_EQ(LaunchCompanion(CompanionKind::Ecg, launcher, {}),
              L"The program " + (Hx37() / "Talvix").wstring() + L" could not be started.");
    EXPECT_EQ(launcher.Launches().size(), 1u);
}

// Clicks a button of the modal dialog once it is up.
void ClickInModalDialog(int id)
{
    QTimer::singleShot(0, [id] {
        auto* dialog = dynamic_cast<TemplateDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (id == IDCANCEL) {
            dialog->reject();
            return;
        }
        auto* button = dialog->GetDlgItem<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled()) << "the review chooser enables every kind";
        button->click();
    });
}

TEST_F(CompanionsTest, TheReviewChooserStartsWhatItsButtonStandsFor)
{
    SetLanguage(L"Spanish.lng");
    struct Case {
        const char* name;
        int button;
        std::vector<Launch> launches;
        int opensHere;
    };
    const Case cases[] = {
        {"Single Spo2", CDlgZ4WSaveData::IDC_BUTTON_SINGLE_SPO2, {Through(Step() / "Drevik", {L"0", L"6"})}, 0},
        {"Step", CDlgZ4WSaveData::IDC_BUTTON_STEP, {Through(Step() / "Drevik", {L"1", L"6"})}, 0},
        {"ECG", CDlgZ4WSaveData::IDC_BUTTON_ECG, {Through(Hx37() / "Talvix", {L"6"})}, 0},
        {"SpO2", CDlgZ4WSaveData::IDC_BUTTON_SPO2, {}, 1},
        {"All Data", CDlgZ4WSaveData::IDC_BUTTON_ALL, {}, 0},
        {"Cancel", IDCANCEL, {}, 0},
    };
    QWidget window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLauncher launcher;
        int opened = 0;
        ClickInModalDialog(c.button);
        ToldBoxes boxes;
        RunZ4WDataReview(&window, launcher, [&] { ++opened; });
        EXPECT_EQ(launcher.Launches(), c.launches);
        EXPECT_EQ(opened, c.opensHere);
        EXPECT_TRUE(boxes.texts.empty());
    }
}

// A companion that is not there to start, in the program folder held since the start, is
// said in a box naming its path and why; nothing is started.
TEST_F(CompanionsTest, ACompanionNotThereIsSaidInABoxWithItsPathAndWhy)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& program)> make;
        std::wstring why;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& program) { fs::remove(program); }, L"No such file or directory"},
        {"a folder", [](const fs::path& program) { fs::remove(program); fs::create_directory(program); },
         L"Is a directory"},
        {"not to be run",
         [](const fs::path& program) { fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write); },
         L"Permission denied"},
        {"a link to a program",
         [](const fs::path& program) {
             fs::rename(program, program.parent_path() / "real");
             fs::create_symlink("real", program);
         },
         L"a symbolic link is in its place"},
        {"no folder for it", [](const fs::path& program) { fs::remove_all(program.parent_path()); },
         L"No such file or directory"},
    };
    QWidget window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Step());
        StandIn(Step() / "Drevik");
        c.make(Step() / "Drevik");
        FakeLauncher launcher;
        ClickInModalDialog(CDlgZ4WSaveData::IDC_BUTTON_STEP);
        ToldBoxes boxes;
        RunZ4WDataReview(&window, launcher, [] {});
        EXPECT_TRUE(launcher.Launches().empty());
        EXPECT_EQ(boxes.texts, std::vector<std::wstring>{L"The program " + (Step() / "Drevik").wstring() +
                                                         L" could not be started.\n\n" + c.why + L"."});
    }
}

TEST_F(CompanionsTest, JointReviewWaitsForTheMergeProgramOutsideTheLiveViewWithTheWindowDisabled)
{
    SetLanguage(L"Italian.lng");
    const fs::path data = m_program / "Data" / "20240305100000";
    fs::create_directories(data);
    struct Case {
        int viewMode;
        bool waits;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, true}};
    QWidget window;
    auto* child = new QWidget(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewMode);
        std::vector<std::wstring> asked;
        ScopedFolderBrowserResponder responder([&](const FolderBrowseRequest& request, QFileDialog&) {
            asked = {request.title, request.initialFolder};
            return std::optional<std::wstring>((data / "").wstring());
        });
        FakeLauncher launcher;
        std::optional<bool> enabledWhileWaiting;
        launcher.SetWhileWaiting([&] { enabledWhileWaiting = window.isEnabled(); });
        EXPECT_TRUE(RunJointReview(child, launcher, c.viewMode));
        EXPECT_EQ(asked, (std::vector<std::wstring>{L"Select directory", (fs::current_path() / "Data" / "").wstring()}));
        // The folder chosen is handed held, as "/proc/self/fd/<n>".
        EXPECT_EQ(launcher.Launches(), (std::vector<Launch>{Through(Joint() / "Merlix",
                                                                    {fs::canonical(data).wstring(), L"Italian.lng"},
                                                                    c.waits, {fs::canonical(data)})}));
        EXPECT_EQ(enabledWhileWaiting, c.waits ? std::optional<bool>(false) : std::nullopt);
        EXPECT_TRUE(window.isEnabled());
    }
}

TEST_F(CompanionsTest, JointReviewCancelledOrFailedStartsNothingAndKeepsTheWindow)
{
    QWidget window;
    {
        ScopedFolderBrowserResponder responder([](const FolderBrowseRequest&, QFileDialog&) { return std::nullopt; });
        FakeLauncher launcher;
        EXPECT_FALSE(RunJointReview(&window, launcher, 0));
        EXPECT_TRUE(launcher.Launches().empty());
    }
    ScopedFolderBrowserResponder responder(
        [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>(m_program.Path().wstring()); });
    FakeLauncher launcher;
    launcher.SetResult(false);
    ToldBoxes boxes;
    EXPECT_FALSE(RunJointReview(&window, launcher, 2));
    EXPECT_EQ(launcher.Launches().size(), 1u);
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{L"The program " + (Joint() / "Merlix").wstring() +
                                                     L" could not be started."});
    EXPECT_TRUE(window.isEnabled());
}

// A folder chosen that cannot be had is said with why, and nothing is started.
TEST_F(CompanionsTest, JointReviewOfAFolderNotThereSaysSoAndStartsNothing)
{
    const fs::path gone = m_program / "Data" / "gone";
    ScopedFolderBrowserResponder responder(
        [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>(gone.wstring()); });
    FakeLauncher launcher;
    ToldBoxes boxes;
    QWidget window;
    EXPECT_FALSE(RunJointReview(&window, launcher, 0));
    EXPECT_TRUE(launcher.Launches().empty());
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{gone.wstring() + L"\n\nNo such file or directory."});
}

// ---- The program folder swapped with its copy after the start.

// What starts a companion after the swap.
enum class Started {
    Drevik,         // Z4W Data Review's Step button
    Talvix,         // Z4W Data Review's ECG button
    Merlix,         // Joint Review Data on a folder of Data, outside the live view
    MerlixOfARun,   // the merge program on the folder a download made and held
    DrevikMissing,  // Z4W Data Review's Step button, Drevik missing from the started folder
};

struct SwappedCase {
    Started started;
    Swapper swapper;
};

std::string SwappedCaseName(const SwappedCase& c)
{
    static const char* const kNames[] = {"Drevik", "Talvix", "Merlix", "MerlixOfARun", "DrevikMissing"};
    return std::string(kNames[static_cast<int>(c.started)]) + (c.swapper == Swapper::User ? "SwappedByTheUser" : "SwappedByAnotherUser");
}

void PrintTo(const SwappedCase& c, std::ostream* os)
{
    *os << SwappedCaseName(c);
}

// A companion stand-in that notes which copy it is, where it runs and its arguments, one a line,
// in the marks folder, under its own name; the merge program's also leaves a mark in the data
// folder it is handed.
std::string MarkingScript(const fs::path& marks, const std::string& name, const std::string& which)
{
    std::string script = "printf '%s\\n' " + which + " \"$(pwd -P)\" \"$@\" > '" + (marks / (name + ".tmp")).string() + "'\n";
    if (name == "Merlix") {
        script += "printf '%s\\n' " + which + " > \"$1/joined\"\n";
    }
    return script + "mv '" + (marks / (name + ".tmp")).string() + "' '" + (marks / name).string() + "'\n";
}

class CompanionsAfterASwap : public ::testing::TestWithParam<SwappedCase> {
protected:
    void SetUp() override
    {
        if (GetParam().swapper == Swapper::OtherUser && !OtherUser::Possible()) {
            GTEST_SKIP() << "another user's swap needs a test running as root";
        }
        TestApp();
        LoadLanguage(L"");
    }

    TempFolder m_home;
    TempFolder m_marks;
};

// The program folder is swapped with a copy holding a planted Drevik, Talvix and Merlix of
// the same names: the companion of the folder SpO2 started in runs, in its own folder, and
// the merge program joins into that folder's Data, never the copy's; the planted programs
// never run. A companion missing from the started folder is said in a box with its path and
// why, the planted one in the copy's not started in its place.
TEST_P(CompanionsAfterASwap, TheStartedFoldersCompanionRunsNeverThePlantedOne)
{
    const SwappedCase& c = GetParam();
    SwappedProgramFolder swapped(m_home.Path(), c.swapper);
    const TempProgramFolder program;
    SetDataFolders(program.Path());
    const std::vector<std::pair<fs::path, std::string>> companions = {
        {fs::path("Z4WReview") / "Step" / "Drevik", "Drevik"},
        {fs::path("Z4WReview") / "HX37" / "Talvix", "Talvix"},
        {fs::path("Joint") / "Merlix", "Merlix"},
    };
    for (const auto& [place, name] : companions) {
        StandIn(program / place.string(), MarkingScript(m_marks.Path(), name, "started"));
    }
    if (c.started == Started::DrevikMissing) {
        fs::remove(program / "Z4WReview" / "Step" / "Drevik");
    }
    const fs::path data = program / "Data" / "20240305100000";
    fs::create_directories(data);
    const MergeFolder run{L".\\Data\\20240305100000\\", Below::OpenRoot(data)};
    ASSERT_TRUE(swapped.Swap([&](const fs::path& copy) {
        for (const auto& [place, name] : companions) {
            StandIn(copy / place, MarkingScript(m_marks.Path(), name, "planted"));
        }
    }));

    QWidget window;
    ToldBoxes boxes;
    std::string ran;
    const auto runs = [&](const std::string& name) {
        return RunUntil([&] { return fs::exists(m_marks / name); }, 20000);
    };
    switch (c.started) {
    case Started::Drevik:
    case Started::DrevikMissing:
        ClickInModalDialog(CDlgZ4WSaveData::IDC_BUTTON_STEP);
        RunZ4WDataReview(&window, GetLauncher(), [] {});
        ran = "Drevik";
        break;
    case Started::Talvix:
        ClickInModalDialog(CDlgZ4WSaveData::IDC_BUTTON_ECG);
        RunZ4WDataReview(&window, GetLauncher(), [] {});
        ran = "Talvix";
        break;
    case Started::Merlix: {
        ScopedFolderBrowserResponder responder(
            [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>(data.wstring()); });
        EXPECT_TRUE(RunJointReview(&window, GetLauncher(), 0));
        ran = "Merlix";
        break;
    }
    case Started::MerlixOfARun:
        EXPECT_EQ(CDlgManager::StartMergeTool(run, false), L"");
        ran = "Merlix";
        break;
    }
    if (c.started == Started::DrevikMissing) {
        // Named where the user finds the folder it was looked for in: under the name it has now.
        EXPECT_EQ(boxes.texts,
                  std::vector<std::wstring>{L"The program " +
                                            fs::canonical(swapped.InStarted(program / "Z4WReview" / "Step")).wstring() +
                                            L"/Drevik could not be started.\n\nNo such file or directory."});
    } else {
        ASSERT_TRUE(runs(ran)) << "no companion ran";
        EXPECT_TRUE(boxes.texts.empty());
        const std::map<std::string, fs::path> folders = {
            {"Drevik", swapped.InStarted(program / "Z4WReview" / "Step")},
            {"Talvix", swapped.InStarted(program / "Z4WReview" / "HX37")},
            {"Merlix", swapped.InStarted(program / "Joint")},
        };
        std::istringstream lines(ReadFileBytes(m_marks / ran));
        std::string which;
        std::string folder;
        std::getline(lines, which);
        std::getline(lines, folder);
        EXPECT_EQ(which, "started");
        EXPECT_EQ(fs::path(folder), fs::canonical(folders.at(ran)));
        if (ran == "Merlix") {
            // Handed the folder held: the started folder's, whatever its name now.
            EXPECT_EQ(ReadFileBytes(swapped.InStarted(data) / "joined"), "started\n");
            EXPECT_FALSE(fs::exists(data / "joined")) << "the copy's data folder was written";
        }
    }
    // Only the started folder's companion ran, if any; the planted ones never did.
    std::vector<std::string> marks = FileNamesIn(m_marks.Path());
    EXPECT_EQ(marks, c.started == Started::DrevikMissing ? std::vector<std::string>{} : std::vector<std::string>{ran});
    swapped.ExpectCopyUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheStart, CompanionsAfterASwap,
    ::testing::Values(SwappedCase{Started::Drevik, Swapper::OtherUser}, SwappedCase{Started::Drevik, Swapper::User},
                      SwappedCase{Started::Talvix, Swapper::OtherUser}, SwappedCase{Started::Talvix, Swapper::User},
                      SwappedCase{Started::Merlix, Swapper::OtherUser}, SwappedCase{Started::Merlix, Swapper::User},
                      SwappedCase{Started::MerlixOfARun, Swapper::OtherUser},
                      SwappedCase{Started::MerlixOfARun, Swapper::User},
                      SwappedCase{Started::DrevikMissing, Swapper::OtherUser},
                      SwappedCase{Started::DrevikMissing, Swapper::User}),
    [](const ::testing::TestParamInfo<SwappedCase>& info) { return SwappedCaseName(info.param); });

// Help opens the file the language file's header names, only inside the program folder;
// otherwise it says there is no help.
TEST_F(CompanionsTest, HelpOpensTheLanguageFilesHelpFileOrSaysThereIsNone)
{
    fs::create_directories(m_program / "Language");
    fs::create_directories(m_program / "Help");
    WriteFileBytes(m_program / "Help" / "SpO2.pdf", "help");
    const auto languageFile = [&](const char* name, const std::wstring& header) {
        WriteFileBytes(m_program / "Language" / name,
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(header + L"STR_Venmora<==>Venmora\r\n"));
    };
    languageFile("English.lng", L";Language: English\r\n;Help: Help\\SpO2.pdf\r\n");
    languageFile("French.lng", L";Language: French\r\n");
    languageFile("German.lng", L";Help: Help\\Missing.pdf\r\n");
    languageFile("Dutch.lng", L";Help: ..\\..\\bin\\sh\r\n");
    struct Case {
        const wchar_t* language;
        bool opens;
    };
    const Case cases[] = {
        {L"English.lng", true},  // the help file
        {L"French.lng", false},  // no Help field
        {L"German.lng", false},  // a file that is not there
        {L"Dutch.lng", false},   // outside the program folder
        {L"Russian.lng", false}, // no language file
        {L"", false},            // no language set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language, c.language + std::wcslen(c.language)));
        SetLanguage(c.language);
        std::vector<QUrl> opened;
        ScopedUrlOpener opener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        std::vector<std::wstring> boxes;
        ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
            boxes.push_back(request.text);
            return 1;
        });
        QWidget window;
        RunHelp(&window);
        if (c.opens) {
            // Through the folder held since the start.
            EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(
                                  QString::fromStdString(Paths::Reached(m_program / "Help" / "SpO2.pdf").string()))}));
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(fs::canonical(opened.front().toLocalFile().toStdString()),
                      fs::canonical(m_program / "Help" / "SpO2.pdf"));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(boxes, std::vector<std::wstring>{L"Can't find help topics!"});
        }
    }
}

// The main window's menus as built in English: each pop-up's title with its items' texts, the
// access keys' marks dropped.
std::map<QString, QStringList> EnglishMenus()
{
    LoadLanguage(L"");
    QWidget window;
    MainMenu menu(&window);
    menu.ApplyMenuTexts(10);
    std::map<QString, QStringList> menus;
    for (const QAction* top : menu.MenuBar()->actions()) {
        if (const QMenu* popup = top->menu()) {
            QStringList& items = menus[popup->title().remove(QLatin1Char('&'))];
            for (const QAction* item : popup->actions()) {
                if (!item->isSeparator()) {
                    items << item->text().remove(QLatin1Char('&'));
                }
            }
        }
    }
    return menus;
}

// Every "Menu > Item" path in bold in a manual's body, as the page reads (its marks and line
// breaks dropped).
std::vector<QString> MenuPaths(const QString& body)
{
    std::vector<QString> paths;
    static const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption);
    for (QRegularExpressionMatchIterator it = bold.globalMatch(body); it.hasNext();) {
        QString text = it.next().captured(1);
        if (text.contains(QStringLiteral("&gt;"))) {
            text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            paths.push_back(text.simplified());
        }
    }
    return paths;
}

// Whether the menus have the path's item: its text as the item shows it (Pause Alarm Sound
// also shows the pause, " (10s)").
bool NamesAnItem(const std::map<QString, QStringList>& menus, const QString& path)
{
    const QStringList parts = path.split(QStringLiteral(" > "));
    if (parts.size() != 2 || !menus.contains(parts[0])) {
        return false;
    }
    static const QRegularExpression pause(QStringLiteral(" \\(\\d+s\\)$"));
    for (QString item : menus.at(parts[0])) {
        if (item == parts[1] || item.remove(pause) == parts[1]) {
            return true;
        }
    }
    return false;
}

// The manual the build lays into the program folder is what Help opens in every shipped
// language: each language file names it, and it is a readable page of its own, which names
// every menu item as the English menus show it.
TEST_F(CompanionsTest, HelpOpensTheShippedManualInEveryLanguage)
{
    const fs::path built = fs::path(SUITE_PROGRAM_ROOT) / "SpO2";
    fs::copy(built / "Language", m_program / "Language", fs::copy_options::recursive);
    fs::copy(built / "Help", m_program / "Help", fs::copy_options::recursive);
    const std::string manual = ReadFileBytes(m_program / "Help" / "SpO2.html");
    EXPECT_NE(manual.find("<title>SpO2 user manual</title>"), std::string::npos);
    for (const char* section : {"Connecting an oximeter", "Downloading stored recordings", "Reviewing a recording",
                                "Printing reports", "Saving and exporting"}) {
        EXPECT_NE(manual.find(section), std::string::npos) << section;
    }
    const std::map<QString, QStringList> menus = EnglishMenus();
    const QString page = QString::fromStdString(manual);
    const QString body = page.mid(page.indexOf(QStringLiteral("<body>")));
    const std::vector<QString> paths = MenuPaths(body);
    EXPECT_GE(paths.size(), 30u) << "the manual's menu paths were not found";
    qsizetype arrows = 0;
    for (const QString& path : paths) {
        arrows += path.count(QLatin1Char('>'));
        EXPECT_TRUE(NamesAnItem(menus, path)) << path.toStdString() << " is no item of the English menus";
    }
    EXPECT_EQ(arrows, body.count(QStringLiteral("&gt;"))) << "a menu path not in bold is not looked at";
    int languages = 0;
    for (const auto& entry : fs::directory_iterator(m_program / "Language")) {
        const std::wstring language = entry.path().filename().wstring();
        SCOPED_TRACE(entry.path().filename().string());
        SetLanguage(language);
        std::vector<QUrl> opened;
        ScopedUrlOpener opener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        std::vector<std::wstring> boxes;
        ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
            boxes.push_back(request.text);
            return 1;
        });
        QWidget window;
        RunHelp(&window);
        EXPECT_TRUE(boxes.empty());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(fs::path(opened[0].toLocalFile().toStdString()), Paths::Reached(m_program / "Help" / "SpO2.html"));
        EXPECT_EQ(fs::canonical(opened[0].toLocalFile().toStdString()), fs::canonical(m_program / "Help" / "SpO2.html"));
        ++languages;
    }
    EXPECT_EQ(languages, 8);
}

// The host's shared memory receives int32 1 at byte 1024 when it is large enough.
TEST(AcknowledgeHost, WritesOneAtOffset1024OfAHostMappingLargeEnough)
{
    TestApp();
    struct Case {
        const char* name;
        int size; // 0: no mapping
        bool written;
    };
    const Case cases[] = {
        {"1028 bytes", 1028, true},
        {"4096 bytes", 4096, true},
        {"1027 bytes", 1027, false},
        {"1000 bytes", 1000, false},
        {"no mapping", 0, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of this test's own, so runs side by side never meet.
        const QString key = QStringLiteral("SpO2AckTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++round);
        QSharedMemory host(key);
        if (c.size > 0) {
            ASSERT_TRUE(host.create(c.size, QSharedMemory::ReadWrite)) << host.errorString().toStdString();
            std::memset(host.data(), 0xAA, static_cast<size_t>(c.size));
        }
        EXPECT_EQ(AcknowledgeHost(key), c.written);
        if (c.size > 0) {
            const auto* bytes = static_cast<const unsigned char*>(host.constData());
            if (c.written) {
                EXPECT_EQ(std::vector<unsigned char>(bytes + 1024, bytes + 1028), (std::vector<unsigned char>{1, 0, 0, 0}));
                EXPECT_EQ(bytes[1023], 0xAA);
                if (c.size > 1028) {
                    EXPECT_EQ(bytes[1028], 0xAA);
                }
            } else {
                for (int i = 0; i < c.size; ++i) {
                    ASSERT_EQ(bytes[i], 0xAA) << i;
                }
            }
        }
    }
    EXPECT_EQ(QString::fromLatin1(HostMappingName), QStringLiteral("ZVRSpO2DoctorMapFile"));
}

// The host's key file lies in the temporary folder every user shares: another user can make
// the segment of its key first. SpO2 then writes nothing into that stranger's memory, and
// still acknowledges its own user's host.
TEST(AcknowledgeHost, WritesOnlyIntoASegmentTheUsersOwnHostMade)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's segment needs a test running as root";
    }
    TestApp();
    const QString key = QStringLiteral("SpO2AckStranger-%1").arg(QCoreApplication::applicationPid());
    const QByteArray keyFile = QFile::encodeName(QSharedMemory(key).nativeKey());
    ASSERT_FALSE(keyFile.isEmpty());
    // As Qt makes it: a key file, and the System V segment of its ftok key.
    ASSERT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(keyFile.constData(), O_CREAT | O_EXCL | O_RDWR, 0644);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        const int id = ::shmget(::ftok(keyFile.constData(), 'Q'), 4096, IPC_CREAT | IPC_EXCL | 0666);
        if (id < 0) {
            return false;
        }
        void* const memory = ::shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            return false;
        }
        std::memset(memory, 0xAA, 4096);
        ::shmdt(memory);
        return true;
    }));
    const int strangers = ::shmget(::ftok(keyFile.constData(), 'Q'), 0, 0);
    ASSERT_GE(strangers, 0);
    {
        // Held while SpO2 acknowledges: Qt removes a segment at its last detach.
        QSharedMemory sameName(key);
        ASSERT_TRUE(sameName.attach(QSharedMemory::ReadOnly)) << "Qt finds the stranger's segment under the host's name";
        EXPECT_EQ(sameName.size(), 4096);

        EXPECT_FALSE(AcknowledgeHost(key));
        const auto* bytes = static_cast<const unsigned char*>(sameName.constData());
        EXPECT_EQ(std::vector<unsigned char>(bytes + 1024, bytes + 1028), (std::vector<unsigned char>(4, 0xAA)));
    }
    ::shmctl(strangers, IPC_RMID, nullptr);
    ::unlink(keyFile.constData());

    // The user's own host makes its segment under the same name: that one is acknowledged.
    QSharedMemory host(key);
    ASSERT_TRUE(host.create(2048, QSharedMemory::ReadWrite)) << host.errorString().toStdString();
    std::memset(host.data(), 0xAA, 2048);
    EXPECT_TRUE(AcknowledgeHost(key));
    const auto* own = static_cast<const unsigned char*>(host.constData());
    EXPECT_EQ(std::vector<unsigned char>(own + 1024, own + 1028), (std::vector<unsigned char>{1, 0, 0, 0}));
}

} // namespace
