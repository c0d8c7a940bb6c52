#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include "common/CodePage.h"
#include "common/Paths.h"
#include "tests/support/TempFolder.h"

#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <sys/stat.h>
#include <map>
#include <unistd.h>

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

// What a fresh SpO2 process does with its stores before it ends, by name. Each runs in a
// new process (this test program started again), so the process-wide stores are created
// there and destroyed by exit(), as at the end of a real run.
const std::map<std::string, std::function<int()>>& ChildScenarios()
{
    static const std::map<std::string, std::function<int()>> scenarios{
        {"change",
         [] {
             GetSpO2Ini().AddSection(IniName::General);
             SetIniInt(IniName::General, IniName::HeightUnit, -5, true);
             SetIniBool(IniName::General, IniName::PulseSound, false, true);
             GetCustomIni();
             return 0;
         }},
        {"read",
         [] {
             std::wstring value;
             if (!GetSpO2Ini().GetValue(IniName::General, IniName::Language, value) || value != L"English.lng") {
                 return 1;
             }
             GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"English.lng", true); // same value
             const std::wstring shown =
                 GetValueOrDefault(GetCustomIni(), SettingFile::CustomIni, IniName::CustomScan, IniName::WirelessShow);
             return shown == L"0" ? 0 : 2;
         }},
    };
    return scenarios;
}

constexpr const char* kScenarioVariable = "SUITE_INI_CHILD_SCENARIO";
constexpr const char* kFolderVariable = "SUITE_INI_CHILD_FOLDER";

void RunInChildProcess(const std::filesystem::path& programFolder, const std::string& scenario)
{
    const ProgramResult result = RunProgram("/proc/self/exe", {"--gtest_filter=UnicodeIniFileChild.Run"},
                                            {std::string(kScenarioVariable) + "=" + scenario,
                                             std::string(kFolderVariable) + "=" + programFolder.string()});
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
    CUnicodeIniFile ini(L"SpO2.ini", true);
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
        RoundTripCase{"NonCharacterFfffEndsTheFile", L"[A]\r\na=1\r\n\uFFFFb=2\r\n", L"[A]\r\na=1\r\n\r\n"},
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
    CUnicodeIniFile ini(L"SpO2.ini", true);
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

// The child side of the exit tests; skipped unless started by RunInChildProcess.
TEST(UnicodeIniFileChild, Run)
{
    const char* scenario = std::getenv(kScenarioVariable);
    const char* folder = std::getenv(kFolderVariable);
    if (!scenario || !folder) {
        GTEST_SKIP() << "runs only as a child process of the exit tests";
    }
    Paths::SetProgramFolder(folder);
    const auto found = ChildScenarios().find(scenario);
    std::exit(found == ChildScenarios().end() ? 99 : found->second());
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
    CUnicodeIniFile ini(L"SpO2.ini", true);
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
