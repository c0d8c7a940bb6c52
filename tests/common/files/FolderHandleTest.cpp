#include "common/files/FolderHandle.h"

#include "common/files/AtomicFile.h"
#include "common/files/FileHandle.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/WholeFile.h"
#include "common/text/CodePage.h"
#include "tests/support/FullDisk.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool done = false;
    int error = 0;
};

// One way the programs make, reopen or replace the name "night.pdf" in a held folder.
struct Operation {
    const char* name;
    std::function<Outcome(const FolderHandle& folder)> run;
};

Outcome FromBool(bool done)
{
    return {done, done ? 0 : errno};
}

Outcome FromFd(int fd)
{
    const Outcome outcome{fd >= 0, fd >= 0 ? 0 : errno};
    if (fd >= 0) {
        ::write(fd, "mine", 4);
        ::close(fd);
    }
    return outcome;
}

Outcome FromFolder(const FolderHandle& folder)
{
    return {folder.IsOpen(), folder.IsOpen() ? 0 : errno};
}

const Operation kOperations[] = {
    {"Replace", [](const FolderHandle& f) { return FromBool(Below::Replace(f, "night.pdf", "report")); }},
    {"Create", [](const FolderHandle& f) { return FromBool(Below::Create(f, "night.pdf", "report")); }},
    {"CreateNew", [](const FolderHandle& f) { return FromFd(Below::CreateNew(f, "night.pdf")); }},
    {"CreateFresh", [](const FolderHandle& f) { return FromFd(Below::CreateFresh(f, "night.pdf")); }},
    {"Append", [](const FolderHandle& f) { return FromFd(Below::OpenForAppend(f, "night.pdf")); }},
    {"Update",
     [](const FolderHandle& f) {
         // What the name holds, opened again to be written in place.
         const std::optional<struct stat> st = Below::StatOf(f, "night.pdf");
         return st ? FromFd(Below::OpenSameForUpdate(f, "night.pdf", FileIdentity{st->st_dev, st->st_ino}))
                   : Outcome{false, errno};
     }},
    {"Read",
     [](const FolderHandle& f) {
         const int fd = Below::OpenRegular(f, "night.pdf");
         const Outcome outcome{fd >= 0, fd >= 0 ? 0 : errno};
         if (fd >= 0) {
             ::close(fd);
         }
         return outcome;
     }},
    {"MakeOwnFolder",
     [](const FolderHandle& f) { return FromFolder(Below::MakeFolder(f, "night.pdf", Below::Owner::User)); }},
    {"WalkOwnFolder", [](const FolderHandle& f) { return FromFolder(Below::Walk(f, "night.pdf", Below::Owner::User)); }},
};

struct PlantedCase {
    const Operation* operation;
    Plant plant;
    bool sticky;
};

std::string CaseTitle(const PlantedCase& c)
{
    return std::string(c.operation->name) + "Over" + PlantName(c.plant) +
        (c.sticky ? "InAStickyFolder" : "InAFolderAnyoneCanWrite");
}

void PrintTo(const PlantedCase& c, std::ostream* out)
{
    *out << CaseTitle(c);
}

std::string CaseName(const ::testing::TestParamInfo<PlantedCase>& info)
{
    return CaseTitle(info.param);
}

std::vector<PlantedCase> EveryCase()
{
    std::vector<PlantedCase> cases;
    for (const Operation& operation : kOperations) {
        for (const Plant plant : kEveryPlant) {
            for (const bool sticky : {false, true}) {
                cases.push_back({&operation, plant, sticky});
            }
        }
    }
    return cases;
}

class PlantedName : public ::testing::TestWithParam<PlantedCase> {};

// Whatever another user put under the name, the step either refuses or leaves a file or
// folder of the user's alone there; no byte of the user's other files changes and nothing
// of the user's becomes open to the other user.
TEST_P(PlantedName, NeverStrayIntoAnotherUsersHands)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's plant needs a test running as root";
    }
    const PlantedCase& c = GetParam();
    TempFolder root;
    ::chmod(root.Path().c_str(), 0711);
    const PrivateFiles victim(root / "home");
    const fs::path shared = root / "shared";
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, c.sticky));
    const fs::path name = shared / "night.pdf";
    ASSERT_TRUE(PlantAsOtherUser(c.plant, name, victim));

    const FolderHandle folder = Below::OpenRoot(shared);
    ASSERT_TRUE(folder.IsOpen());
    const Outcome outcome = c.operation->run(folder);

    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
    EXPECT_EQ(OpenToOtherUser(shared, victim), std::vector<fs::path>{});
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    if (!outcome.done) {
        EXPECT_NE(outcome.error, 0);
        return;
    }
    const std::string operation = c.operation->name;
    if (operation == "Read") {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        return;
    }
    // What the step made or kept under the name is the user's alone.
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    EXPECT_FALSE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Steps, PlantedName, ::testing::ValuesIn(EveryCase()), CaseName);

// Which steps go on and which refuse, for the plants where the answer matters to the user.
TEST(FolderHandle, RefusesLinksAndOtherUsersFoldersWithTheirReason)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's plant needs a test running as root";
    }
    TempFolder root;
    ::chmod(root.Path().c_str(), 0711);
    const PrivateFiles victim(root / "home");
    const fs::path shared = root / "shared";
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
    const FolderHandle folder = Below::OpenRoot(shared);

    ASSERT_TRUE(PlantAsOtherUser(Plant::SymbolicLink, shared / "link", victim));
    ASSERT_TRUE(PlantAsOtherUser(Plant::Folder, shared / "theirs", victim));
    ASSERT_TRUE(PlantAsOtherUser(Plant::OpenFile, shared / "open.pdf", victim));
    ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(victim.Folder().c_str(), (shared / "2026-12-02").c_str()) == 0; }));

    errno = 0;
    EXPECT_FALSE(Below::Replace(folder, "link", "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(SystemErrorText(ELOOP), L"a symbolic link is in its place");
    EXPECT_FALSE(Below::MakeFolder(folder, "theirs", Below::Owner::User));
    EXPECT_EQ(errno, kOthersFolderError);
    EXPECT_EQ(SystemErrorText(kOthersFolderError), L"a folder of another user's is in its place");
    // A folder anyone may own (Data) is taken as found; one that is the user's per item is not.
    EXPECT_TRUE(Below::MakeFolder(folder, "theirs", Below::Owner::Anyone));
    // Another user's link in the way of a walk is refused, wherever it stands on the way.
    EXPECT_FALSE(Below::Walk(folder, "2026-12-02/1"));
    EXPECT_EQ(errno, kOthersLinkError);
    EXPECT_FALSE(Below::MakeFolders(folder, "2026-12-02/1", Below::Owner::User));
    EXPECT_EQ(errno, kOthersLinkError);
    EXPECT_EQ(SystemErrorText(kOthersLinkError), L"a link of another user's is in its place");
    EXPECT_FALSE(Below::Walk(folder, ".."));
    EXPECT_EQ(errno, EINVAL);

    // The other user's open file gives way to one of the user's alone: replaced, not written into.
    ASSERT_TRUE(Below::Replace(folder, "open.pdf", "Name : Alvar"));
    EXPECT_EQ(ReadFileBytes(shared / "open.pdf"), "Name : Alvar");
    struct stat st {};
    ASSERT_EQ(::stat((shared / "open.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
}

// What stands under the name a replace writes.
enum class Old {
    Nothing,
    OwnFile,          // the user's own, mode 0640, its only name
    SecondName,       // a second name of a file of the user's, mode 0644
    OwnFileRenamedIn, // the user's own, mode 0640, put under the name after it was read
};

struct BitsCase {
    const char* name;
    std::function<bool(const FolderHandle&, std::optional<FileIdentity>& read)> replace;
    Old old;
    mode_t bits;
};

void PrintTo(const BitsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplacedBits : public ::testing::TestWithParam<BitsCase> {};

// A replacing file keeps the bits only of a file of the user's own with no other name (and,
// for the file first read, only of that file): a second name may be another user's way to
// read what is written next.
TEST_P(ReplacedBits, AreKeptOnlyOfTheUsersOwnFileWithASingleName)
{
    const BitsCase& c = GetParam();
    TempFolder root;
    const fs::path report = root / "report.pdf";
    const fs::path letter = root / "letter.txt";
    WriteFileBytes(letter, "a letter to anyone");
    ::chmod(letter.c_str(), 0644);
    switch (c.old) {
    case Old::Nothing:
        break;
    case Old::OwnFile:
    case Old::OwnFileRenamedIn:
        WriteFileBytes(report, "old");
        ::chmod(report.c_str(), 0640);
        break;
    case Old::SecondName:
        fs::create_hard_link(letter, report);
        break;
    }
    const FolderHandle folder = Below::OpenRoot(root.Path());
    std::optional<FileIdentity> read;
    if (const std::optional<struct stat> st = Below::StatOf(folder, "report.pdf")) {
        read = FileIdentity{st->st_dev, st->st_ino};
    }
    if (c.old == Old::OwnFileRenamedIn) {
        fs::rename(report, root / "aside.pdf");
        WriteFileBytes(report, "renamed in");
        ::chmod(report.c_str(), 0640);
    }

    ASSERT_TRUE(c.replace(folder, read));
    struct stat st {};
    ASSERT_EQ(::lstat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.bits);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFileBytes(report), "new");
    // The other name keeps its own file, bytes and bits.
    EXPECT_EQ(ReadFileBytes(letter), "a letter to anyone");
    ASSERT_EQ(::lstat(letter.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

std::vector<BitsCase> EveryBitsCase()
{
    const auto replace = [](const FolderHandle& folder, std::optional<FileIdentity>&) {
        return Below::Replace(folder, "report.pdf", "new");
    };
    const auto keepingModeOfTheFileRead = [](const FolderHandle& folder, std::optional<FileIdentity>& read) {
        return Below::ReplaceKeepingModeOf(folder, "report.pdf", "new", read);
    };
    return {
        {"ReplaceOverNothing", replace, Old::Nothing, 0600},
        {"ReplaceOverOwnFile", replace, Old::OwnFile, 0640},
        {"ReplaceOverASecondName", replace, Old::SecondName, 0600},
        {"ReplaceOverOwnFileRenamedIn", replace, Old::OwnFileRenamedIn, 0640},
        {"KeepingModeOfTheFileReadOverNothing", keepingModeOfTheFileRead, Old::Nothing, 0600},
        {"KeepingModeOfTheFileReadOverOwnFile", keepingModeOfTheFileRead, Old::OwnFile, 0640},
        {"KeepingModeOfTheFileReadOverASecondName", keepingModeOfTheFileRead, Old::SecondName, 0600},
        {"KeepingModeOfTheFileReadOverOwnFileRenamedIn", keepingModeOfTheFileRead, Old::OwnFileRenamedIn, 0600},
    };
}

INSTANTIATE_TEST_SUITE_P(Replaces, ReplacedBits, ::testing::ValuesIn(EveryBitsCase()),
                         [](const ::testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

// A write that fails part way (the disk fills) leaves the name as it was, the old file whole,
// and no temporary file beside it.
TEST(FolderHandle, AWriteThatFailsLeavesTheNameAsItWas)
{
    const std::string bytes(64 * 1024, 'r');
    struct Write {
        const char* name;
        bool old;
        std::function<bool(const FolderHandle&)> write;
    };
    const Write writes[] = {
        {"Replace", true, [&](const FolderHandle& f) { return Below::Replace(f, "night.pdf", bytes); }},
        {"ReplaceKeepingModeOf", true,
         [&](const FolderHandle& f) {
             std::optional<FileIdentity> read;
             if (const std::optional<struct stat> st = Below::StatOf(f, "night.pdf")) {
                 read = FileIdentity{st->st_dev, st->st_ino};
             }
             return Below::ReplaceKeepingModeOf(f, "night.pdf", bytes, read);
         }},
        {"Create", false, [&](const FolderHandle& f) { return Below::Create(f, "night.pdf", bytes); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        TempFolder root;
        if (w.old) {
            WriteFileBytes(root / "night.pdf", "the old report");
        }
        const FolderHandle folder = Below::OpenRoot(root.Path());
        bool written = true;
        int error = 0;
        {
            FullDisk disk(16 * 1024);
            written = w.write(folder);
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, EFBIG);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.Path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, w.old ? std::vector<std::string>{"night.pdf"} : std::vector<std::string>{});
        if (w.old) {
            EXPECT_EQ(ReadFileBytes(root / "night.pdf"), "the old report");
        }
    }
}

// A file read once and written again later: the later write reaches only that file, not
// what another user put under its name since.
TEST(FolderHandle, AFileOpenedAgainMustBeTheOneFirstRead)
{
    TempFolder root;
    WriteFileBytes(root / "night.SpO2", "recording");
    WriteFileBytes(root / "notes.txt", "notes");
    const FolderHandle folder = Below::OpenRoot(root.Path());
    const int first = Below::OpenRegular(folder, "night.SpO2");
    ASSERT_GE(first, 0);
    const std::optional<FileIdentity> identity = IdentityOf(first);
    ::close(first);
    ASSERT_TRUE(identity);

    const int again = Below::OpenSameForUpdate(folder, "night.SpO2", *identity);
    EXPECT_GE(again, 0);
    ::close(again);

    fs::rename(root / "night.SpO2", root / "aside.SpO2");
    fs::create_hard_link(root / "notes.txt", root / "night.SpO2");
    errno = 0;
    EXPECT_EQ(Below::OpenSameForUpdate(folder, "night.SpO2", *identity), -1);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_FALSE(Below::Remove(folder, "night.SpO2", identity));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_EQ(ReadFileBytes(root / "notes.txt"), "notes");
}

// A file is written in place only when it is the user's own with no other name: what goes
// into another user's file is theirs to read, and what goes into a second name is read by
// whoever holds the other. Every way of opening a file it did not make refuses the rest and
// says why.
TEST(FolderHandle, WritesInPlaceOnlyIntoTheUsersOwnFileOfOneName)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's file needs a test running as root";
    }
    const struct {
        const char* name;
        std::function<int(const FolderHandle& folder, const fs::path& path)> open;
    } writers[] = {
        {"OpenSameForUpdate",
         [](const FolderHandle& folder, const fs::path&) {
             const std::optional<struct stat> st = Below::StatOf(folder, "night.SpO2");
             return st ? Below::OpenSameForUpdate(folder, "night.SpO2", FileIdentity{st->st_dev, st->st_ino}) : -1;
         }},
        {"OpenForAppend", [](const FolderHandle& folder, const fs::path&) { return Below::OpenForAppend(folder, "night.SpO2"); }},
        {"OpenFileHandle r+b",
         [](const FolderHandle&, const fs::path& path) {
             const FileHandle file = OpenFileHandle(path.wstring(), L"r+b");
             return file ? ::dup(::fileno(file.get())) : -1;
         }},
    };
    const struct {
        const char* name;
        std::optional<Plant> planted; // under the name; where none, the user's own file of one name
        int error;
        const wchar_t* words;
    } cases[] = {
        {"another user's file anyone may write", Plant::OpenFile, kOthersFileError, L"the file is another user's"},
        {"a second name of the user's file", Plant::HardLink, kSecondNameError,
         L"the file has a second name (a hard link)"},
        {"a second name of the user's file anyone may read", Plant::HardLinkToReadable, kSecondNameError,
         L"the file has a second name (a hard link)"},
        {"the user's own file of one name", std::nullopt, 0, nullptr},
    };
    for (const auto& writer : writers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + " into " + c.name);
            TempFolder root;
            ::chmod(root.Path().c_str(), 0711);
            const PrivateFiles victim(root / "home");
            const fs::path shared = root / "shared";
            ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
            const fs::path path = shared / "night.SpO2";
            if (c.planted) {
                ASSERT_TRUE(PlantAsOtherUser(*c.planted, path, victim));
            } else {
                WriteFileBytes(path, "mine");
                ::chmod(path.c_str(), 0600);
            }
            const std::string before = ReadFileBytes(path);

            const FolderHandle folder = Below::OpenRoot(shared);
            errno = 0;
            const int fd = writer.open(folder, path);
            if (c.error == 0) {
                ASSERT_GE(fd, 0) << std::strerror(errno);
                EXPECT_EQ(::pwrite(fd, "MINE", 4, 0), 4);
                ::close(fd);
                EXPECT_NE(ReadFileBytes(path), before);
                continue;
            }
            EXPECT_EQ(fd, -1);
            if (fd >= 0) {
                ::close(fd);
            }
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(SystemErrorText(c.error), c.words);
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
        }
    }
}

// Paths below the program folder are walked from it, a link on the way followed only when it
// is the user's own; a path elsewhere is taken in the folder the user chose, whose own path
// may hold any link. A link in a file's place is refused everywhere.
TEST(FolderHandle, LocateWalksBelowTheProgramFolderOnly)
{
    TempProgramFolder program;
    TempFolder elsewhere;
    fs::create_directories(elsewhere / "real");
    fs::create_symlink(elsewhere / "real", elsewhere / "chosen");
    fs::create_directories(program / "Data");
    fs::create_symlink(elsewhere / "real", program / "Data/linked");
    WriteFileBytes(elsewhere / "notes.txt", "notes");
    fs::create_symlink(elsewhere / "notes.txt", program / "Data/notes.pdf");

    EXPECT_TRUE(AtomicFile::Replace(elsewhere / "chosen/report.pdf", "x"));
    EXPECT_EQ(ReadFileBytes(elsewhere / "real/report.pdf"), "x");
    EXPECT_TRUE(AtomicFile::Replace(program / "Data/linked/report.pdf", "y"));
    EXPECT_EQ(ReadFileBytes(elsewhere / "real/report.pdf"), "y");
    EXPECT_EQ(ReadWholeFile(program / "Data/linked/report.pdf").bytes, "y");
    std::error_code error;
    EXPECT_TRUE(MakeFolders(program / "Data/linked/2026-12-02", error)) << error.message();
    EXPECT_TRUE(fs::is_directory(elsewhere / "real/2026-12-02"));
    EXPECT_TRUE(MakeFolders(program / "Data/2026-12-02/1", error)) << error.message();
    struct stat st {};
    ASSERT_EQ(::stat((program / "Data/2026-12-02").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    errno = 0;
    EXPECT_FALSE(AtomicFile::Replace(program / "Data/notes.pdf", "z"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFileBytes(elsewhere / "notes.txt"), "notes");
    EXPECT_EQ(ReadWholeFile(program / "Data/notes.pdf").status, WholeFile::Status::Refused);

    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's link needs a test running as root";
    }
    ASSERT_TRUE(MakeFolderBothMayWrite(program / "Data", false));
    ASSERT_TRUE(OtherUser::Run([&] { return ::symlink((elsewhere / "real").c_str(), (program / "Data/theirs").c_str()) == 0; }));
    errno = 0;
    EXPECT_FALSE(AtomicFile::Replace(program / "Data/theirs/report.pdf", "z"));
    EXPECT_EQ(errno, kOthersLinkError);
    EXPECT_FALSE(MakeFolders(program / "Data/theirs/2026-12-03", error));
    EXPECT_EQ(error.value(), kOthersLinkError);
    EXPECT_EQ(ReadWholeFile(program / "Data/theirs/report.pdf").status, WholeFile::Status::Refused);
    EXPECT_EQ(ReadFileBytes(elsewhere / "real/report.pdf"), "y");
    EXPECT_FALSE(fs::exists(elsewhere / "real/2026-12-03"));
}

// A refusal names what was refused: the folder on the way where it was refused there (another
// user's Data link is no fault of a file in Data), the file where the file itself was.
TEST(FolderHandle, ARefusalNamesThePartOfTheWayRefused)
{
    TempProgramFolder program;
    TempFolder elsewhere;
    fs::create_directories(program / "Data");
    WriteFileBytes(program / "Data/notes.txt", "notes");
    fs::create_symlink(program / "Data/notes.txt", program / "Data/notes.pdf");
    const bool otherUser = OtherUser::Possible();
    if (otherUser) {
        ASSERT_TRUE(MakeFolderBothMayWrite(program / "Data", false));
        ASSERT_TRUE(OtherUser::Run(
            [&] { return ::symlink(elsewhere.Path().c_str(), (program / "Data/theirs").c_str()) == 0; }));
    }
    struct Case {
        fs::path path;
        bool making;
        fs::path refused; // empty: the place is had
        int error;
        bool needsOtherUser = false;
    };
    const Case cases[] = {
        {program / "Data/report.pdf", false, {}, 0},
        {program / "Data/theirs/report.pdf", false, program / "Data/theirs", kOthersLinkError, true},
        {program / "Data/theirs/2026-12-02/report.pdf", true, program / "Data/theirs", kOthersLinkError, true},
        {program / "Data/missing/sub/report.pdf", false, program / "Data/missing", ENOENT},
        {program / "Data/notes.txt/sub/report.pdf", true, program / "Data/notes.txt", ENOTDIR},
        {elsewhere / "missing/report.pdf", false, elsewhere / "missing", ENOENT},
    };
    for (const Case& c : cases) {
        if (c.needsOtherUser && !otherUser) {
            continue;
        }
        SCOPED_TRACE(c.path.string() + (c.making ? ", making folders" : ""));
        errno = 0;
        const Below::Place place = c.making ? Below::LocateMaking(c.path) : Below::Locate(c.path);
        const int error = errno;
        EXPECT_EQ(place.refused, c.refused);
        EXPECT_EQ(static_cast<bool>(place), c.refused.empty());
        if (!place) {
            EXPECT_EQ(error, c.error) << CodePage::WideToUtf8(SystemErrorText(error));
        }
    }

    // A whole-file replace names the folder refused on the way, else the file.
    fs::path refused;
    EXPECT_FALSE(AtomicFile::Replace(program / "Data/missing/report.pdf", "x", refused));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(refused, program / "Data/missing");
    EXPECT_FALSE(AtomicFile::Replace(program / "Data/notes.pdf", "x", refused));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(refused, program / "Data/notes.pdf");
    EXPECT_EQ(ReadFileBytes(program / "Data/notes.txt"), "notes");
}

} // namespace
