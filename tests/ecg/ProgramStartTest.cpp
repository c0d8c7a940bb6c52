// Starts the real Talvix executable, offscreen, from a program folder of the test's own.
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "platform/SingleInstance.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/Eventually.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ProgramsEndWithTheTest.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// How long Talvix may take to start, to answer or to end before a test calls it a hang. It
// starts in a second or two alone, in tens of seconds under the sanitizers beside a parallel
// build and other tests; only a test that fails waits this out.
constexpr int kPatienceMs = 120000;

class TalvixProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_program = m_root / "HX37";
        fs::create_directories(m_program / "language");
        fs::copy_file(TALVIX_BINARY, m_program / "Talvix");
        for (const auto& entry : fs::directory_iterator(SourceFolder() / "res/talvix/language")) {
            fs::copy_file(entry.path(), m_program / "language" / entry.path().filename());
        }
        m_instance = QString::fromStdString((m_socketFolder / "talvix").string());
        // However the test ends, a timeout's kill included, no Talvix it started runs on.
        m_programsEnd.emplace(m_program);
        ASSERT_TRUE(m_programsEnd->Watching());
    }

    void TearDown() override
    {
        // A copy the test did not end itself (a restarted one) is asked to close.
        SingleInstance::Send(m_instance, InstanceMessage{RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG")}, 500);
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // What is left runs from the test's own folder and was started by what the test
        // started: a test that failed midway, as a restart went on, leaves no Talvix behind.
        const fs::path folder = fs::weakly_canonical(m_program);
        EXPECT_TRUE(Eventually([&] { return KillProgramsRunningFrom(folder) == 0; }, kPatienceMs))
            << "processes of " << folder << " could not be ended";
        Eventually([this] { return !SingleInstance::IsRunning(m_instance, 100); }, 5000);
    }

    void MakeDatabase() { CreateCaseStoreFile(m_program / "CaseManage.mdb"); }
    std::string Settings() const { return ReadFileBytes(m_program / "Settings.ini"); }

    QProcess& Start(const std::string& binary, const QStringList& arguments, const QString& script = {},
                    const std::vector<std::pair<QString, QString>>& variables = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TALVIX_INSTANCE_NAME", m_instance);
        environment.remove("TALVIX_RESTARTED");
        // The test's own come last: they may undo the ones above.
        for (const auto& variable : variables) {
            environment.insert(variable.first, variable.second);
        }
        if (!script.isEmpty()) {
            environment.insert("TALVIX_SCRIPT", script);
        }
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(m_root.Path().string()));
        // Output goes to files, not pipes: a copy the program starts itself inherits them
        // and outlives the pipes of this test's process object.
        const fs::path output = m_root / ("output-" + std::to_string(m_processes.size()) + ".txt");
        process->setStandardOutputFile(QString::fromStdString(output.string()));
        process->setStandardErrorFile(QString::fromStdString((m_root / ("errors-" + std::to_string(m_processes.size()) + ".txt")).string()));
        // It goes with the test's process, should that be ended before its tear-down.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(QString::fromStdString(binary), arguments);
        EXPECT_TRUE(process->waitForStarted(kPatienceMs));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }
    QProcess& StartTalvix(const QStringList& arguments) { return Start((m_program / "Talvix").string(), arguments); }
    QProcess& StartScripted(const QStringList& arguments, const QString& script = {},
                            const std::vector<std::pair<QString, QString>>& variables = {})
    {
        fs::copy_file(TALVIX_SCRIPTED_START, m_program / "TalvixScripted", fs::copy_options::overwrite_existing);
        return Start((m_program / "TalvixScripted").string(), arguments, script, variables);
    }
    bool Running() const { return SingleInstance::IsRunning(m_instance, 200); }
    // What the process of that start order printed.
    std::string Output(size_t index) const { return ReadFileBytes(m_root / ("output-" + std::to_string(index) + ".txt")); }
    std::string Errors(size_t index) const { return ReadFileBytes(m_root / ("errors-" + std::to_string(index) + ".txt")); }

    TempFolder m_root;
    TempFolder m_socketFolder; // socket paths are short
    fs::path m_program;
    QString m_instance;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::optional<ProgramsEndWithTheTest> m_programsEnd;
};

TEST_F(TalvixProgram, ArgumentThreeWritesFrenchAndTheMainWindowRuns)
{
    MakeDatabase();
    QProcess& talvix = StartTalvix({"3"});
    ASSERT_TRUE(Eventually([this] { return Running(); }, kPatienceMs)) << Errors(0);
    EXPECT_EQ(talvix.state(), QProcess::Running);
    EXPECT_NE(Settings().find("[PAMA]\r\nLANGUAGE=French"), std::string::npos) << Settings();
    EXPECT_TRUE(fs::is_directory(m_program / "data"));
}

// A store made before the index of the IDs gets it at start, its cases untouched; the list
// reads the IDs from it rather than from a page of the file per case.
TEST_F(TalvixProgram, AnOlderStoreGetsTheIndexOfItsIdsAtStart)
{
    const fs::path store = m_program / "CaseManage.mdb";
    {
        CppSQLite3DB db;
        db.Open(store.string().c_str());
        db.ExecuteUpdate(CaseManageCreateSql());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSmpTime) VALUES ('Li Wei', '2026-12-13 08:15:30')");
    }
    const std::string indexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'CaseManage'";
    ASSERT_EQ(DatabaseRows(store, indexes), "");
    StartTalvix({});
    ASSERT_TRUE(Eventually([this] { return Running(); }, kPatienceMs)) << Errors(0);
    EXPECT_EQ(DatabaseRows(store, indexes), "CaseManageIDs\n");
    EXPECT_EQ(DatabaseRows(store, "SELECT ID, CaseName FROM CaseManage"), "1|Li Wei\n");
    EXPECT_THAT(DatabaseRows(store, "EXPLAIN QUERY PLAN SELECT ID FROM CaseManage ORDER BY ID"),
                ::testing::HasSubstr("COVERING INDEX CaseManageIDs"));
}

// The box names the database file and why it cannot be opened.
TEST_F(TalvixProgram, NoDatabaseShowsInitlinkAndEnds)
{
    QProcess& talvix = StartScripted({});
    ASSERT_TRUE(talvix.waitForFinished(kPatienceMs));
    EXPECT_EQ(talvix.exitCode(), 0);
    EXPECT_EQ(Output(0), "box: The case database " + (m_program / "CaseManage.mdb").string() +
                             " could not be opened: No such file or directory\n");
    EXPECT_FALSE(fs::exists(m_program / "CaseManage.mdb")); // never made by the program
    EXPECT_FALSE(fs::exists(m_program / "data"));
}

// A folder in the database file's place: the box names the file and why in the language the
// command line chose, as the offscreen table words every case in every language.
TEST_F(TalvixProgram, AFolderInTheDatabasesPlaceIsSaidInTheUsersLanguage)
{
    fs::create_directory(m_program / "CaseManage.mdb");
    QProcess& talvix = StartScripted({"4"});
    ASSERT_TRUE(talvix.waitForFinished(kPatienceMs)) << Errors(0);
    EXPECT_EQ(talvix.exitCode(), 0);
    EXPECT_EQ(Output(0), "box: Die Falldatenbank " + (m_program / "CaseManage.mdb").string() +
                             " konnte nicht geöffnet werden: Ist ein Verzeichnis\n");
    EXPECT_TRUE(fs::is_directory(m_program / "CaseManage.mdb"));
    EXPECT_FALSE(fs::exists(m_program / "data"));
}

TEST_F(TalvixProgram, SecondStartLeavesQuietly)
{
    MakeDatabase();
    QProcess& first = StartTalvix({});
    ASSERT_TRUE(Eventually([this] { return Running(); }, kPatienceMs)) << Errors(0);
    QProcess& second = StartTalvix({"7"});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(Output(1).empty());
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(Settings().find("Russian"), std::string::npos); // the second copy wrote nothing
}

TEST_F(TalvixProgram, SettingsChangeRestartsWithCode16AndOneCopyRuns)
{
    MakeDatabase();
    QProcess& old = StartScripted({"0"}, "settings-language=German");
    ASSERT_TRUE(old.waitForFinished(kPatienceMs)) << Errors(0);
    EXPECT_EQ(old.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old.exitCode(), 16) << Output(0);
    EXPECT_NE(Settings().find("LANGUAGE=German"), std::string::npos);
    // The fresh copy took over the one-copy claim and runs its main window.
    ASSERT_TRUE(Eventually([this] { return Running(); }, kPatienceMs));
    // It is the only one: a further start leaves at once.
    QProcess& another = StartTalvix({});
    ASSERT_TRUE(another.waitForFinished(kPatienceMs));
    EXPECT_EQ(another.exitCode(), 0);
    // The close message ends it.
    EXPECT_TRUE(SingleInstance::Send(m_instance, InstanceMessage{RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG")}));
    EXPECT_TRUE(Eventually([this] { return !Running(); }, kPatienceMs));
}

// The variable that has this test program hold a restarted Talvix for the test below.
constexpr const char* kHoldRestartedCopy = "TALVIX_TEST_HOLD_RESTARTED_COPY";

// Run by ARestartedCopyEndsWithTheTestThatIsKilled in a process of its own: a settings change
// restarts Talvix, then the test names its program folder and waits to be killed (or for its
// standard input to close, should the test that runs it go first).
TEST_F(TalvixProgram, RestartsAndWaitsToBeKilled)
{
    if (qEnvironmentVariableIsEmpty(kHoldRestartedCopy)) {
        GTEST_SKIP() << "run by TalvixKilled.ARestartedCopyEndsWithTheTestThatIsKilled";
    }
    MakeDatabase();
    QProcess& old = StartScripted({"0"}, "settings-language=German");
    ASSERT_TRUE(old.waitForFinished(kPatienceMs)) << Errors(0);
    ASSERT_EQ(old.exitCode(), 16) << Output(0);
    ASSERT_TRUE(Eventually([this] { return Running(); }, kPatienceMs));
    std::cout << "held in " << fs::weakly_canonical(m_program).string() << std::endl;
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

// Stops a process and kills it with every process below it by parent ids, as ctest ends a
// test that runs out of time.
void KillWithChildren(pid_t process)
{
    ::kill(process, SIGSTOP);
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadFileBytes(entry->path() / "stat");
        // "<id> (<name>) <state> <parent id> ...": the name may hold parentheses itself.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 4 >= stat.size()) {
            continue;
        }
        if (std::atol(stat.c_str() + nameEnd + 4) == process) {
            KillWithChildren(static_cast<pid_t>(std::atol(stat.c_str())));
        }
    }
    ::kill(process, SIGKILL);
}

struct TestEnd {
    const char* name;
    bool withChildren; // as ctest ends it, else killed alone
};

void PrintTo(const TestEnd& c, std::ostream* os)
{
    *os << c.name;
}

class TalvixKilled : public TalvixProgram, public ::testing::WithParamInterface<TestEnd> {};

// A test killed midway (by ctest's timeout, or by hand) leaves no Talvix behind, though the
// restarted copy is no child of the test's.
TEST_P(TalvixKilled, ARestartedCopyEndsWithTheTestThatIsKilled)
{
    const TestEnd& c = GetParam();
    // The held test's folders inside one of this test's own, removed with it.
    const TempFolder folders;
    QProcess held;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHoldRestartedCopy, "1");
    environment.insert("TMPDIR", QString::fromStdString(folders.Path().string()));
    held.setProcessEnvironment(environment);
    held.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    held.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
               {QStringLiteral("--gtest_filter=TalvixProgram.RestartsAndWaitsToBeKilled")});
    ASSERT_TRUE(held.waitForStarted(kPatienceMs));
    const std::string mark = "held in ";
    std::string said;
    while (said.find(mark) == std::string::npos || said.find('\n', said.find(mark)) == std::string::npos) {
        ASSERT_TRUE(held.waitForReadyRead(kPatienceMs)) << said;
        said += held.readAllStandardOutput().toStdString();
    }
    const size_t at = said.find(mark) + mark.size();
    const fs::path program = said.substr(at, said.find('\n', at) - at);
    ASSERT_EQ(ProgramsRunningFrom(program), 1u) << said;

    if (c.withChildren) {
        KillWithChildren(static_cast<pid_t>(held.processId()));
    } else {
        held.kill();
    }
    ASSERT_TRUE(held.waitForFinished(kPatienceMs));
    EXPECT_EQ(held.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(Eventually([&] { return ProgramsRunningFrom(program) == 0; }, kPatienceMs))
        << "a Talvix runs on from " << program;
    Eventually([&] { return KillProgramsRunningFrom(program) == 0; }, kPatienceMs);
}

INSTANTIATE_TEST_SUITE_P(Ends, TalvixKilled,
                         ::testing::Values(TestEnd{"AsCtestEndsATestOutOfTime", true}, TestEnd{"Alone", false}),
                         [](const ::testing::TestParamInfo<TestEnd>& info) { return std::string(info.param.name); });

// How a refused start names its language.
struct RefusedStartCase {
    const char* name;
    const char* settings;    // the language Settings.ini names; empty: no settings file
    const char* commandLine; // the command line's language number; empty: none
    const char* says;        // the language the refusal is said in
};

void PrintTo(const RefusedStartCase& c, std::ostream* os)
{
    *os << c.name;
}

// What Talvix says, in that language, when the runtime folder is another user's.
std::wstring RefusalIn(const std::wstring& language, const std::string& taken)
{
    UseTalvixLanguage(language);
    const std::wstring refused =
        FormatText(GetLanguageText(L"RuntimeOthersFolder"), {Paths::ToWide(taken), std::wstring(L"nobody")});
    return FormatText(GetLanguageText(L"RuntimeFolderRefused"), {refused}) + L"\n\n" +
        GetLanguageText(L"RuntimeFolderAdvice");
}

class TalvixRefusedStart : public TalvixProgram, public ::testing::WithParamInterface<RefusedStartCase> {
protected:
    void TearDown() override
    {
        TalvixProgram::TearDown();
        UseTalvixLanguage(L"English");
    }
};

// Another user made the runtime folder in the shared temporary folder first: Talvix does not
// leave silently (as a second copy does) but says why, in a box and on the standard error, in
// the language this start would load (the command line's, else the settings'), and ends with
// status 1, having written and made nothing.
TEST_P(TalvixRefusedStart, SaysWhyInItsLanguageAndEnds)
{
    const RefusedStartCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    MakeDatabase();
    const fs::path shared = OtherUser::MakeSharedFolder(m_socketFolder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string taken = (shared / OtherUser::RuntimeFolderName()).string();
    ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(taken.c_str(), 0700) == 0; }));
    const std::string settings = std::string("[PAMA]\r\nLANGUAGE=") + c.settings + "\r\n";
    if (*c.settings) {
        WriteFileBytes(m_program / "Settings.ini", settings);
    }
    // No name given (an empty one counts as none): the program finds its own.
    QProcess& talvix = StartScripted(*c.commandLine ? QStringList{QString::fromLatin1(c.commandLine)} : QStringList{}, {},
                                     {{QStringLiteral("TMPDIR"), QString::fromStdString(shared.string())},
                                      {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
                                      {QStringLiteral("TALVIX_INSTANCE_NAME"), QString()}});
    ASSERT_TRUE(talvix.waitForFinished(kPatienceMs)) << Output(0) << Errors(0);
    EXPECT_EQ(talvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(talvix.exitCode(), 1);

    const std::wstring english = RefusalIn(L"English", taken);
    const std::wstring said = RefusalIn(QString::fromLatin1(c.says).toStdWString(), taken);
    EXPECT_EQ(Output(0), "box: " + CodePage::WideToUtf8(said) + "\n");
    EXPECT_THAT(Errors(0), ::testing::HasSubstr("Talvix: " + CodePage::WideToUtf8(said) + "\n"));
    if (std::string_view(c.says) != "English") {
        EXPECT_NE(said, english);
    }
    EXPECT_THAT(CodePage::WideToUtf8(english), ::testing::StartsWith("The program cannot start."));
    EXPECT_THAT(CodePage::WideToUtf8(english), ::testing::HasSubstr(taken + " belongs to another user, nobody"));
    // The command line's language was not written, nor anything else made.
    if (*c.settings) {
        EXPECT_EQ(Settings(), settings);
    } else {
        EXPECT_FALSE(fs::exists(m_program / "Settings.ini"));
    }
    EXPECT_FALSE(fs::exists(m_program / "data"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TalvixRefusedStart,
    ::testing::Values(RefusedStartCase{"NoSettings", "", "", "English"},
                      RefusedStartCase{"English", "English", "", "English"},
                      RefusedStartCase{"Chinese", "Chinese", "", "Chinese"},
                      RefusedStartCase{"Dutch", "Dutch", "", "Dutch"},
                      RefusedStartCase{"French", "French", "", "French"},
                      RefusedStartCase{"German", "German", "", "German"},
                      RefusedStartCase{"Italian", "Italian", "", "Italian"},
                      RefusedStartCase{"Spanish", "Spanish", "", "Spanish"},
                      RefusedStartCase{"Russian", "Russian", "", "Russian"},
                      RefusedStartCase{"CommandLineFrenchOverGerman", "German", "3", "French"}),
    [](const ::testing::TestParamInfo<RefusedStartCase>& info) { return std::string(info.param.name); });

// The print preview, however it ends, closes back to the review page: Talvix runs on, and
// the remark typed before it is stored.
struct PreviewEnd {
    const char* script;
    const char* dialog;  // what the script did in the print dialog, if one came
    bool printed;
};

// Test names print the case name, not the bytes.
void PrintTo(const PreviewEnd& c, std::ostream* os)
{
    *os << c.script;
}

class TalvixPreview : public TalvixProgram, public ::testing::WithParamInterface<PreviewEnd> {};

TEST_P(TalvixPreview, ClosesBackToTheRunningWindowWithTheRemarkKept)
{
    const PreviewEnd& c = GetParam();
    MakeDatabase();
    {
        CppSQLite3DB db;
        db.Open((m_program / "CaseManage.mdb").string().c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseType) "
                         "VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', 0)");
        db.Close();
    }
    const auto folder = CaseFolderPath(Paths::ToWide(m_program / "data"), L"2013-05-06 10:20:30", 1);
    ASSERT_TRUE(folder);
    fs::create_directories(*folder);
    ASSERT_TRUE(WriteEcgSamples(*folder / "ecg.dat", std::vector<int16_t>(2500, 2048)));
    WriteFileBytes(m_program / "Settings.ini", "[PAMA]\r\nAnalyze=1\r\n");
    // No printer queue here: the report goes into a PDF file in the home folder.
    const TempFolder home;
    const QString homePath = QString::fromStdString(home.Path().string());
    QProcess& talvix = StartScripted({}, QString::fromLatin1(c.script),
                                     {{QStringLiteral("HOME"), homePath},
                                      {QStringLiteral("XDG_CONFIG_HOME"), homePath + QStringLiteral("/.config")}});
    ASSERT_TRUE(talvix.waitForFinished(kPatienceMs)) << Output(0) << Errors(0);
    EXPECT_EQ(talvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(talvix.exitCode(), 0);
    std::string expected = "preview shown\n";
    if (c.dialog) {
        expected += std::string(c.dialog) + "\n";
    }
    expected += "after preview: shown\n";
    EXPECT_EQ(Output(0), expected) << Errors(0);
    EXPECT_EQ(DatabaseRows(m_program / "CaseManage.mdb", "SELECT CaseRemark FROM CaseManage"),
              "typed before the preview\n");
    EXPECT_EQ(fs::exists(home / "ECG Report.pdf"), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Ends, TalvixPreview,
                         ::testing::Values(PreviewEnd{"preview-close", nullptr, false},
                                           PreviewEnd{"preview-cancel", "print dialog: cancel", false},
                                           PreviewEnd{"preview-print", "print dialog: ok", true}),
                         [](const ::testing::TestParamInfo<PreviewEnd>& info) {
                             return std::string(info.param.script + 8);
                         });

} // namespace
