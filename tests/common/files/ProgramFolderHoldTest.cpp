// The program folder is held at the start only once found to hold the very executable that
// runs: a program whose folder is swapped with its copy as it starts (by someone who may write
// the folder holding both) never takes the copy, with its settings and files, for its own.
#include "common/files/Paths.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two copies of a program folder side by side: the probe, and a mark that tells which copy's
// probe it lies beside (the probe's inode).
class ProgramFolderAtTheStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path& folder : {Started(), Copy()}) {
            fs::create_directories(folder);
            fs::copy_file(HELD_FOLDER_PROBE, folder / "probe");
            WriteFileBytes(folder / "mark", MarkOf(folder));
        }
    }

    fs::path Started() const { return m_root / "Program"; }
    fs::path Copy() const { return m_root / "Program copy"; }
    static std::string MarkOf(const fs::path& folder)
    {
        struct stat st {};
        ::stat((folder / "probe").c_str(), &st);
        return std::to_string(st.st_ino);
    }

    // Starts the probe by the started folder's path, as a user does.
    ProgramResult Start(const std::vector<std::string>& environment = {}) const
    {
        return RunProgram(Started() / "probe", {}, environment);
    }

    TempFolder m_root;
};

TEST_F(ProgramFolderAtTheStart, AFolderLeftAloneIsHeld)
{
    const ProgramResult run = Start();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "held " + MarkOf(Started()) + " ran " + MarkOf(Started()) + "\n");
}

// The swap lands between the program's reading where its executable lies and its opening of
// that folder, at every look: the folder opened is always the copy. The program looks as
// often as it may and then holds no folder at all, rather than the copy.
TEST_F(ProgramFolderAtTheStart, AFolderSwappedAtEveryLookIsNeverHeld)
{
    const fs::path swaps = m_root / "swaps";
    const ProgramResult run = Start({"LD_PRELOAD=" SWAP_AT_EXECUTABLE_READ, "SWAP_FOLDER=" + Started().string(),
                                     "SWAP_WITH=" + Copy().string(), "SWAP_COUNT=" + swaps.string()});
    EXPECT_EQ(run.output, "unheld changing\n");
    EXPECT_EQ(run.exitCode, 1);
    // Every look was swapped under it.
    std::string lines;
    for (int look = 0; look < Paths::kProgramFolderTries; ++look) {
        lines += "swapped\n";
    }
    EXPECT_EQ(ReadFileBytes(swaps), lines);
}

// Started again and again while the two copies swap names as fast as they can, now in one
// exchange, now in three renames (one moved aside, the other into its place, the first into the
// other's), as a shell's "mv" would: each start holds the folder its own executable lies in,
// or none, never the other. A start that finds no program under the name is no start.
TEST_F(ProgramFolderAtTheStart, UnderASwapLoopEachStartHoldsItsOwnFolderOrNone)
{
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const fs::path aside = m_root / "aside";
        for (bool exchange = true; !stop; exchange = !exchange) {
            if (exchange) {
                ::renameat2(AT_FDCWD, Started().c_str(), AT_FDCWD, Copy().c_str(), RENAME_EXCHANGE);
            } else {
                ::rename(Started().c_str(), aside.c_str());
                ::rename(Copy().c_str(), Started().c_str());
                ::rename(aside.c_str(), Copy().c_str());
            }
        }
    });
    constexpr int kStarts = 400;
    std::map<std::string, int> outcomes;
    std::vector<std::string> wrong;
    for (int start = 0; start < kStarts; ++start) {
        const ProgramResult run = Start();
        std::istringstream words(run.output);
        std::string said;
        std::string held;
        std::string ran;
        std::string running;
        words >> said >> held >> ran >> running;
        ++outcomes[run.exitCode < 0 ? "not started" : said];
        if (said == "held" && held != running) {
            wrong.push_back(run.output);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kStarts << " starts held the other folder, the first: "
                               << (wrong.empty() ? "" : wrong.front());
    // Starts did hold their folder with the swaps going on.
    EXPECT_GT(outcomes["held"], kStarts / 10) << outcomes["unheld"] << " unheld, " << outcomes["not started"]
                                               << " not started";
}

} // namespace
