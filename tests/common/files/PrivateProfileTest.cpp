#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/files/PrivateProfile.h"

#include "tests/support/BytesRead.h"
#include "tests/support/ChildPages.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace PrivateProfile;

namespace {

constexpr const wchar_t* kFile = L"test.ini";

std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue = nullptr,
                  const wchar_t* file = kFile)
{
    wchar_t buffer[256];
    const uint32_t n = GetPrivateProfileString(section, key, defaultValue, buffer, 256, file);
    return std::wstring(buffer, n);
}

std::vector<std::wstring> SplitList(const wchar_t* buffer)
{
    std::vector<std::wstring> items;
    for (const wchar_t* p = buffer; *p; p += items.back().size() + 1) {
        items.emplace_back(p);
    }
    return items;
}

struct stat Stat(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

} // namespace

// A write, shown by the exact bytes it leaves.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // none: the file is missing
    std::function<bool()> write;
    std::string after;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class PrivateProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PrivateProfileWrite, LeavesExactlyTheseBytes)
{
    TempProgramFolder folder;
    if (GetParam().before) {
        WriteFileBytes(folder / "test.ini", *GetParam().before);
    }
    EXPECT_TRUE(GetParam().write());
    EXPECT_EQ(ReadFileBytes(folder / "test.ini"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateProfileWrite,
    ::testing::Values(
        WriteCase{"CreatesTheFile", std::nullopt,
                  [] { return WritePrivateProfileString(L"PAMA", L"LANGUAGE", L"English", kFile); },
                  "[PAMA]\r\nLANGUAGE=English\r\n"},
        WriteCase{"ReplacesAValueKeepingTheKeysSpelling", "[Pama]\r\n  Language = French  \r\nx=1\r\n",
                  [] { return WritePrivateProfileString(L"PAMA", L"LANGUAGE", L"German", kFile); },
                  "[Pama]\r\nLanguage=German\r\nx=1\r\n"},
        WriteCase{"AddsAKeyAtTheEndOfItsSection", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n",
                  [] { return WritePrivateProfileString(L"a", L"c", L"3", kFile); },
                  "[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=1\r\n"},
        WriteCase{"KeepsALastLineWithoutLineEnd", "[A]\r\na=1",
                  [] { return WritePrivateProfileString(L"B", L"b", L"2", kFile); },
                  "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        WriteCase{"KeepsCommentsAndLayout", "; installed\r\n[A]\r\n; why\r\na = 1\r\n\r\n",
                  [] { return WritePrivateProfileString(L"A", L"b", L"2", kFile); },
                  "; installed\r\n[A]\r\n; why\r\na = 1\r\nb=2\r\n\r\n"},
        WriteCase{"NullValueDeletesTheKey", "[A]\r\na=1\r\nb=2\r\n",
                  [] { return WritePrivateProfileString(L"A", L"A", nullptr, kFile); }, "[A]\r\nb=2\r\n"},
        WriteCase{"NullKeyDeletesTheSection", "[A]\r\na=1\r\n; A's\r\n[B]\r\nb=1\r\n",
                  [] { return WritePrivateProfileString(L"a", nullptr, nullptr, kFile); }, "[B]\r\nb=1\r\n"},
        WriteCase{"DeletingWhatIsMissingChangesNothing", "[A]\r\na=1\n",
                  [] { return WritePrivateProfileString(L"A", L"x", nullptr, kFile); }, "[A]\r\na=1\n"},
        WriteCase{"NullValueKeepsTheFileMissing", std::nullopt,
                  [] { return WritePrivateProfileString(L"A", L"x", nullptr, kFile); }, ""},
        WriteCase{"EmptyValue", "[A]\r\n", [] { return WritePrivateProfileString(L"A", L"k", L"", kFile); },
                  "[A]\r\nk=\r\n"},
        WriteCase{"Utf16FileStaysUtf16", "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\r\na=1\r\n"),
                  [] { return WritePrivateProfileString(L"A", L"a", L"\u4F60", kFile); },
                  "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\r\na=\u4F60\r\n")},
        // The lone last byte becomes the replacement character it reads as, so the lines
        // after it start on a whole unit; the rest of its line (here a lone surrogate)
        // stays as it was.
        WriteCase{"Utf16FileWithALoneLastByteStaysAligned",
                  "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\r\na=1") + std::string("\x00\xD8", 2) + "A",
                  [] { return WritePrivateProfileString(L"B", L"b", L"2", kFile) && Read(L"B", L"b") == L"2"; },
                  "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\r\na=1") + std::string("\x00\xD8\xFD\xFF", 4) +
                      CodePage::WideToUtf16Le(L"\r\n[B]\r\nb=2\r\n")},
        WriteCase{"Utf8FileStaysUtf8", "\xEF\xBB\xBF[A]\na=1\n",
                  [] { return WritePrivateProfileString(L"A", L"b", L"\u00E9", kFile); },
                  "\xEF\xBB\xBF[A]\na=1\nb=\xC3\xA9\r\n"},
        WriteCase{"AnsiFileStaysAnsi", "[A]\r\nname=Andr\xE9\r\n",
                  [] { return WritePrivateProfileString(L"A", L"b", L"\u00FC", kFile); },
                  "[A]\r\nname=Andr\xE9\r\nb=\xFC\r\n"},
        WriteCase{"SectionReplacedKeepingItsClosingBlankLines", "[A]\r\na=1\r\nb=2\r\n\r\n[B]\r\n",
                  [] { return WritePrivateProfileSection(L"A", L"x=9\0y\0", kFile); },
                  "[A]\r\nx=9\r\ny\r\n\r\n[B]\r\n"},
        // Each line ends as it ended, in its file's units; only new lines end in CR LF.
        WriteCase{"KeepsEachLinesEnd", "[A]\ra=1\nb=2\r\nc=3",
                  [] { return WritePrivateProfileString(L"A", L"d", L"4", kFile) && Read(L"A", L"a") == L"1"; },
                  "[A]\ra=1\nb=2\r\nc=3\r\nd=4\r\n"},
        WriteCase{"Utf16KeepsEachLinesEnd", "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\ra=1\nb=2\r\nc=3"),
                  [] { return WritePrivateProfileString(L"A", L"d", L"4", kFile) && Read(L"A", L"b") == L"2"; },
                  "\xFF\xFE" + CodePage::WideToUtf16Le(L"[A]\ra=1\nb=2\r\nc=3\r\nd=4\r\n")},
        // Names and values tens of thousands of blanks into their lines are found as near ones are.
        WriteCase{"FarNamesAndValues",
                  std::string(70000, ' ') + "[ Far ]\r\n" + std::string(70000, ' ') + "key" + std::string(70000, ' ') +
                      "=" + std::string(70000, ' ') + "old" + std::string(70000, ' ') + "\r\nz=1\r\n",
                  [] {
                      wchar_t keys[16];
                      return Read(L"far", L"KEY") == L"old" && Read(L"Far", L"z") == L"1" &&
                          GetPrivateProfileString(L"Far", nullptr, nullptr, keys, 16, kFile) == 6 &&
                          SplitList(keys) == std::vector<std::wstring>{L"key", L"z"} &&
                          WritePrivateProfileString(L"FAR", L"Key", L"new", kFile) && Read(L"Far", L"key") == L"new";
                  },
                  std::string(70000, ' ') + "[ Far ]\r\nkey=new\r\nz=1\r\n"},
        WriteCase{"SectionAppended", "[A]\r\n",
                  [] { return WritePrivateProfileSection(L"N", L"k=v\0", kFile); }, "[A]\r\n[N]\r\nk=v\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateProfile, ReadsIgnoreCaseTrimAndTakeOffQuotes)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "test.ini",
                   "; comment=1\r\n[Device Type]\r\n  Model A = \"  spaced  \" \r\nq='x'\r\nhalf=\"x\r\n"
                   "bare\r\n[Other]\r\nModel A=other\r\n");
    EXPECT_EQ(Read(L"device type", L"MODEL a"), L"  spaced  ");
    EXPECT_EQ(Read(L" Device Type\t", L" model A "), L"  spaced  ");
    EXPECT_EQ(Read(L"Device Type", L"q"), L"x");
    EXPECT_EQ(Read(L"Device Type", L"half"), L"\"x");
    EXPECT_EQ(Read(L"Device Type", L"bare", L"d"), L"");
    EXPECT_EQ(Read(L"Device Type", L"missing", L"def  "), L"def");
    EXPECT_EQ(Read(L"Missing", L"Model A"), L"");
    EXPECT_EQ(Read(L"Device Type", L"missing", L"x", L"nowhere.ini"), L"x");
    EXPECT_EQ(Read(L"Device Type", L"; comment"), L"");
}

// Lines are found eight bytes at a time: a line end or a byte past ASCII at any place within
// those eight, and a last line without an end, still split and decode as they did one by one.
TEST(PrivateProfile, LineEndsAndWideBytesAtEveryPlaceInAWord)
{
    const std::pair<const char*, const char*> ends[] = {{"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const auto& [endName, end] : ends) {
        for (size_t length = 0; length <= 19; ++length) {
            for (const bool wide : {false, true}) {
                SCOPED_TRACE(std::string(endName) + ", value of " + std::to_string(length) + (wide ? ", with an e-acute" : ""));
                std::string value(length, 'v');
                std::wstring expected(length, L'v');
                if (wide && length > 0) {
                    value.replace(length / 2, 1, "\xC3\xA9");
                    expected[length / 2] = L'\u00E9';
                }
                TempProgramFolder folder;
                WriteFileBytes(folder / "test.ini", std::string("\xEF\xBB\xBF[S]") + end + "a=" + value + end + "b=" + value +
                                                         end + end + "c=" + value);
                for (const wchar_t* key : {L"a", L"b", L"c"}) {
                    std::wstring read;
                    GetPrivateProfileValue(L"S", key, L"none", read, kFile);
                    EXPECT_EQ(read, expected) << "key " << CodePage::WideToUtf8(key);
                }
            }
        }
    }
}

TEST(PrivateProfile, ListsAndShortBuffers)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "test.ini", "[A]\r\nk1=v1\r\nk2 = v2\r\n[b]\r\n[a]\r\nk3=v3\r\n");

    wchar_t buffer[64];
    GetPrivateProfileSectionNames(buffer, 64, kFile);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::wstring>{L"A", L"b"}));
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, 64, kFile), 4u);

    EXPECT_EQ(GetPrivateProfileString(L"A", nullptr, nullptr, buffer, 64, kFile), 6u);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::wstring>{L"k1", L"k2"}));

    EXPECT_EQ(GetPrivateProfileSection(L"a", buffer, 64, kFile), 12u);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::wstring>{L"k1=v1", L"k2=v2"}));

    // A value is cut to size - 1, a list to size - 2 with two closing zeros.
    EXPECT_EQ(GetPrivateProfileString(L"A", L"k1", nullptr, buffer, 2, kFile), 1u);
    EXPECT_EQ(std::wstring(buffer), L"v");
    EXPECT_EQ(GetPrivateProfileSection(L"A", buffer, 5, kFile), 3u);
    EXPECT_EQ(std::wstring(buffer, 5), std::wstring(L"k1=\0\0", 5));

    EXPECT_EQ(GetPrivateProfileSection(L"missing", buffer, 64, kFile), 0u);
    EXPECT_EQ(buffer[0], L'\0');
}

TEST(PrivateProfile, ListsNeverEndEarly)
{
    TempProgramFolder folder;
    constexpr char kBytes[] = "[A]\r\n[]\r\nk=1\r\n[\0x]\r\n[C\0D]\r\n[B]\r\nj\0i=2\r\n";
    WriteFileBytes(folder / "test.ini", std::string(kBytes, sizeof kBytes - 1));

    // An empty item would end the list: names that are empty, or start with a zero, are
    // left out; a name holding a zero is cut there.
    wchar_t buffer[64];
    GetPrivateProfileSectionNames(buffer, 64, kFile);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::wstring>{L"A", L"C", L"B"}));
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, 64, kFile), 6u);
    EXPECT_EQ(Read(L"", L"k"), L"1");
    GetPrivateProfileSection(L"B", buffer, 64, kFile);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::wstring>{L"j"}));
}

TEST(PrivateProfile, Integers)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "test.ini", "[REPORT]\r\nPNG=1\r\nneg=-5\r\nmix= 12ab\r\ntext=abc\r\nempty=\r\n");
    EXPECT_EQ(GetPrivateProfileInt(L"report", L"png", 0, kFile), 1u);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(L"REPORT", L"neg", 0, kFile)), -5);
    EXPECT_EQ(GetPrivateProfileInt(L"REPORT", L"mix", 0, kFile), 12u);
    EXPECT_EQ(GetPrivateProfileInt(L"REPORT", L"text", 7, kFile), 0u);
    EXPECT_EQ(GetPrivateProfileInt(L"REPORT", L"empty", 7, kFile), 7u);
    EXPECT_EQ(GetPrivateProfileInt(L"REPORT", L"missing", 7, kFile), 7u);
}

TEST(PrivateProfile, AnsiFilesFollowTheConfiguredCodePage)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "test.ini", "[DeviceType]\r\nX=\xC4\xE3\xBA\xC3\r\n");
    CodePage::SetAnsiCodePage("GBK");
    EXPECT_EQ(Read(L"DeviceType", L"X"), L"\u4F60\u597D");
    EXPECT_TRUE(WritePrivateProfileString(L"DeviceType", L"Y", L"\u597D", kFile));
    CodePage::SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(ReadFileBytes(folder / "test.ini"), "[DeviceType]\r\nX=\xC4\xE3\xBA\xC3\r\nY=\xBA\xC3\r\n");
    EXPECT_EQ(Read(L"DeviceType", L"X"), L"\u00C4\u00E3\u00BA\u00C3");
}

TEST(PrivateProfile, WritesReplaceTheFileAndKeepItsMode)
{
    TempProgramFolder folder;
    const auto file = folder / "test.ini";
    ASSERT_TRUE(WritePrivateProfileString(L"A", L"a", L"1", kFile));
    EXPECT_EQ(Stat(file).st_mode & 0777, 0600u); // a new file is its owner's alone
    ::chmod(file.c_str(), 0640);
    const ino_t first = Stat(file).st_ino;

    // Writing the same value changes nothing on disk.
    ASSERT_TRUE(WritePrivateProfileString(L"A", L"a", L"1", kFile));
    EXPECT_EQ(Stat(file).st_ino, first);

    ASSERT_TRUE(WritePrivateProfileString(L"A", L"a", L"2", kFile));
    EXPECT_NE(Stat(file).st_ino, first);
    EXPECT_EQ(Stat(file).st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFileBytes(file), "[A]\r\na=2\r\n");
}

TEST(PrivateProfile, WindowsPathsResolveIgnoringCase)
{
    TempFolder root;
    std::filesystem::create_directories(root / "SpO2");
    Paths::SetProgramFolder(root / "SpO2");
    WriteFileBytes(root / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    EXPECT_EQ(GetPrivateProfileInt(L"REPORT", L"PNG", 0, L"..\\common\\SETTINGS.INI"), 1u);
    EXPECT_TRUE(WritePrivateProfileString(L"REPORT", L"PNG", L"0", L"..\\common\\settings.ini"));
    EXPECT_EQ(ReadFileBytes(root / "Common/Settings.ini"), "[REPORT]\r\nPNG=0\r\n");
    Paths::SetProgramFolder({});
}

TEST(PrivateProfile, NullNamesAndUnreadableFiles)
{
    TempProgramFolder folder;
    EXPECT_FALSE(WritePrivateProfileString(nullptr, L"k", L"v", kFile));
    EXPECT_FALSE(WritePrivateProfileString(L"A", L"k", L"v", nullptr));
    EXPECT_EQ(Read(L"A", L"k", L"d", nullptr), L"d");
    // A path that cannot be read as a file is never written over.
    std::filesystem::create_directories(folder / "test.ini");
    EXPECT_FALSE(WritePrivateProfileString(L"A", L"k", L"v", kFile));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "test.ini"));
}

namespace {

} // namespace

// Settings are read a value at a time: a file that stays as it was is read and parsed once,
// not once for every value.
TEST(PrivateProfile, AnUnchangedFileIsReadOnce)
{
    const std::filesystem::path file = SourceFolder() / "res/drevik/english.ini";
    const std::wstring name = Paths::ToWide(file);
    EXPECT_EQ(Read(L"english", L"time", nullptr, name.c_str()), L"Time");
    const long long before = BytesReadSoFar();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Read(L"english", L"nodata", nullptr, name.c_str()), L"No data found.");
    }
    EXPECT_LT(BytesReadSoFar() - before, static_cast<long long>(std::filesystem::file_size(file)));
}

// Whatever changes the file, the next read finds the change: another file renamed into its
// place, a change in place of the same size, a change of size, its removal, the engine's own
// write, another program's write within the same tick of the file system's clock.
TEST(PrivateProfile, AChangedFileIsReadAgain)
{
    TempProgramFolder folder;
    struct Change {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        const wchar_t* value; // what [A] a reads afterwards
    };
    const std::vector<Change> changes = {
        {"RenamedOver",
         [](const std::filesystem::path& p) {
             WriteFileBytes(p.string() + ".new", "[A]\r\na=2\r\n");
             std::filesystem::rename(p.string() + ".new", p);
         },
         L"2"},
        {"SameSizeInPlace", [](const std::filesystem::path& p) { WriteFileBytes(p, "[A]\r\na=3\r\n"); }, L"3"},
        {"Grown", [](const std::filesystem::path& p) { WriteFileBytes(p, "[A]\r\na=four\r\n"); }, L"four"},
        {"Removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, L"gone"},
        {"OwnWrite",
         [](const std::filesystem::path& p) {
             ASSERT_TRUE(WritePrivateProfileString(L"A", L"a", L"5", Paths::ToWide(p).c_str()));
         },
         L"5"},
        {"OwnWriteThenSameSizeInPlace",
         [](const std::filesystem::path& p) {
             ASSERT_TRUE(WritePrivateProfileString(L"A", L"a", L"6", Paths::ToWide(p).c_str()));
             EXPECT_EQ(Read(L"A", L"a", L"gone", Paths::ToWide(p).c_str()), L"6");
             WriteFileBytes(p, "[A]\r\na=7\r\n");
         },
         L"7"},
    };
    // Files that have not changed for a while, as settings usually are, and files just made.
    for (const bool settled : {true, false}) {
        for (const Change& change : changes) {
            WriteFileBytes(folder / (std::string(change.name) + ".ini"), "[A]\r\na=1\r\n");
        }
        if (settled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        }
        for (const Change& change : changes) {
            const std::filesystem::path path = folder / (std::string(change.name) + ".ini");
            const std::wstring name = Paths::ToWide(path);
            EXPECT_EQ(Read(L"A", L"a", L"gone", name.c_str()), L"1") << change.name;
            change.change(path);
            EXPECT_EQ(Read(L"A", L"a", L"gone", name.c_str()), change.value) << change.name << (settled ? " settled" : "");
        }
    }
}

namespace {

// A settings file of 3.6 MB: sections of twenty keys each, then the one read.
std::string LargeSettings(const std::string& value)
{
    std::string text;
    for (int section = 0; text.size() < 3600 * 1024; ++section) {
        text += "[Other" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 20; ++key) {
            text += "Key" + std::to_string(key) + "=some value of an ordinary length\r\n";
        }
    }
    return text + "[PAMA]\r\nCSVPATH=" + value + "\r\n";
}

long Pages(size_t bytes)
{
    return static_cast<long>(bytes) / sysconf(_SC_PAGESIZE);
}

} // namespace

// Memory new to a process costs a page fault for every page written, which on a busy machine
// costs more than the parse. A large file read at a start is held in less than twice its size:
// not in a decoded copy of every line besides, and in small line records (a child process
// faults in every page it writes, whatever this one freed before; here in 4 KB pages, as on a
// machine without huge pages).
TEST(PrivateProfile, ALargeFileReadAtAStartTakesUnderTwiceItsSize)
{
    TempProgramFolder folder;
    const std::string bytes = LargeSettings("/home/user/ecg");
    WriteFileBytes(folder / "test.ini", bytes);
    const long pages = PagesFaultedInAChild([] { return Read(L"PAMA", L"CSVPATH") == L"/home/user/ecg"; }, HugePages::Off);
    ASSERT_GE(pages, 0) << "the value was not read";
    EXPECT_LT(pages, 2 * Pages(bytes.size()));
}

// Where the machine gives huge pages, a large file's memory is asked for in them: a start then
// waits for a few faults of 2 MB, not for one per 4 KB.
TEST(PrivateProfile, ALargeFileReadAtAStartIsHeldInHugePages)
{
    if (!HugePagesGiven()) {
        GTEST_SKIP() << "this machine gives no huge pages";
    }
    TempProgramFolder folder;
    const std::string bytes = LargeSettings("/home/user/ecg");
    WriteFileBytes(folder / "test.ini", bytes);
    const long pages = PagesFaultedInAChild([] { return Read(L"PAMA", L"CSVPATH") == L"/home/user/ecg"; }, HugePages::On);
    ASSERT_GE(pages, 0) << "the value was not read";
    EXPECT_LE(pages, Pages(bytes.size()) / 4);
}

// A file read again after it changed is parsed in the memory of the last one: its reads do not
// wait for pages the system took back and hands out again, whatever the C library gave back
// meanwhile (as it does by itself once enough is freed at the top of its heap).
TEST(PrivateProfile, ALargeFileReadAgainTakesNoNewMemory)
{
    TempProgramFolder folder;
    const auto file = folder / "test.ini";
    WriteFileBytes(file, LargeSettings("/first"));
    ASSERT_EQ(Read(L"PAMA", L"CSVPATH"), L"/first");
    long pages = 0;
    for (const char* value : {"/again", "/third"}) {
        // Changed in place, as another program changes a value of the same length.
        WriteFileBytes(file, LargeSettings(value));
        ::malloc_trim(0);
        const long written = PagesWrittenBy([&] { return Read(L"PAMA", L"CSVPATH") == std::wstring(value, value + 6); });
        ASSERT_GE(written, 0) << "the value was not read";
        pages += written;
    }
    EXPECT_LE(pages, Pages(LargeSettings("/first").size()) / 20);
}
