// A program folder swapped with its copy while the program runs: everything below it is still
// reached in the folder the program started in, and the copy is left as it was.
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/files/PrivateProfile.h"
#include "common/files/WholeFile.h"
#include "tests/support/LogText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two copies of one program folder side by side, each saying which it is in every file a
// program reads there. The program starts in "Program"; then the two are swapped.
class HeldProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [folder, which] : {std::pair{Started(), "started"}, std::pair{Copy(), "copy"}}) {
            WriteFileBytes(folder / "Data" / "which.txt", which);
            WriteFileBytes(folder / "Settings.ini", std::string("[Pama]\r\nWhich=") + which + "\r\n");
            WriteFileBytes(folder / "Language" / "English.lng", which);
            fs::create_directories(folder / "log");
        }
        Paths::SetProgramFolder(Started());
    }
    void TearDown() override { Paths::SetProgramFolder({}); }

    fs::path Started() const { return m_root / "Program"; }
    fs::path Copy() const { return m_root / "Program copy"; }

    // What another user who may write the folder holding both does while the program runs.
    void Swap() const
    {
        ASSERT_EQ(::renameat2(AT_FDCWD, Started().c_str(), AT_FDCWD, Copy().c_str(), RENAME_EXCHANGE), 0);
    }

    // After the swap the started folder's files are under the copy's name.
    fs::path NowStarted() const { return Copy(); }
    fs::path NowCopy() const { return Started(); }

    TempFolder m_root;
};

std::string ReadThrough(const fs::path& path, Links links)
{
    const WholeFile file = ReadWholeFile(path, kMostTextFileBytes, links);
    return file.status == WholeFile::Status::Read ? file.bytes : "(" + std::to_string(static_cast<int>(file.status)) + ")";
}

// What a reader of one kind finds under the started folder's path after the swap.
struct ReadCase {
    const char* name;
    std::function<std::string(const fs::path& program)> read;
};

std::string ToNarrow(const std::wstring& text)
{
    return Paths::FromWide(text).string();
}

const std::vector<ReadCase>& ReadCases()
{
    static const std::vector<ReadCase> cases{
        {"a file below Data, never through a link",
         [](const fs::path& program) { return ReadThrough(program / "Data" / "which.txt", Links::Refused); }},
        {"a language file, links followed",
         [](const fs::path& program) { return ReadThrough(program / "Language" / "English.lng", Links::Followed); }},
        {"a language file found ignoring case",
         [](const fs::path&) {
             return ReadThrough(Paths::ResolveExisting(L".\\language\\ENGLISH.LNG"), Links::Followed);
         }},
        {"a setting",
         [](const fs::path&) {
             return ToNarrow(PrivateProfile::GetPrivateProfileValue(L"Pama", L"Which", L"none", L".\\settings.ini"));
         }},
        {"a folder's files listed",
         [](const fs::path& program) {
             std::error_code ec;
             std::string names;
             for (const auto& entry : fs::directory_iterator(Paths::Reached(program / "Data"), ec)) {
                 names += ReadThrough(program / "Data" / entry.path().filename(), Links::Refused);
             }
             return names;
         }},
        {"a path handed to a child that keeps the folder's descriptor",
         [](const fs::path& program) {
             // As the programs start their companions: the child resolves the path in its own
             // copy of the descriptor.
             const FolderHandle held = Paths::HeldProgramFolder();
             const fs::path through = Paths::DescriptorPath(held) / (program / "Data" / "which.txt").lexically_relative(Paths::ProgramFolder());
             int out[2];
             if (!held || ::pipe2(out, O_CLOEXEC) != 0) {
                 return std::string("(no pipe)");
             }
             const pid_t child = ::fork();
             if (child == 0) {
                 ::dup2(out[1], STDOUT_FILENO);
                 ::fcntl(held.Fd(), F_SETFD, 0);
                 ::execl("/bin/cat", "cat", through.c_str(), static_cast<char*>(nullptr));
                 ::_exit(127);
             }
             ::close(out[1]);
             std::string read;
             char buffer[64];
             for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
                 read.append(buffer, static_cast<size_t>(n));
             }
             ::close(out[0]);
             int status = 0;
             ::waitpid(child, &status, 0);
             return read;
         }},
    };
    return cases;
}

TEST_F(HeldProgramFolder, ReadersFindTheStartedFolderAfterASwap)
{
    // Read once before, as a program does at its start: what it keeps must not hide the swap.
    for (const ReadCase& c : ReadCases()) {
        EXPECT_EQ(c.read(Started()), "started") << c.name << ", before the swap";
    }
    Swap();
    for (const ReadCase& c : ReadCases()) {
        EXPECT_EQ(c.read(Started()), "started") << c.name;
    }
}

// What a writer of one kind makes under the started folder's path after the swap: the name
// it must have in the started folder.
struct WriteCase {
    const char* name;
    std::function<bool()> write;
    fs::path made; // below the program folder
    std::string bytes;
};

TEST_F(HeldProgramFolder, WritersWriteIntoTheStartedFolderAfterASwap)
{
    const std::vector<WriteCase> cases{
        {"a file replaced below Data",
         [this] {
             const Below::Place place = Below::Locate(Started() / "Data" / "saved.txt");
             return place && Below::Replace(place.folder, place.name, std::string_view("saved"));
         },
         "Data/saved.txt", "saved"},
        {"a file in a folder made on the way",
         [this] {
             const Below::Place place = Below::LocateMaking(Started() / "Data" / "2026" / "made.txt");
             return place && Below::Create(place.folder, place.name, std::string_view("made"));
         },
         "Data/2026/made.txt", "made"},
        {"a folder made",
         [this] { return static_cast<bool>(MakeFoldersHeld(Started() / "Data" / "case")); }, "Data/case", ""},
        {"a setting written",
         [] { return PrivateProfile::WritePrivateProfileString(L"Pama", L"Which", L"written", L".\\Settings.ini"); }, "Settings.ini",
         "[Pama]\r\nWhich=written\r\n"},
    };
    Swap();
    for (const WriteCase& c : cases) {
        ASSERT_TRUE(c.write()) << c.name;
        const fs::path inStarted = NowStarted() / c.made;
        ASSERT_TRUE(fs::exists(inStarted)) << c.name;
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadFileBytes(inStarted), c.bytes) << c.name;
        }
    }
    // The copy is as it was.
    EXPECT_EQ(FileNamesIn(NowCopy() / "Data"), std::vector<std::string>{"which.txt"});
    EXPECT_EQ(ReadFileBytes(NowCopy() / "Settings.ini"), "[Pama]\r\nWhich=copy\r\n");
}

TEST_F(HeldProgramFolder, TheLogGoesIntoTheStartedFolder)
{
    Swap();
    WriteLog(L"after the swap");
    EXPECT_NE(LogText(NowStarted()).find(L"after the swap"), std::wstring::npos);
    EXPECT_EQ(FileNamesIn(NowCopy() / "log"), std::vector<std::string>{});
}

TEST_F(HeldProgramFolder, MessagesNameThePathTheUserKnows)
{
    Swap();
    const Below::Place place = Below::Locate(Started() / "Data" / "which.txt");
    ASSERT_TRUE(place);
    EXPECT_EQ(place.Path(), Started() / "Data" / "which.txt");
    EXPECT_EQ(Paths::ResolveExisting(L".\\data\\WHICH.TXT"), Started() / "Data" / "which.txt");
}

// What the user is shown or keeps (a chooser's starting folder, a path in a box, a folder written
// into the settings) names the folder held by the name it has now, never by its old name, which
// another folder may have taken.
TEST_F(HeldProgramFolder, WhatTheUserIsShownNamesTheFolderByItsNameNow)
{
    const fs::path elsewhere = m_root / "elsewhere.txt";
    // Nothing renamed: every path as it is.
    EXPECT_EQ(Paths::NamedNow(Started() / "Data" / "which.txt"), Started() / "Data" / "which.txt");
    EXPECT_EQ(Paths::NamedNowText(Paths::ToWide(Started()) + L"\\Data\\"), Paths::ToWide(Started()) + L"\\Data\\");

    Swap();
    EXPECT_EQ(Paths::NamedNow(Started() / "Data" / "which.txt"), NowStarted() / "Data" / "which.txt");
    EXPECT_EQ(Paths::NamedNow(Started()), NowStarted());
    EXPECT_EQ(Paths::NamedNow(Paths::Resolve(L".\\Data\\")), NowStarted() / "Data" / "");
    EXPECT_EQ(Paths::NamedNowText(Paths::ToWide(Started()) + L"/Data/"), Paths::ToWide(NowStarted()) + L"/Data/");
    EXPECT_EQ(Paths::NamedNowText(Paths::ToWide(Started())), Paths::ToWide(NowStarted()));
    // A relative path is taken from the folder held whatever its name; any other is the user's.
    EXPECT_EQ(Paths::NamedNowText(L".\\Data\\"), L".\\Data\\");
    EXPECT_EQ(Paths::NamedNow(elsewhere), elsewhere);
    EXPECT_EQ(Paths::NamedNow({}), fs::path());
}

// A program folder the user knows through a link of theirs keeps that name while it leads there.
TEST(HeldProgramFolderByLink, ThePathTheUserKnowsStaysWhileItLeadsToTheFolder)
{
    TempFolder root;
    fs::create_directories(root / "real" / "Data");
    fs::create_directory_symlink(root / "real", root / "known");
    Paths::SetProgramFolder(root / "known");
    EXPECT_EQ(Paths::NamedNow(root / "known" / "Data"), root / "known" / "Data");
    fs::rename(root / "real", root / "moved");
    EXPECT_EQ(Paths::NamedNow(root / "known" / "Data"), fs::canonical(root.Path()) / "moved" / "Data");
    Paths::SetProgramFolder({});
}

TEST_F(HeldProgramFolder, ANewSettingHoldsTheFolderThen)
{
    Swap();
    Paths::SetProgramFolder(Started());
    EXPECT_EQ(ReadThrough(Started() / "Data" / "which.txt", Links::Refused), "copy");
    EXPECT_EQ(ReadThrough(Started() / "Language" / "English.lng", Links::Followed), "copy");
}

TEST(HeldProgramFolderMissing, AFolderSetBeforeItIsMadeIsHeldOnceThere)
{
    TempFolder root;
    Paths::SetProgramFolder(root / "Program");
    EXPECT_FALSE(Below::Locate(root / "Program" / "x.txt"));
    WriteFileBytes(root / "Program" / "x.txt", "here");
    EXPECT_EQ(ReadThrough(root / "Program" / "x.txt", Links::Refused), "here");
    Paths::SetProgramFolder({});
}

} // namespace
