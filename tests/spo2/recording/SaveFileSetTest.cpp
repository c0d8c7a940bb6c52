// Saving a recording's files together: all are placed or none, an existing name is refused
// without being touched, a full disk or a folder without write rights leaves nothing
// behind, and a recording counts only when it reads back with the bytes given.
#include "spo2/recording/SaveFileSet.h"

#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Recording(int count, std::string& samples)
{
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    samples.clear();
    for (int i = 0; i < count; ++i) {
        const SpO2Sample4 s{static_cast<int16_t>(150 + i % 9), static_cast<uint8_t>(90 + i % 8), static_cast<uint8_t>(60 + i % 30)};
        samples.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    return RecordingHeader(user, device, SpO2DateTime(2024, 3, 5, 9, 7, 2), count) + samples;
}

TEST(SaveFileSetTest, EveryFileIsPlacedWithItsBytesAndNoTemporaryFileStays)
{
    TempFolder folder;
    SaveFileSet files;
    files.Add(folder / "a.SpO2", std::vector<std::string_view>{"head", "tail"});
    files.Add(folder / "a.txt", std::string("text\r\n"));
    files.Add(folder / "a.csv", std::string());
    ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Refuse));
    EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), "headtail");
    EXPECT_EQ(ReadFileBytes(folder / "a.txt"), "text\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "a.csv"), "");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"a.SpO2", "a.csv", "a.txt"}));
    // Health data: the owner's alone.
    for (const char* name : {"a.SpO2", "a.txt", "a.csv"}) {
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
}

struct ExistingCase {
    const char* name;
    SaveFileSet::Existing existing;
    bool committed;
    std::string oldAfter;
};

// Test names print the case name, not the bytes.
void PrintTo(const ExistingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExistingFileTest : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFileTest, AnExistingNameIsReplacedOrLeftAlone)
{
    const ExistingCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder / "a.txt", "old");
    SaveFileSet files;
    files.Add(folder / "a.SpO2", std::string("new recording"));
    files.Add(folder / "a.txt", std::string("new"));
    EXPECT_TRUE(files.AnyExists());
    EXPECT_EQ(files.Commit(c.existing), c.committed);
    files.Keep();
    EXPECT_EQ(ReadFileBytes(folder / "a.txt"), c.oldAfter);
    // A refused set takes back what it had already put in place.
    EXPECT_EQ(fs::exists(folder / "a.SpO2"), c.committed);
    EXPECT_EQ(Names(folder.Path()).size(), c.committed ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingFileTest,
                         ::testing::Values(ExistingCase{"Replace", SaveFileSet::Existing::Replace, true, "new"},
                                           ExistingCase{"Refuse", SaveFileSet::Existing::Refuse, false, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that replaces older files and fails part-way, or whose recording then does not
// read back, puts every older file back as it was and leaves no new or temporary file.
struct PartWayCase {
    const char* name;
    enum { FolderAtSecondName, FullDiskAtSecondFile, DoesNotReadBack } failure;
};

void PrintTo(const PartWayCase& c, std::ostream* out)
{
    *out << c.name;
}

class PartWayFailureTest : public ::testing::TestWithParam<PartWayCase> {};

TEST_P(PartWayFailureTest, TheOlderFilesComeBack)
{
    const PartWayCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder / "a.SpO2", "older recording");
    WriteFileBytes(folder / "a.csv", "older csv");
    if (c.failure == PartWayCase::FolderAtSecondName) {
        fs::create_directory(folder / "a.txt");
    } else {
        WriteFileBytes(folder / "a.txt", "older text");
    }
    const std::vector<std::string> before = Names(folder.Path());

    SaveFileSet files;
    files.Add(folder / "a.SpO2", std::string(1000, 'r'));
    files.Add(folder / "a.txt", std::string(64 * 1024, 't'));
    files.Add(folder / "a.csv", std::string("new csv"));
    files.Add(folder / "a_60.csv", std::string("new minute csv"));
    if (c.failure == PartWayCase::FullDiskAtSecondFile) {
        FullDisk disk(16 * 1024);
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
    } else if (c.failure == PartWayCase::FolderAtSecondName) {
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_NE(files.FailedFile().find(L"a.txt"), std::wstring::npos);
    } else {
        ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), std::string(1000, 'r'));
        files.Undo();
    }
    EXPECT_EQ(Names(folder.Path()), before);
    EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), "older recording");
    EXPECT_EQ(ReadFileBytes(folder / "a.csv"), "older csv");
    if (c.failure == PartWayCase::FolderAtSecondName) {
        EXPECT_TRUE(fs::is_directory(folder / "a.txt"));
    } else {
        EXPECT_EQ(ReadFileBytes(folder / "a.txt"), "older text");
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, PartWayFailureTest,
                         ::testing::Values(PartWayCase{"FolderAtSecondName", PartWayCase::FolderAtSecondName},
                                           PartWayCase{"FullDiskAtSecondFile", PartWayCase::FullDiskAtSecondFile},
                                           PartWayCase{"DoesNotReadBack", PartWayCase::DoesNotReadBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFileSetTest, AFullDiskFailsTheWholeSetAndLeavesNothing)
{
    TempFolder folder;
    WriteFileBytes(folder / "keep.SpO2", "an earlier recording");
    SaveFileSet files;
    files.Add(folder / "small.txt", std::string(100, 't'));
    files.Add(folder / "big.SpO2", std::string(64 * 1024, 'r'));
    bool committed = true;
    {
        FullDisk disk(16 * 1024);
        committed = files.Commit(SaveFileSet::Existing::Replace);
    }
    EXPECT_FALSE(committed);
    EXPECT_NE(files.FailedFile().find(L"big.SpO2"), std::wstring::npos);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"keep.SpO2"});
    EXPECT_EQ(ReadFileBytes(folder / "keep.SpO2"), "an earlier recording");
}

// A file made while it is written: its pieces land in order; a writer that fails, or a disk
// that fills half-way through its pieces, fails the whole set and leaves nothing.
TEST(SaveFileSetTest, AFileMadeWhileWrittenIsPlacedWholeOrNotAtAll)
{
    TempFolder folder;
    const auto pieces = [](int count, char letter) {
        return [count, letter](const SaveFileSet::PieceSink& sink) {
            for (int i = 0; i < count; ++i) {
                if (!sink(std::string(16 * 1024, static_cast<char>(letter + i % 3)))) {
                    return false;
                }
            }
            return true;
        };
    };
    {
        SaveFileSet files;
        files.Add(folder / "a.csv", pieces(5, 'a'));
        files.Add(folder / "a.txt", std::string("text"));
        ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Refuse));
        std::string expected;
        for (int i = 0; i < 5; ++i) {
            expected += std::string(16 * 1024, static_cast<char>('a' + i % 3));
        }
        EXPECT_EQ(ReadFileBytes(folder / "a.csv"), expected);
    }
    {
        SaveFileSet files;
        files.Add(folder / "b.txt", std::string("text"));
        files.Add(folder / "b.csv", [](const SaveFileSet::PieceSink& sink) {
            sink("half");
            return false;
        });
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_NE(files.FailedFile().find(L"b.csv"), std::wstring::npos);
    }
    {
        SaveFileSet files;
        files.Add(folder / "c.csv", pieces(8, 'c'));
        bool committed = true;
        {
            FullDisk disk(64 * 1024);
            committed = files.Commit(SaveFileSet::Existing::Replace);
        }
        EXPECT_FALSE(committed);
    }
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"a.csv", "a.txt"}));
}

TEST(SaveFileSetTest, AFolderWithoutWriteRightsFailsAndIsLeftAsItWas)
{
    TempFolder folder;
    fs::create_directory(folder / "Data");
    WriteFileBytes(folder / "Data" / "x.txt", "x");
    fs::permissions(folder / "Data", fs::perms::owner_read | fs::perms::owner_exec);
    SaveFileSet files;
    files.Add(folder / "Data" / "a.SpO2", std::string("r"));
    bool committed = true;
    {
        OrdinaryFileRights rights;
        committed = files.Commit(SaveFileSet::Existing::Replace);
    }
    fs::permissions(folder / "Data", fs::perms::owner_all);
    EXPECT_FALSE(committed);
    EXPECT_EQ(Names(folder / "Data"), std::vector<std::string>{"x.txt"});
}

TEST(SaveFileSetTest, ARecordingReadsBackOnlyWithTheSamplesGiven)
{
    TempFolder folder;
    std::string samples;
    WriteFileBytes(folder / "a.SpO2", Recording(300, samples));
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    const SpO2DateTime start(2024, 3, 5, 9, 7, 2);
    EXPECT_TRUE(RecordingReadsBack(folder / "a.SpO2", user, device, start, 300, samples));

    std::string other = samples;
    other[17] ^= 1;
    EXPECT_FALSE(RecordingReadsBack(folder / "a.SpO2", user, device, start, 300, other)) << "a changed sample";
    EXPECT_FALSE(RecordingReadsBack(folder / "a.SpO2", user, device, SpO2DateTime(2024, 3, 5, 9, 7, 3), 300, samples));
    SpO2UserInfo someoneElse;
    EXPECT_FALSE(RecordingReadsBack(folder / "a.SpO2", someoneElse, device, start, 300, samples));

    std::string whole = ReadFileBytes(folder / "a.SpO2");
    WriteFileBytes(folder / "cut.SpO2", whole.substr(0, whole.size() - 2));
    EXPECT_FALSE(RecordingReadsBack(folder / "cut.SpO2", user, device, start, 300, samples)) << "a file cut short";
    EXPECT_FALSE(RecordingReadsBack(folder / "missing.SpO2", user, device, start, 300, samples));
}

} // namespace
