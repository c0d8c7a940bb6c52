// Each of the four programs started while its folder is swapped with a copy at every look it
// takes (the swap landing between its reading where its executable lies and its opening of that
// folder): it never takes the copy, with its settings and files, for its own folder, and stops
// saying why, on its standard error and in a box, in the language its command line names where
// it has one, in its built-in words: the language files lie in the folder it cannot trust.
#include "common/language/UnheldFolderWords.h"
#include "common/text/CodePage.h"
#include "tests/support/ProgramsEndWithTheTest.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Patience for a program to say why it stops; only a test that fails waits it out.
constexpr int kPatienceMs = 120000;

struct UnheldCase {
    const char* name;
    const char* program;  // below the built SpO2 folder
    QStringList arguments;
    const wchar_t* language; // the run's language as the program knows it without its folder
};

void PrintTo(const UnheldCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnheldProgramFolder : public ::testing::TestWithParam<UnheldCase> {
protected:
    void SetUp() override
    {
        TestApp();
        ::chmod(m_runtime.Path().c_str(), 0700);
        // The program alone in its folder and in the copy: the copy's is another file.
        const fs::path built = fs::path(SUITE_PROGRAM_ROOT) / "SpO2" / GetParam().program;
        for (const fs::path& folder : {Started(), Copy()}) {
            fs::create_directories(folder);
            fs::copy_file(built, folder / built.filename());
            m_programsEnd.emplace_back(std::make_unique<ProgramsEndWithTheTest>(folder));
        }
    }

    fs::path Started() const { return m_root / "Program"; }
    fs::path Copy() const { return m_root / "Program copy"; }

    // The descriptors the process holds that lead into either folder.
    std::vector<fs::path> HeldInTheFolders(qint64 pid) const
    {
        std::vector<fs::path> held;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            const fs::path target = fs::read_symlink(entry.path(), ec);
            const std::string text = target.string();
            if (!ec && text.rfind(m_root.Path().string(), 0) == 0) {
                held.push_back(target);
            }
        }
        return held;
    }

    TempFolder m_root;
    TempFolder m_runtime;
    std::vector<std::unique_ptr<ProgramsEndWithTheTest>> m_programsEnd;
};

TEST_P(UnheldProgramFolder, TheProgramNeverTakesTheCopyAndSaysWhy)
{
    const UnheldCase& c = GetParam();
    const fs::path program = Started() / fs::path(c.program).filename();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtime.Path().string()));
    environment.insert("LD_PRELOAD", SWAP_AT_EXECUTABLE_READ);
    environment.insert("SWAP_FOLDER", QString::fromStdString(Started().string()));
    environment.insert("SWAP_WITH", QString::fromStdString(Copy().string()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(m_root.Path().string()));
    process.start(QString::fromStdString(program.string()), c.arguments);
    ASSERT_TRUE(process.waitForStarted(kPatienceMs));

    Paths::ProgramFolderHold hold;
    hold.folder = Started();
    hold.changing = true;
    const std::wstring text = UnheldProgramFolderText(hold, c.language);
    const std::string name = fs::path(c.program).filename().string();
    const std::string expected = name + ": " + CodePage::WideToUtf8(text) + "\n";
    std::string said;
    RunUntil(
        [&] {
            said += process.readAllStandardError().toStdString();
            return said.find(expected) != std::string::npos || process.state() == QProcess::NotRunning;
        },
        kPatienceMs);
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    if (std::wstring(c.language) != L"English") {
        EXPECT_NE(text, UnheldProgramFolderText(hold, L"English"));
    }
    // It waits in its box, holding nothing of either folder, and made nothing in them.
    EXPECT_EQ(process.state(), QProcess::Running) << "no box waits";
    EXPECT_EQ(HeldInTheFolders(process.processId()), std::vector<fs::path>{});
    EXPECT_EQ(FileNamesIn(Started()), std::vector<std::string>{name});
    EXPECT_EQ(FileNamesIn(Copy()), std::vector<std::string>{name});
    process.kill();
    process.waitForFinished(kPatienceMs);
}

INSTANTIATE_TEST_SUITE_P(
    EachProgram, UnheldProgramFolder,
    ::testing::Values(UnheldCase{"SpO2", "SpO2", {}, L"English"},
                      UnheldCase{"TalvixInFrench", "Z4WReview/HX37/Talvix", {"3"}, L"French"},
                      UnheldCase{"DrevikInGerman", "Z4WReview/Step/Drevik", {"1", "4"}, L"German"},
                      UnheldCase{"DrevikWithoutArguments", "Z4WReview/Step/Drevik", {}, L"Chinese"},
                      UnheldCase{"MerlixInRussian", "Joint/Merlix", {"/tmp", "Russian.lng"}, L"Russian"}),
    [](const ::testing::TestParamInfo<UnheldCase>& info) { return std::string(info.param.name); });

} // namespace
