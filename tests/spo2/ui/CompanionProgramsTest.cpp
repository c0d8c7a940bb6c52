// The companion commands start, through the real launcher, the programs the build laid out
// in SpO2's folder tree.
#include "common/store/CaseStore.h"
#include "ecg/shell/AppState.h"
#include "platform/Launcher.h"
#include "platform/SingleInstance.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/FolderBrowser.h"
#include "spo2/app/Folders.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/ui/Companions.h"
#include "spo2/ui/dialogs/CompanionCommands.h"
#include "tests/support/ProgramsEndWithTheTest.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"

#include <QProcessEnvironment>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

// A process as the system sees it: for an argument that names one of its descriptors
// ("/proc/self/fd/<n>"), where that descriptor leads.
struct RunningProcess {
    pid_t pid = 0;
    fs::path folder;
    std::vector<std::string> arguments;
    std::vector<fs::path> handed;
};

// The processes running the binary (the build's own, so no other program's).
std::vector<RunningProcess> ProcessesOf(const fs::path& binary)
{
    std::vector<RunningProcess> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) != binary || linkError) {
            continue;
        }
        RunningProcess process{static_cast<pid_t>(std::stol(name)), fs::read_symlink(entry.path() / "cwd", linkError), {}};
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        for (std::string argument; std::getline(cmdline, argument, '\0');) {
            process.arguments.push_back(argument);
            if (process.arguments.size() > 1 && argument.rfind("/proc/self/fd/", 0) == 0) {
                process.handed.push_back(fs::read_symlink(entry.path() / "fd" / fs::path(argument).filename(), linkError));
            }
        }
        found.push_back(process);
    }
    return found;
}

// Waits for the one process of the binary, then ends every process that runs a program of its
// folder: the companions are windows that would otherwise wait for a person. The binary is a
// copy of the test's own (OwnCompanion), so no other test's process is seen or ended.
std::optional<RunningProcess> TakeProcessOf(const fs::path& binary)
{
    std::vector<RunningProcess> found;
    // Until the program itself runs (a child still in its fork shows the parent's binary)
    // with its command line in place.
    RunUntil([&] { return !(found = ProcessesOf(binary)).empty() && !found[0].arguments.empty(); }, 20000);
    RunUntil([&] { return KillProgramsRunningFrom(binary.parent_path()) == 0; }, 10000);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " processes of " << binary;
        return std::nullopt;
    }
    return found[0];
}

// A companion's folder of the test's own, copied whole from the build's into a program folder
// tree laid out as SpO2's, which SpO2's companion commands start it from: what runs it is this
// test's, whatever other tests run beside it, and it ends with the test however that ends.
class OwnCompanion {
public:
    // The folder below SpO2's ("Joint") and the program's name in it ("Merlix").
    OwnCompanion(const fs::path& built, const fs::path& folder, const std::string& program)
    {
        const fs::path copy = m_root / "SpO2" / folder;
        fs::create_directories(copy);
        fs::copy(built / folder, copy, fs::copy_options::recursive);
        SetDataFolders(m_root / "SpO2");
        m_binary = fs::canonical(copy / program);
        m_programsEnd.emplace(m_binary.parent_path());
    }

    const fs::path& Binary() const { return m_binary; }

private:
    TempFolder m_root;
    fs::path m_binary;
    std::optional<ProgramsEndWithTheTest> m_programsEnd;
};

class CompanionProgramsTest : public ::testing::Test {
protected:
    CompanionProgramsTest()
    {
        TestApp();
        SetDataFolders(m_spo2);
        GetSpO2Ini().AddSection(IniName::General);
        GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"French.lng", true);
    }
    ~CompanionProgramsTest() override { GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"", false); }

    const fs::path m_spo2 = fs::path(SUITE_PROGRAM_ROOT) / "SpO2";
    TempFolder m_data;
};

TEST_F(CompanionProgramsTest, JointReviewStartsTheBuiltMerlixFromTheJointFolder)
{
    ScopedFolderBrowserResponder responder(
        [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>(m_data.Path().wstring()); });
    const OwnCompanion merlix(m_spo2, "Joint", "Merlix");
    const fs::path& binary = merlix.Binary();
    QWidget window;
    // In the live view it does not wait, so the test can look at the running program.
    ASSERT_TRUE(RunJointReview(&window, GetLauncher(), 1));
    const std::optional<RunningProcess> run = TakeProcessOf(binary);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->folder, binary.parent_path());
    // The folder chosen is handed held: a descriptor Merlix keeps, named as its first argument.
    ASSERT_EQ(run->arguments.size(), 3u);
    EXPECT_EQ(run->arguments[2], "French.lng");
    EXPECT_EQ(run->handed, std::vector<fs::path>{fs::canonical(m_data.Path())});
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(CompanionProgramsTest, TheStepButtonStartsTheBuiltDrevikFromTheStepFolder)
{
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CDlgZ4WSaveData*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->GetDlgItem<QAbstractButton>(CDlgZ4WSaveData::IDC_BUTTON_STEP)->click();
    });
    const OwnCompanion drevik(m_spo2, "Z4WReview/Step", "Drevik");
    const fs::path& binary = drevik.Binary();
    QWidget window;
    RunZ4WDataReview(&window, GetLauncher(), [] { ADD_FAILURE() << "nothing opens here"; });
    const std::optional<RunningProcess> run = TakeProcessOf(binary);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->folder, binary.parent_path());
    EXPECT_EQ(run->arguments, (std::vector<std::string>{run->arguments[0], "1", "3"}));
}

TEST_F(CompanionProgramsTest, TheEcgButtonStartsTalvixFromItsFolderWithTheLanguageIndex)
{
    // A program folder of the test's own, laid out as the build lays out SpO2's, with the
    // built Talvix, its language files and an empty case database.
    TempFolder root;
    const fs::path hx37 = root / "SpO2/Z4WReview/HX37";
    fs::create_directories(hx37 / "language");
    const fs::path built = m_spo2 / "Z4WReview/HX37";
    fs::copy_file(built / "Talvix", hx37 / "Talvix");
    for (const auto& entry : fs::directory_iterator(built / "language")) {
        fs::copy_file(entry.path(), hx37 / "language" / entry.path().filename());
    }
    CreateCaseStoreFile(hx37 / "CaseManage.mdb");
    SetDataFolders(root / "SpO2");
    // Its one-copy server where the test finds it; the program shows its window offscreen.
    TempFolder sockets;
    const QString instance = QString::fromStdString((sockets / "talvix").string());
    ::setenv("TALVIX_INSTANCE_NAME", instance.toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("TALVIX_RESTARTED");

    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CDlgZ4WSaveData*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->GetDlgItem<QAbstractButton>(CDlgZ4WSaveData::IDC_BUTTON_ECG)->click();
    });
    QWidget window;
    RunZ4WDataReview(&window, GetLauncher(), [] { ADD_FAILURE() << "nothing opens here"; });
    ::unsetenv("TALVIX_INSTANCE_NAME");

    // Its main window comes up: the one-copy server answers.
    const fs::path binary = fs::canonical(hx37 / "Talvix");
    const bool up = RunUntil([&] { return SingleInstance::IsRunning(instance, 100); }, 20000);
    const std::vector<RunningProcess> running = ProcessesOf(binary);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(up);
    EXPECT_EQ(running[0].folder, binary.parent_path());
    EXPECT_EQ(running[0].arguments, (std::vector<std::string>{running[0].arguments[0], "3"}));
    // The index chose French for this run and the next.
    EXPECT_NE(ReadFileBytes(hx37 / "Settings.ini").find("LANGUAGE=French"), std::string::npos);

    // The close message ends it.
    EXPECT_TRUE(SingleInstance::Send(instance, InstanceMessage{RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG")}));
    const bool ended = RunUntil([&] { return ProcessesOf(binary).empty(); }, 10000);
    EXPECT_TRUE(ended);
    if (!ended) {
        ::kill(running[0].pid, SIGKILL);
        RunUntil([&] { return ProcessesOf(binary).empty(); }, 5000);
    }
}

} // namespace
