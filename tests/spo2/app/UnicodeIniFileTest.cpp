#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "tests/support/FileRights.h"
#include "tests/support/RunProgram.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Utf16File(std::wstring_view text)
{
    return "\xFF\xFE" + CodePage::WideToUtf16Le(text);
}

mode_t FileMode(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

ino_t FileInode(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The exit tests run their scenario in a helper program of its own, where the
// process-wide stores are created and destroyed by exit(), as at the end of a real run.
void RunInChildProcess(const std::filesystem::path& programFolder, const std::string& scenario)
{
    const ProgramResult result = RunProgram(INI_EXIT_CHILD, {programFolder.string(), scenario});
    ASSERT_EQ(result.exitCode, 0) << scenario << "\n" << result.output;
}

class UnicodeIniFileTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return m_folder / "SpO2.ini"; }
    TempProgramFolder m_folder;
};

} // namespace

TEST_F(UnicodeIniFileTest, FirstStartCreatesTheFileAndSavesTheStartUpSettings)
{
    CUnicodeIniFile ini(L"SpO2.ini");
    // A missing file is created at once, holding only the byte-order mark, for its owner only.
    EXPECT_EQ(ReadFileBytes(File()), "\xFF\xFE");
    EXPECT_EQ(FileMode(File()), 0600u);
    EXPECT_FALSE(ini.IsDirty());

    EXPECT_TRUE(ini.AddSection(IniName::General));
    EXPECT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"English.lng", true));
    EXPECT_TRUE(ini.AddSection(IniName::PasswordSection));
    EXPECT_TRUE(ini.SetValue(IniName::PasswordSection, IniName::ShowPassword, L"0", true));
    EXPECT_TRUE(ini.Save());
    EXPECT_FALSE(ini.IsDirty());

    // The mark FF FE, then six lines in UTF-16LE.
    EXPECT_EQ(ReadFileBytes(File()),
              Utf16File(L"[General]\r\nLanguage=English.lng\r\n\r\n[Password]\r\nShowPassword=0\r\n\r\n"));
    EXPECT_EQ(FileMode(File()), 0600u);
}

// What a file reads as, shown by writing it back.
struct RoundTripCase {
    const char* name;
    std::wstring file;
    std::wstring written;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class UnicodeIniRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UnicodeIniRoundTrip, ReadsAndWritesBack)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "SpO2.ini", Utf16File(GetParam().file));
    CUnicodeIniFile ini(L"SpO2.ini");
    ASSERT_TRUE(ini.Parse());
    ASSERT_TRUE(ini.WriteFile(L"out.ini"));
    EXPECT_EQ(ReadFileBytes(folder / "out.ini"), Utf16File(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeIniRoundTrip,
    ::testing::Values(
        RoundTripCase{"LaterKeyWinsAndKeysSort", L"[A]\r\nb = 1 \r\na=2\r\nb=3\r\n", L"[A]\r\na=2\r\nb=3\r\n\r\n"},
        RoundTripCase{"HeaderAndEntryShapes", L"[ X ] tail\r\n[X\r\n=5\r\nk==5\r\nno equals\r\n",
                      L"[X]\r\nk==5\r\n\r\n"},
        RoundTripCase{"SemicolonIsNoComment", L"[A]\r\n;c = 1\r\n", L"[A]\r\n;c=1\r\n\r\n"},
        RoundTripCase{"LastLineWithoutLineEndIsKept", L"[A]\r\nk=1", L"[A]\r\nk=1\r\n\r\n"},
        RoundTripCase{"LastLineEndingInCrIsKept", L"[A]\r\nk=1\r", L"[A]\r\nk=1\r\n\r\n"},
        RoundTripCase{"AllLineEnds", L"[A]\na=1\rb=2\r\n\n\rc=3", L"[A]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        RoundTripCase{"EntriesBeforeAnyHeader", L"a=1\r\n[B]\r\nb=2\r\n", L"a=1\r\n\r\n[B]\r\nb=2\r\n\r\n"},
        RoundTripCase{"EmptyHeaderKeepsItsPlace", L"[A]\r\na=1\r\n[ ]\r\nb=2\r\n",
                      L"[A]\r\na=1\r\n\r\n[]\r\nb=2\r\n\r\n"},
        // Without its header an empty first section would vanish, and the look-ups of its
        // name would find the later one.
        RoundTripCase{"EmptyUnnamedFirstSectionKeepsItsHeader", L"[ ]\r\n[A]\r\na=1\r\n[]\r\nb=2\r\n",
                      L"[]\r\n\r\n[A]\r\na=1\r\n\r\n[]\r\nb=2\r\n\r\n"},
        RoundTripCase{"DuplicateSectionsBothKept", L"[General]\r\na=1\r\n[General]\r\na=2\r\n",
                      L"[General]\r\na=1\r\n\r\n[General]\r\na=2\r\n\r\n"},
        RoundTripCase{"KeysInCodeUnitOrder", L"[D]\r\nMin PI=1\r\nMax Pulse=2\r\nMax PI=3\r\nalpha=4\r\nZeta=5\r\n",
                      L"[D]\r\nMax PI=3\r\nMax Pulse=2\r\nMin PI=1\r\nZeta=5\r\nalpha=4\r\n\r\n"},
        RoundTripCase{"SurrogatePairsSortBeforeHighCharacters", L"[S]\r\n\uFF01=1\r\n\U0001F600=2\r\n",
                      L"[S]\r\n\U0001F600=2\r\n\uFF01=1\r\n\r\n"},
        RoundTripCase{"AnyWhiteSpaceIsTrimmed", L"\t[ A\u3000]\r\n \u00A0k\t=\tv \u2003\r\n", L"[A]\r\nk=v\r\n\r\n"},
        // U+FFFF is a character like any other: nothing after it is lost.
        RoundTripCase{"NonCharacterFfffIsKept", L"[A]\r\na=1\r\n\uFFFFb=2\r\nc=x\uFFFF\r\n",
                      L"[A]\r\na=1\r\nc=x\uFFFF\r\n\uFFFFb=2\r\n\r\n"},
        RoundTripCase{"EmptyFile", L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnicodeIniFileTest, DuplicateSectionLookUpsSeeOnlyTheFirst)
{
    WriteFileBytes(File(), Utf16File(L"[General]\r\na=1\r\n[General]\r\nb=2\r\n"));
    CUnicodeIniFile ini(L"SpO2.ini");
    std::wstring value = L"stale";
    EXPECT_TRUE(ini.GetValue(L"General", L"a", value));
    EXPECT_EQ(value, L"1");
    EXPECT_FALSE(ini.GetValue(L"General", L"b", value));
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(ini.AddSection(L"General"));
    EXPECT_FALSE(ini.IsDirty());
}

// Files saved by an editor: UTF-8 is read; anything the store cannot read is left alone.
struct EncodingCase {
    const char* name;
    std::string bytes;
    bool readable;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class UnicodeIniEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(UnicodeIniEncoding, ReadsWhatItUnderstandsAndNeverOverwritesTheRest)
{
    TempProgramFolder folder;
    const std::string original = GetParam().bytes;
    WriteFileBytes(folder / "SpO2.ini", original);
    {
        CUnicodeIniFile ini(L"SpO2.ini");
        std::wstring value;
        EXPECT_EQ(ini.GetValue(L"A", L"k", value), GetParam().readable);
        if (GetParam().readable) {
            EXPECT_EQ(value, L"\u00FC\u4F60");
        }
        ini.AddSection(L"General");
        ini.SetValue(L"General", L"Language", L"English.lng", true);
        EXPECT_EQ(ini.Save(), GetParam().readable);
        EXPECT_NE(ini.IsDirty(), GetParam().readable);
    } // the destructor's save must not write either
    const std::string after = ReadFileBytes(folder / "SpO2.ini");
    if (GetParam().readable) {
        EXPECT_EQ(after, Utf16File(L"[A]\r\nk=\u00FC\u4F60\r\n\r\n[General]\r\nLanguage=English.lng\r\n\r\n"));
    } else {
        EXPECT_EQ(after, original);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeIniEncoding,
    ::testing::Values(
        EncodingCase{"Utf16LeWithMark", Utf16File(L"[A]\r\nk=\u00FC\u4F60\r\n"), true},
        EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF[A]\r\nk=\xC3\xBC\xE4\xBD\xA0\r\n", true},
        EncodingCase{"Utf8WithoutMark", "[A]\nk=\xC3\xBC\xE4\xBD\xA0", true},
        EncodingCase{"AnsiText", "[A]\r\nk=\xFC\r\n", false},
        EncodingCase{"Utf16BigEndian", std::string("\xFE\xFF\0[\0A\0]", 8), false},
        EncodingCase{"Utf16LeWithoutMark", CodePage::WideToUtf16Le(L"[A]\r\nk=1\r\n"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnicodeIniFileTest, ValuesAndTheDirtyFlag)
{
    WriteFileBytes(File(), Utf16File(L"[Scan]\r\nCOM=3\r\n"));
    CUnicodeIniFile ini(L"SpO2.ini");
    std::wstring value;

    // Writes never create a section.
    EXPECT_FALSE(ini.SetValue(L"Missing", L"k", L"v", true));
    EXPECT_FALSE(ini.SetValue(L"Missing", L"k", L"v", false));
    EXPECT_FALSE(ini.IsDirty());

    // Without the create flag only an existing key is replaced, and even the same value
    // marks the store.
    EXPECT_FALSE(ini.SetValue(L"Scan", L"Wired", L"true", false));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.SetValue(L"Scan", L"COM", L"3", false));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.Save());

    // With it, a key is added, and only a real change marks the store.
    EXPECT_TRUE(ini.SetValue(L"Scan", L"COM", L"3", true));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.SetOrAddValue(L"Scan", L"Empty", L""));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.GetValue(L"Scan", L"Empty", value));
    EXPECT_TRUE(ini.SetValue(L"Scan", L"Wired", L"true", true));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.GetValue(L"Scan", L"Wired", value));
    EXPECT_EQ(value, L"true");

    // Look-ups are exact: no case folding, no trimming.
    EXPECT_FALSE(ini.GetValue(L"scan", L"Wired", value));
    EXPECT_FALSE(ini.GetValue(L"Scan", L"Wired ", value));
}

TEST_F(UnicodeIniFileTest, ACleanStoreWritesNothing)
{
    WriteFileBytes(File(), Utf16File(L"[B]\r\nz=1\r\na=2\r\n"));
    {
        CUnicodeIniFile ini(L"SpO2.ini");
        std::wstring value;
        ini.GetValue(L"B", L"z", value);
        EXPECT_FALSE(ini.Save());
    }
    EXPECT_EQ(ReadFileBytes(File()), Utf16File(L"[B]\r\nz=1\r\na=2\r\n"));
}

TEST_F(UnicodeIniFileTest, SavingReplacesTheFileInOneStepAndKeepsItsMode)
{
    WriteFileBytes(File(), Utf16File(L"[A]\r\nk=1\r\n"));
    ::chmod(File().c_str(), 0640);
    const ino_t before = FileInode(File());
    CUnicodeIniFile ini(L"SpO2.ini");
    ini.SetValue(L"A", L"k", L"2", false);
    ASSERT_TRUE(ini.Save());
    // A new file took the old one's place: the old contents were never truncated.
    EXPECT_NE(FileInode(File()), before);
    EXPECT_EQ(FileMode(File()), 0640u);
    EXPECT_EQ(ReadFileBytes(File()), Utf16File(L"[A]\r\nk=2\r\n\r\n"));
    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(UnicodeIniFileTest, AFailedSaveKeepsTheChangesForTheNextTry)
{
    std::filesystem::create_directories(m_folder / "gone");
    WriteFileBytes(m_folder / "gone/SpO2.ini", Utf16File(L"[A]\r\n"));
    CUnicodeIniFile ini(L"gone\\SpO2.ini");
    ASSERT_TRUE(ini.SetValue(L"A", L"k", L"1", true));
    std::filesystem::remove_all(m_folder / "gone");
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(ini.IsDirty());
    std::filesystem::create_directories(m_folder / "gone");
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFileBytes(m_folder / "gone/SpO2.ini"), Utf16File(L"[A]\r\nk=1\r\n\r\n"));
}

TEST(UnicodeIniFileLines, ReadLineTakesEachLineEndOnce)
{
    std::wstring_view unread = L"a\r\nb\rc\n\r\nd";
    std::wstring line;
    std::vector<std::wstring> lines;
    while (CUnicodeIniFile::ReadLine(unread, line)) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"b", L"c", L"", L"d"}));
    EXPECT_EQ(CUnicodeIniFile::Trim(L" \t x y \r\n"), L"x y");
}

TEST(UnicodeIniFileExit, AChangedStoreIsWrittenWhenTheProcessExits)
{
    TempFolder folder;
    RunInChildProcess(folder.Path(), "change");
    EXPECT_EQ(ReadFileBytes(folder / "SpO2.ini"),
              Utf16File(L"[General]\r\nHeight Unit=-5\r\nPulse Sound=false\r\n\r\n"));
    EXPECT_EQ(FileMode(folder / "SpO2.ini"), 0600u);
    // custom.ini is only read: created holding the mark, never written back.
    EXPECT_EQ(ReadFileBytes(folder / "custom.ini"), "\xFF\xFE");
}

TEST(UnicodeIniFileExit, AnUnchangedStoreIsNotRewritten)
{
    TempFolder folder;
    // Written by hand: unsorted, with a comment-like line the writer would drop.
    const std::string original = Utf16File(L"[General]\r\nz=1\r\nnote\r\nLanguage=English.lng\r\n");
    WriteFileBytes(folder / "SpO2.ini", original);
    WriteFileBytes(folder / "custom.ini", Utf16File(L"[Scan]\r\nWirelessShow=0\r\n"));
    const ino_t before = FileInode(folder / "SpO2.ini");
    RunInChildProcess(folder.Path(), "read");
    EXPECT_EQ(ReadFileBytes(folder / "SpO2.ini"), original);
    EXPECT_EQ(FileInode(folder / "SpO2.ini"), before);
}

TEST_F(UnicodeIniFileTest, PinLookUpsOnAnotherThreadWhileTheStoreChanges)
{
    CUnicodeIniFile ini(L"SpO2.ini");
    ini.AddSection(IniName::General);
    ini.SetValue(IniName::General, IniName::BtAuth, L"1234", true);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        std::wstring pin;
        while (!done) {
            if (!ini.GetValue(IniName::General, IniName::BtAuth, pin) || pin != L"1234") {
                ++wrong;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ini.AddSection(L"S" + std::to_wstring(i));
        ini.SetValue(IniName::General, L"k" + std::to_wstring(i), L"v", true);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

// Raw UTF-16LE code units, for files that no wide string literal can spell.
std::string Units(std::initializer_list<char16_t> units)
{
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST_F(UnicodeIniFileTest, EveryCodeUnitComesBackAsItWas)
{
    // U+FFFF, unpaired high and low surrogates, a low before a high, and a real pair.
    const std::string keys = Units({'b', '=', 0xFFFF, 'x', '\r', '\n',                    // b=<FFFF>x
                                    'c', '=', 'x', 0xD800, 'y', '\r', '\n',               // c=x<D800>y
                                    'd', '=', 0xDC00, 0xD800, '\r', '\n',                 // d=<DC00><D800>
                                    'e', '=', 0xD83D, 0xDE00, 0xDBFF, '\r', '\n'});       // e=<pair><DBFF>
    WriteFileBytes(File(), "\xFF\xFE" + Units({'[', 'A', ']', '\r', '\n'}) + keys);
    CUnicodeIniFile ini(L"SpO2.ini");
    std::wstring value;
    ASSERT_TRUE(ini.GetValue(L"A", L"c", value));
    EXPECT_EQ(value, (std::wstring{L'x', static_cast<wchar_t>(0xD800), L'y'}));
    ASSERT_TRUE(ini.GetValue(L"A", L"e", value));
    EXPECT_EQ(value, (std::wstring{static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xDBFF)}));

    ASSERT_TRUE(ini.SetValue(L"A", L"a", L"1", true));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFileBytes(File()),
              "\xFF\xFE" + Units({'[', 'A', ']', '\r', '\n', 'a', '=', '1', '\r', '\n'}) + keys + Units({'\r', '\n'}));
}

// A settings file that cannot be read, or cannot be saved: the store neither hangs nor
// writes over it, and says so once, in the log and to the handler.
struct HostileCase {
    const char* name;
    // Puts the hostile thing in the program folder, in place of SpO2.ini or around it.
    std::function<void(const std::filesystem::path& folder)> make;
    bool reading;          // the problem: cannot be read (else: cannot be saved)
    const wchar_t* reason; // part of the reason given
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// What is at a path, to compare before and after: the kind, and the bytes of a file.
std::string Snapshot(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link to " + std::filesystem::read_symlink(path).string();
    }
    if (S_ISFIFO(st.st_mode)) {
        return "fifo";
    }
    if (S_ISDIR(st.st_mode)) {
        return "folder";
    }
    return "file " + std::to_string(st.st_mode & 07777) + " " + ReadFileBytes(path);
}


size_t Count(const std::wstring& text, const std::wstring& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

const std::string kGoodFile = Utf16File(L"[General]\r\nLanguage=English.lng\r\n");

void MakeFile(const std::filesystem::path& folder, const std::string& bytes, mode_t mode = 0600)
{
    WriteFileBytes(folder / "SpO2.ini", bytes);
    ::chmod((folder / "SpO2.ini").c_str(), mode);
}

class UnicodeIniHostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(UnicodeIniHostileFile, IsReportedOnceAndLeftAlone)
{
    TempProgramFolder folder;
    std::filesystem::create_directories(folder / "log");
    GetParam().make(folder.Path());
    const std::string before = Snapshot(folder / "SpO2.ini");

    std::vector<SettingsProblem> told;
    SetSettingsProblemHandler([&told](const SettingsProblem& problem) { told.push_back(problem); });
    {
        const OrdinaryFileRights rights;
        CUnicodeIniFile ini(L"SpO2.ini");
        EXPECT_TRUE(told.empty()) << "nobody can be told before the store exists";
        EXPECT_FALSE(ini.CheckSavable());
        ini.AddSection(IniName::General);
        EXPECT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"German.lng", true));
        EXPECT_FALSE(ini.Save());
        EXPECT_TRUE(ini.IsDirty()); // the changes stay for another try
        ASSERT_TRUE(ini.Problem().has_value());
        EXPECT_EQ(*ini.Problem(), told.empty() ? SettingsProblem{} : told.front());
    } // and the exit-time save refuses as well, without telling again
    SetSettingsProblemHandler({});
    ::chmod(folder.Path().c_str(), 0700);

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reading, GetParam().reading);
    EXPECT_NE(told[0].reason.find(GetParam().reason), std::wstring::npos) << told[0].reason;
    EXPECT_EQ(told[0].file, Paths::ToWide(folder / "SpO2.ini"));
    const std::wstring log = LogText(folder.Path());
    EXPECT_EQ(Count(log, L"Settings file "), 1u) << log;
    EXPECT_EQ(Count(log, told[0].file + (GetParam().reading ? L" cannot be read: " : L" cannot be saved: ")), 1u) << log;
    EXPECT_EQ(Snapshot(folder / "SpO2.ini"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeIniHostileFile,
    ::testing::Values(
        HostileCase{"Junk", [](const auto& f) { MakeFile(f, std::string("\x01\x80\xFF junk\0\x9C", 10)); }, true,
                    L"neither UTF-16LE"},
        HostileCase{"WrongByteOrder", [](const auto& f) { MakeFile(f, std::string("\xFE\xFF\0[\0A\0]\0\r\0\n", 12)); },
                    true, L"neither UTF-16LE"},
        HostileCase{"NoReadRight", [](const auto& f) { MakeFile(f, kGoodFile, 0200); }, true, L"Permission denied"},
        HostileCase{"ReadOnlyFile", [](const auto& f) { MakeFile(f, kGoodFile, 0444); }, false, L"read-only"},
        HostileCase{"ReadOnlyFolder",
                    [](const auto& f) {
                        MakeFile(f, kGoodFile);
                        ::chmod(f.c_str(), 0555);
                    },
                    false, L"folder cannot be written"},
        HostileCase{"MissingInAReadOnlyFolder", [](const auto& f) { ::chmod(f.c_str(), 0555); }, false,
                    L"cannot be created"},
        HostileCase{"FolderInItsPlace", [](const auto& f) { std::filesystem::create_directory(f / "SpO2.ini"); }, true,
                    L"folder"},
        HostileCase{"Fifo", [](const auto& f) { ::mkfifo((f / "SpO2.ini").c_str(), 0600); }, true,
                    L"not a regular file"},
        HostileCase{"LinkToEndlessDevice",
                    [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f / "SpO2.ini"); }, true,
                    L"symbolic link"},
        HostileCase{"Oversized",
                    [](const auto& f) {
                        std::string bytes = kGoodFile;
                        bytes.resize(5 * 1024 * 1024, ' ');
                        MakeFile(f, bytes);
                    },
                    true, L"larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnicodeIniFileTest, AReadOnlyFileIsNeverReplaced)
{
    // Even a process that could write through the missing write bits leaves it alone.
    MakeFile(m_folder.Path(), kGoodFile, 0444);
    const ino_t before = FileInode(File());
    CUnicodeIniFile ini(L"SpO2.ini");
    ASSERT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"German.lng", true));
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(FileInode(File()), before);
    EXPECT_EQ(ReadFileBytes(File()), kGoodFile);
    ::chmod(File().c_str(), 0600);
    EXPECT_TRUE(ini.Save()); // writable again: the kept changes go out
    EXPECT_NE(ReadFileBytes(File()).find(CodePage::WideToUtf16Le(L"Language=German.lng")), std::string::npos);
}

// The folder of SpO2.ini may be shared. Between the read and the save another user moves a
// file of the user's own, readable by all, to its name: the save never takes that file's mode,
// the settings go to a new file of the user's alone. The file it read keeps its mode across
// saves.
TEST_F(UnicodeIniFileTest, ASaveKeepsTheModeOnlyOfTheFileItRead)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's rename needs a test running as root";
    }
    MakeFile(m_folder.Path(), kGoodFile, 0640);
    CUnicodeIniFile ini(L"SpO2.ini");
    ASSERT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"German.lng", true));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(FileMode(File()), 0640u);
    ASSERT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"Dutch.lng", true));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(FileMode(File()), 0640u) << "the file the last save wrote is the store's own";

    const std::filesystem::path notes = m_folder / "notes.txt";
    WriteFileBytes(notes, "the user's notes");
    ::chmod(notes.c_str(), 0644);
    ::chmod(m_folder.Path().c_str(), 0777);
    ASSERT_TRUE(OtherUser::Run([&] { return ::rename(notes.c_str(), File().c_str()) == 0; }));
    ::chmod(m_folder.Path().c_str(), 0700);

    ASSERT_TRUE(ini.SetValue(IniName::General, IniName::Language, L"French.lng", true));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(FileMode(File()), 0600u);
    EXPECT_NE(ReadFileBytes(File()).find(CodePage::WideToUtf16Le(L"Language=French.lng")), std::string::npos);
}

TEST_F(UnicodeIniFileTest, APathPastTheSystemsLimitIsReported)
{
    // A name longer than any a folder can hold, on a path longer than the system takes whole.
    std::wstring path;
    while (path.size() < 5000) {
        path += std::wstring(300, L'd') + L"\\";
    }
    path += L"SpO2.ini";
    std::vector<SettingsProblem> told;
    SetSettingsProblemHandler([&told](const SettingsProblem& problem) { told.push_back(problem); });
    CUnicodeIniFile ini(path);
    EXPECT_FALSE(ini.CheckSavable());
    SetSettingsProblemHandler({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].reading);
    EXPECT_EQ(told[0].reason, CodePage::Utf8ToWide(std::strerror(ENAMETOOLONG)));
}
