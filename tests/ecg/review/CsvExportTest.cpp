#include "ecg/review/CsvExport.h"
#include "ecg/review/UnicodeFile.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"

#include "tests/support/FullDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string U16(const std::wstring& text)
{
    return CodePage::WideToUtf16Le(text);
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(UnicodeFileTest, ReadLineDropsEveryCarriageReturn)
{
    TempFolder folder;
    const fs::path path = folder / "lines.txt";
    WriteBytes(path, "\xFF\xFE" + U16(L"a\rb\r\nc"));
    CUnicodeFile file;
    ASSERT_TRUE(file.Open(Paths::ToWide(path), CUnicodeFile::modeRead));
    std::wstring line;
    EXPECT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"ab");
    EXPECT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"c");
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(line, L"");
}

TEST(UnicodeFileTest, ReadLineSkipsTheMarkUncheckedAndStopsAtALoneByte)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> lines; // each returned true; then false
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"mark only", "\xFF\xFE", {}},
        {"no mark: the first unit is skipped", U16(L"xyz\n"), {L"yz"}},
        {"empty lines", "\xFF\xFE" + U16(L"\n\n"), {L"", L""}},
        {"lone last byte", "\xFF\xFE" + U16(L"ab") + "Q", {L"ab"}},
        {"surrogate pair", "\xFF\xFE" + U16(L"\U0001F600\n"), {L"\U0001F600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t position = 0;
        std::wstring line;
        for (const std::wstring& expected : c.lines) {
            EXPECT_TRUE(ReadUnicodeLine(c.bytes, position, line));
            EXPECT_EQ(line, expected);
        }
        EXPECT_FALSE(ReadUnicodeLine(c.bytes, position, line));
        EXPECT_EQ(position, std::max<size_t>(2, c.bytes.size()));
    }
}

TEST(UnicodeFileTest, WriteTextPutsTheMarkFirstOnlyAtPositionZero)
{
    TempFolder folder;
    const fs::path path = folder / "out.txt";
    CUnicodeFile file;
    ASSERT_TRUE(file.Open(Paths::ToWide(path), CUnicodeFile::modeCreate | CUnicodeFile::modeWrite));
    file.WriteText(L"ab\n");
    file.SeekToEnd();
    file.WriteText(L"c");
    EXPECT_FALSE(fs::exists(path)); // made whole at Close
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + U16(L"ab\nc"));
    // A taken name is refused and left alone.
    CUnicodeFile again;
    EXPECT_FALSE(again.Open(Paths::ToWide(path), CUnicodeFile::modeCreate | CUnicodeFile::modeWrite));
    EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + U16(L"ab\nc"));
}

// The program folder renamed while Talvix runs, and another folder put under its old name: a name
// taken in the folder Talvix started in is refused at once, as it is looked for there.
TEST(UnicodeFileTest, ANameTakenInTheFolderStartedInIsRefusedAfterARename)
{
    TempFolder root;
    const fs::path started = root / "HX37";
    const fs::path moved = root / "HX37 moved";
    fs::create_directories(started);
    WriteFileBytes(started / "cases.csv", "kept");
    Paths::SetProgramFolder(started);
    fs::rename(started, moved);
    fs::create_directory(started);
    CUnicodeFile file;
    errno = 0;
    EXPECT_FALSE(file.Open(Paths::ToWide(started / "cases.csv"), CUnicodeFile::modeCreate | CUnicodeFile::modeWrite));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadBytes(moved / "cases.csv"), "kept");
    EXPECT_EQ(FileNamesIn(started), std::vector<std::string>{});
    Paths::SetProgramFolder({});
}

struct StoredCase {
    const char* name;
    const char* sex;
    const char* age;
    const char* length;
    const char* time;
    const char* hr;
    const char* remark;
    const char* mark;
    const char* doctor;
};

const CsvTexts kTexts{{L"Name", L"Sex", L"Age", L"Length", L"Check time", L"HR", L"Mark", L"Remark", L"Doctor"},
                      L"Male",
                      L"Female"};

const std::wstring kTitleLine = L"Name\tSex\tAge\tLength\tCheck time\tHR\tMark\tRemark\tDoctor\t\n";

class CsvExportTest : public ::testing::Test {
protected:
    void Store(const std::vector<StoredCase>& cases, bool failOnSecondRow = false)
    {
        const fs::path file = m_store / "CaseManage.mdb";
        fs::create_directories(m_store);
        CreateCaseStoreFile(file);
        CppSQLite3DB db;
        db.Open(file.string().c_str());
        db.ExecuteUpdate("BEGIN");
        for (const StoredCase& c : cases) {
            CppSQLite3Statement insert = db.CompileStatement(
                "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseLength, CaseSmpTime, CaseHR, CaseRemark, "
                "CaseMark, Doctor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const char* values[] = {c.name, c.sex, c.age, c.length, c.time, c.hr, c.remark, c.mark, c.doctor};
            for (int i = 0; i < 9; ++i) {
                values[i] ? insert.Bind(i + 1, values[i]) : insert.BindNull(i + 1);
            }
            insert.ExecuteUpdate();
        }
        db.ExecuteUpdate("COMMIT");
        if (failOnSecondRow) {
            // Reading the second row fails inside SQLite (an integer overflow), part-way
            // through the rows of the export's query.
            db.ExecuteUpdate("ALTER TABLE CaseManage RENAME TO CaseRows");
            db.ExecuteUpdate("CREATE VIEW CaseManage AS SELECT ID, CaseID, CaseName, CaseSex, CaseAge, CaseType, "
                             "CaseSmpTime, CaseLength, CaseRemark, CASE WHEN ID = 2 THEN "
                             "abs(-9223372036854775807 - 1) ELSE CaseHR END AS CaseHR, CaseMark, Doctor "
                             "FROM CaseRows");
        }
        db.Close();
        ASSERT_TRUE(m_db.Open(MakeCaseStoreConnectionString(Paths::ToWide(m_store) + L"/")));
    }

    std::wstring Out(const char* name) { return Paths::ToWide(m_out / name); }

    TempFolder m_folder;
    fs::path m_store = m_folder / "store";
    fs::path m_out = m_folder.Path();
    CADODatabase m_db;
};

const StoredCase kLi{"Li", "0", "45", "2500", "2013-05-06 10:20:30", "72", nullptr, nullptr, nullptr};

TEST_F(CsvExportTest, NoMatchGivesTheMarkAndTitlesOnly)
{
    Store({kLi});
    CaseFilterFields fields;
    fields.name = L"nobody";
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery(fields), Out("a.csv"), kTexts));
    EXPECT_EQ(ReadBytes(m_out / "a.csv"), "\xFF\xFE" + U16(kTitleLine));
}

TEST_F(CsvExportTest, TheLiCaseByteForByte)
{
    Store({kLi});
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery({}), Out("li.csv"), kTexts));
    const std::wstring line =
        L"\"Li\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"72\"\t\"\"\t\"\"\t\"\"\t\n";
    EXPECT_EQ(ReadBytes(m_out / "li.csv"), "\xFF\xFE" + U16(kTitleLine + line));
}

TEST_F(CsvExportTest, FieldsQuotedAndFilterTextBound)
{
    Store({kLi,
           {"O'Brien \"Bob\"", "1", "60", "3749", "2013-05-07 08:00:00", "80", "a \"b\"", "Normal", "Dr \"X\""},
           {"Ann", "2", "30", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}});
    CaseFilterFields fields;
    fields.name = L"O'Brien \"";
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery(fields), Out("q.csv"), kTexts));
    const std::wstring line = L"\"O'Brien \"\"Bob\"\"\"\t\"Female\"\t\"60\"\t\"14s\"\t\"2013-05-07 08:00:00\"\t\"80\"\t"
                              L"\"Normal\"\t\"a \"\"b\"\"\"\t\"Dr \"\"X\"\"\"\t\n";
    EXPECT_EQ(ReadBytes(m_out / "q.csv"), "\xFF\xFE" + U16(kTitleLine + line));

    // All cases in ID order; an unknown sex and a missing length.
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery({}), Out("all.csv"), kTexts));
    CUnicodeFile file;
    ASSERT_TRUE(file.Open(Out("all.csv"), CUnicodeFile::modeRead));
    std::vector<std::wstring> lines;
    std::wstring text;
    while (file.ReadLine(text)) {
        lines.push_back(text);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 5), L"\"Li\"\t");
    EXPECT_EQ(lines[3], L"\"Ann\"\t\"\"\t\"30\"\t\"0s\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t");
}

// A text a spreadsheet would run as a formula is written as text: an apostrophe goes before
// it, inside the quotes. Numbers in the number columns (age, heart rate) stay numbers, a
// negative one too; the same characters anywhere but first change nothing.
TEST_F(CsvExportTest, TextCellsASpreadsheetWouldRunBeginWithAnApostrophe)
{
    const struct {
        StoredCase stored;
        std::wstring line;
    } cases[] = {
        {{"=HYPERLINK(\"http://x\",\"y\")", "0", "45", "2500", "2013-05-06 10:20:30", "72", "+1+2", "-cmd", "@SUM(A1)"},
         L"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"72\"\t"
         L"\"'-cmd\"\t\"'+1+2\"\t\"'@SUM(A1)\"\t\n"},
        {{"-5", "1", "-5", "2500", "=NOW()", "-3", "a=b", "x-y", "Dr @home"},
         L"\"'-5\"\t\"Female\"\t\"-5\"\t\"10s\"\t\"'=NOW()\"\t\"-3\"\t\"x-y\"\t\"a=b\"\t\"Dr @home\"\t\n"},
        {{"@", "0", "30", "2500", "2013-05-06 10:20:30", "=2+3", "+", "=", "-"},
         L"\"'@\"\t\"Male\"\t\"30\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"'=2+3\"\t\"'=\"\t\"'+\"\t\"'-\"\t\n"},
        {{"Li", "0", "45", "2500", "2013-05-06 10:20:30", "+72.5", nullptr, nullptr, nullptr},
         L"\"Li\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"+72.5\"\t\"\"\t\"\"\t\"\"\t\n"},
        {{"Li", "0", "45", "2500", "2013-05-06 10:20:30", "-7-2", nullptr, nullptr, nullptr},
         L"\"Li\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"'-7-2\"\t\"\"\t\"\"\t\"\"\t\n"},
    };
    std::vector<StoredCase> stored;
    std::wstring expected = kTitleLine;
    for (const auto& c : cases) {
        stored.push_back(c.stored);
        expected += c.line;
    }
    Store(stored);
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery({}), Out("formulas.csv"), kTexts));
    const std::string bytes = ReadBytes(m_out / "formulas.csv");
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(CodePage::Utf16LeToWide(bytes.substr(2)), expected);
}

TEST_F(CsvExportTest, FailuresLeaveNoFileAndEarlierFilesAlone)
{
    std::vector<StoredCase> many(200, kLi);
    Store(many);
    WriteBytes(m_out / "taken.csv", "earlier");
    // The name is taken: the earlier file stays as it was.
    EXPECT_FALSE(ExportCsv(m_db, CaseSearchQuery({}), Out("taken.csv"), kTexts));
    EXPECT_EQ(ReadBytes(m_out / "taken.csv"), "earlier");
    // The disk fills half-way: nothing is left, the earlier file stays.
    {
        FullDisk full(4096);
        EXPECT_FALSE(ExportCsv(m_db, CaseSearchQuery({}), Out("full.csv"), kTexts));
    }
    EXPECT_EQ(FileNamesIn(m_out), (std::vector<std::string>{"store", "taken.csv"}));
    EXPECT_EQ(ReadBytes(m_out / "taken.csv"), "earlier");
    // A folder that does not exist.
    EXPECT_FALSE(ExportCsv(m_db, CaseSearchQuery({}), Out("missing/x.csv"), kTexts));
}

TEST_F(CsvExportTest, DatabaseFailurePartWayLeavesNoFile)
{
    StoredCase bo = kLi;
    bo.name = "Bo";
    Store({kLi, bo, kLi}, true);
    // Without the second row the same store exports.
    CaseFilterFields li;
    li.name = L"Li";
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery(li), Out("li.csv"), kTexts));
    EXPECT_FALSE(ExportCsv(m_db, CaseSearchQuery({}), Out("cut.csv"), kTexts));
    EXPECT_EQ(FileNamesIn(m_out), (std::vector<std::string>{"li.csv", "store"}));
}

// Stored values of every kind a case row can hold, each row's nine values as SQL expressions
// in the line's order, with the line the export writes of them: every field as the case
// store's recordset reads it as text.
struct StoredValues {
    const char* what;
    std::array<const char*, 9> values; // name, sex, age, length, time, HR, mark, remark, doctor
    std::wstring line;
};

class CsvExportValuesTest : public CsvExportTest {
protected:
    // A store whose table is made by createTable (the store's own when empty), holding the rows.
    void StoreValues(const std::vector<StoredValues>& rows, const std::string& createTable = {})
    {
        const fs::path file = m_store / "CaseManage.mdb";
        fs::create_directories(m_store);
        CppSQLite3DB db;
        if (createTable.empty()) {
            CreateCaseStoreFile(file);
            db.Open(file.string().c_str());
        } else {
            db.Open(file.string().c_str());
            db.ExecuteUpdate(createTable.c_str());
        }
        for (const StoredValues& row : rows) {
            std::string values;
            for (const char* value : row.values) {
                values += (values.empty() ? "" : ", ") + std::string(value);
            }
            db.ExecuteUpdate(("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseLength, CaseSmpTime, CaseHR, "
                              "CaseMark, CaseRemark, Doctor) VALUES (" + values + ")")
                                 .c_str());
        }
        db.Close();
        ASSERT_TRUE(m_db.Open(MakeCaseStoreConnectionString(Paths::ToWide(m_store) + L"/")));
    }

    // Exports every case and checks each line against its row's.
    void ExpectLines(const std::vector<StoredValues>& rows)
    {
        ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery({}), Out("values.csv"), kTexts));
        const std::string bytes = ReadBytes(m_out / "values.csv");
        std::string expected = "\xFF\xFE" + U16(kTitleLine);
        ASSERT_EQ(bytes.substr(0, expected.size()), expected);
        size_t at = expected.size();
        for (const StoredValues& row : rows) {
            SCOPED_TRACE(row.what);
            const std::string line = CodePage::WideToUtf16LeKeepingUnits(row.line);
            EXPECT_EQ(CodePage::Utf16LeToWideKeepingUnits(bytes.substr(at, line.size())), row.line);
            at += line.size();
            expected += line;
        }
        EXPECT_EQ(bytes, expected);
    }
};

// Texts beyond ASCII come out as their UTF-16 units; bytes that are no UTF-8 each as the
// recordset reads them (U+FFFD for a sequence that is cut, too long or a surrogate, the byte
// that broke it read again), a quote after them doubled; a text is read as far as its first NUL.
TEST_F(CsvExportValuesTest, TextsBeyondAsciiAndBytesThatAreNoUtf8)
{
    const std::vector<StoredValues> rows = {
        {"beyond ASCII",
         {"'Zhāng 张 😀'", "'0'", "45", "'2500'", "'2013-05-06 10:20:30'", "'72'", "'😀\"'", "'é=1'", "'Dr Ü'"},
         L"\"Zhāng 张 😀\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"72\"\t\"😀\"\"\"\t\"é=1\"\t\"Dr Ü\"\t\n"},
        {"no UTF-8",
         {"CAST(X'61FF62' AS TEXT)", "CAST(X'F09F98' AS TEXT)", "45", "'2500'", "CAST(X'EDA080' AS TEXT)",
          "CAST(X'2DFF' AS TEXT)", "CAST(X'E4B8' AS TEXT)", "CAST(X'C0802D' AS TEXT)", "CAST(X'E2822241' AS TEXT)"},
         L"\"a\uFFFDb\"\t\"\"\t\"45\"\t\"10s\"\t\"\uFFFD\"\t\"'-\uFFFD\"\t\"\uFFFD\"\t\"\uFFFD-\"\t\"\uFFFD\"\"A\"\t\n"},
        {"a NUL inside",
         {"CAST(X'61006263' AS TEXT)", "CAST(X'300031' AS TEXT)", "CAST(X'3400' AS TEXT)", "CAST(X'32353030003939' AS TEXT)",
          "NULL", "CAST(X'3700' AS TEXT)", "CAST(X'3D0031' AS TEXT)", "NULL", "NULL"},
         L"\"a\"\t\"Male\"\t\"4\"\t\"10s\"\t\"\"\t\"7\"\t\"'=\"\t\"\"\t\"\"\t\n"},
    };
    StoreValues(rows);
    ExpectLines(rows);
}

// What the number, length and sex columns make of what else they may hold: a text in the
// age column, a fraction, a number too large for 32 bits, a blob (no text: empty); lengths
// read as their leading whole number (blanks and a sign before it, anything after it; none
// is 0, one too large the largest), full-width digits no number; a sex other than "0" or "1"
// no sex.
TEST_F(CsvExportValuesTest, NumberLengthAndSexColumnsHoldingOtherValues)
{
    const std::vector<StoredValues> rows = {
        {"texts", {"'a'", "'0 '", "'abc'", "'  2500'", "'t'", "'=1+2'", "NULL", "NULL", "NULL"},
         L"\"a\"\t\"\"\t\"abc\"\t\"10s\"\t\"t\"\t\"'=1+2\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"fraction, sign", {"'b'", "'1'", "45.5", "'-2500'", "'t'", "72.5", "NULL", "NULL", "NULL"},
         L"\"b\"\t\"Female\"\t\"45.5\"\t\"-10s\"\t\"t\"\t\"72.5\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"beyond 32 bits", {"'c'", "0", "99999999999", "'99999999999999999999999'", "'t'", "'+7'", "NULL", "NULL", "NULL"},
         L"\"c\"\t\"Male\"\t\"99999999999\"\t\"-1752346657s\"\t\"t\"\t\"+7\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"negative", {"'d'", "1", "-7", "'-99999999999999999999999'", "'t'", "-3", "NULL", "NULL", "NULL"},
         L"\"d\"\t\"Female\"\t\"-7\"\t\"1752346657s\"\t\"t\"\t\"-3\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"blobs", {"'e'", "X'30'", "X'3435'", "X'32353030'", "X'74'", "X'3732'", "X'41'", "NULL", "NULL"},
         L"\"e\"\t\"\"\t\"\"\t\"0s\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"no digits", {"'f'", "'2'", "NULL", "'abc'", "'t'", "'7a'", "NULL", "NULL", "NULL"},
         L"\"f\"\t\"\"\t\"\"\t\"0s\"\t\"t\"\t\"7a\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"beyond ASCII", {"'g'", "' 0'", "'４５'", "'２５００'", "'t'", "'7.'", "NULL", "NULL", "NULL"},
         L"\"g\"\t\"\"\t\"４５\"\t\"0s\"\t\"t\"\t\"7.\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"after the digits", {"'h'", "NULL", "'+45'", "'2500é'", "'t'", "'.5'", "NULL", "NULL", "NULL"},
         L"\"h\"\t\"\"\t\"45\"\t\"10s\"\t\"t\"\t\".5\"\t\"\"\t\"\"\t\"\"\t\n"},
        {"blank, tab", {"'i'", "NULL", "''", "char(9) || '+2500x'", "''", "' 7'", "NULL", "NULL", "NULL"},
         L"\"i\"\t\"\"\t\"\"\t\"10s\"\t\"\"\t\" 7\"\t\"\"\t\"\"\t\"\"\t\n"},
    };
    StoreValues(rows);
    ExpectLines(rows);
}

// A store whose columns were declared with other types: dates written in the export's date
// form, numbers of whole, small, double, decimal and untyped columns as the recordset reads them.
TEST_F(CsvExportValuesTest, ColumnsOfOtherDeclaredTypes)
{
    const std::vector<StoredValues> rows = {
        {"dates and numbers", {"'a'", "0", "45", "2500", "'2013-05-06 10:20:30'", "72", "'1.50'", "'x'", "5"},
         L"\"a\"\t\"Male\"\t\"45\"\t\"10s\"\t\"2013-05-06 10:20:30\"\t\"72\"\t\"1.5\"\t\"x\"\t\"5\"\t\n"},
        {"a day alone, a fraction", {"'b'", "1", "70000", "-2500", "'2013-05-06'", "72.25", "'abc'", "NULL", "'Dr'"},
         L"\"b\"\t\"Female\"\t\"70000\"\t\"-10s\"\t\"2013-05-06 00:00:00\"\t\"72.25\"\t\"abc\"\t\"\"\t\"Dr\"\t\n"},
        {"no date, texts in number columns",
         {"'c'", "'1'", "'=a'", "'2500'", "'soon'", "'-x'", "NULL", "NULL", "4.5"},
         L"\"c\"\t\"Female\"\t\"'=a\"\t\"10s\"\t\"soon\"\t\"'-x\"\t\"\"\t\"\"\t\"4.5\"\t\n"},
    };
    StoreValues(rows, "CREATE TABLE CaseManage (ID INTEGER PRIMARY KEY AUTOINCREMENT, CaseID TEXT(50), "
                      "CaseName TEXT(255), CaseSex INTEGER, CaseAge SMALLINT, CaseType SMALLINT, "
                      "CaseSmpTime DATETIME, CaseLength INTEGER, CaseRemark LONGTEXT, CaseHR DOUBLE, "
                      "CaseMark DECIMAL, Doctor)");
    ExpectLines(rows);
}

// The lines were handed to the file as C strings: a NUL in a title or a sex text ends its line
// there, and the next line follows at once.
TEST_F(CsvExportTest, ANulInATitleOrSexTextEndsItsLine)
{
    Store({kLi, {"Bo", "1", "30", "2500", "2013-05-06 10:20:30", "72", nullptr, nullptr, nullptr}});
    CsvTexts texts = kTexts;
    texts.titles[2] = std::wstring(L"A\0ge", 4);
    texts.sex0 = std::wstring(L"=M\0ale", 6);
    ASSERT_TRUE(ExportCsv(m_db, CaseSearchQuery({}), Out("nul.csv"), texts));
    EXPECT_EQ(ReadBytes(m_out / "nul.csv"),
              "\xFF\xFE" + U16(L"Name\tSex\tA" L"\"Li\"\t\"'=M" L"\"Bo\"\t\"Female\"\t\"30\"\t\"10s\"\t"
                               L"\"2013-05-06 10:20:30\"\t\"72\"\t\"\"\t\"\"\t\"\"\t\n"));
}

// A query whose rows lack a field of the export fails at its first row, leaving no file; one
// without rows gives the titles.
TEST_F(CsvExportTest, RowsWithoutTheExportsFieldsFail)
{
    Store({kLi});
    const CaseQuery noDoctor{L"Select ID, CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, CaseHR, "
                             L"CaseMark from CaseManage where CaseName = ?",
                             {std::wstring(L"Li")}};
    EXPECT_FALSE(ExportCsv(m_db, noDoctor, Out("lacking.csv"), kTexts));
    CaseQuery none = noDoctor;
    none.values = {std::wstring(L"nobody")};
    ASSERT_TRUE(ExportCsv(m_db, none, Out("none.csv"), kTexts));
    EXPECT_EQ(FileNamesIn(m_out), (std::vector<std::string>{"none.csv", "store"}));
    EXPECT_EQ(ReadBytes(m_out / "none.csv"), "\xFF\xFE" + U16(kTitleLine));
}

TEST(CsvExportPathTest, NameFromTheClockAndSeparatorsAsBuilt)
{
    Clock::SetNowSource([] {
        std::tm local{};
        local.tm_year = 2013 - 1900;
        local.tm_mon = 4;
        local.tm_mday = 6;
        local.tm_hour = 10;
        local.tm_min = 20;
        local.tm_sec = 30;
        local.tm_isdst = -1;
        return Clock::TimePoint(std::chrono::seconds(std::mktime(&local))) + std::chrono::milliseconds(7);
    });
    EXPECT_EQ(CsvFileTitle(), L"20130506102030007");
    Clock::SetNowSource(nullptr);
    // The default folder ends in a separator: the path holds two.
    EXPECT_EQ(CsvExportPath(L"/data/HX37/", L"20130506102030007"), L"/data/HX37//20130506102030007.csv");
    EXPECT_EQ(CsvExportPath(L"C:\\csv", L"x"), L"C:/csv/x.csv");
}

} // namespace
