#include "spo2/recording/Spo2SingleStore.h"
#include "spo2/recording/StepStore.h"
#include "spo2/recording/StoreText.h"

#include "common/text/CodePage.h"
#include "common/store/CppSQLite3.h"
#include "common/files/Paths.h"
#include "spo2/app/Folders.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// One of the two stores, seen through what the tests need of it.
struct StoreKind {
    const char* name;
    const char* fileName;
    const char* table;
    const char* valueColumns; // the two value columns, in insert order
    std::wstring date;        // a date text in the store's format
    std::function<std::unique_ptr<void, void (*)(void*)>(const std::wstring& folder)> open;
    std::function<bool(void* store, int patient, const std::wstring& date, int a, int b, int& id)> insert;
    std::wstring pathNullLog;
    std::wstring openFailedLog;
    std::wstring insertFailedLog;
};

template <typename Store>
std::unique_ptr<void, void (*)(void*)> Own(Store* store)
{
    return {store, [](void* p) { delete static_cast<Store*>(p); }};
}

std::vector<StoreKind> Kinds()
{
    return {
        {"spo2", "spo2.db", "Spo2Info", "spo2, pulse", L"2024-05-06 07:08:09",
         [](const std::wstring& folder) { return Own(new CDbSpo2SingleInfo(folder)); },
         [](void* s, int p, const std::wstring& d, int a, int b, int& id) {
             return static_cast<CDbSpo2SingleInfo*>(s)->InsertSpo2SingleData(p, d, a, b, id);
         },
         L"Spo2 single Db path is null", L"Open db failed! spo2.db ", L"InsertSpo2SingleData failed!"},
        {"step", "step.db", "StepInfo", "calorie, step", L"2024-05-06",
         [](const std::wstring& folder) { return Own(new CDbStepInfo(folder)); },
         [](void* s, int p, const std::wstring& d, int a, int b, int& id) {
             return static_cast<CDbStepInfo*>(s)->InsertStepAllDay(p, d, a, b, id);
         },
         L"StepDb path is null", L"Open db failed! step.db ", L"InsertStepAllDay failed!"},
    };
}

class StoresTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_program / "log"); }

    std::wstring Folder() const { return Paths::ToWide(m_program.Path()) + L"/"; }
    std::filesystem::path File(const StoreKind& kind) const { return m_program / kind.fileName; }

    void ClearLog() const
    {
        std::filesystem::remove_all(m_program / "log");
        std::filesystem::create_directories(m_program / "log");
    }

    // Everything the daily log holds so far.
    std::wstring Log() const { return LogText(m_program.Path()); }

    static std::string Rows(const std::filesystem::path& file, const std::string& sql) { return DatabaseRows(file, sql); }

    TempProgramFolder m_program;
};

std::string Tabs(int n)
{
    return std::string(static_cast<size_t>(n), '\t');
}

} // namespace

// The creation texts are part of the file format the chart viewer shares: eleven tabs and
// two blanks between the spot-check columns, fourteen tabs between the step columns.
TEST_F(StoresTest, CreationTextsAreExactAndStoredInTheSchema)
{
    const std::string w = Tabs(11) + "  ";
    const std::string spo2 = "Create TABLE Spo2Info(" + w + "id integer PRIMARY KEY autoincrement default 0 " + w +
        ",patientId int" + w + ",date TEXT" + w + ",spo2 int" + w + ",pulse int" + w + ",reserverd text(50) )";
    const std::string t = Tabs(14);
    const std::string step = "Create TABLE StepInfo(" + t + "id integer PRIMARY KEY autoincrement default 0 " + t +
        ",patientId int" + t + ",date TEXT" + t + ",calorie int" + t + ",step int" + t + ",fileName text(300)" + t +
        ",reserverd text(50) )";
    EXPECT_EQ(CDbSpo2SingleInfo::CreateTableSql(), spo2);
    EXPECT_EQ(CDbStepInfo::CreateTableSql(), step);

    { CDbSpo2SingleInfo a(Folder()); }
    { CDbStepInfo b(Folder()); }
    // SQLite keeps the text as given except that it capitalises the two leading keywords.
    EXPECT_EQ(Rows(m_program / "spo2.db", "select sql from sqlite_master where name='Spo2Info'"),
              "CREATE TABLE" + spo2.substr(12) + "\n");
    EXPECT_EQ(Rows(m_program / "step.db", "select sql from sqlite_master where name='StepInfo'"),
              "CREATE TABLE" + step.substr(12) + "\n");
}

TEST_F(StoresTest, FirstOpenCreatesLaterOpensKeepRows)
{
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_FALSE(std::filesystem::exists(File(kind)));
        int id = 0;
        {
            auto store = kind.open(Folder());
            ASSERT_TRUE(kind.insert(store.get(), 0, kind.date, 97, 61, id));
            EXPECT_EQ(id, 1);
            ASSERT_TRUE(kind.insert(store.get(), 0, kind.date, 98, 62, id));
            EXPECT_EQ(id, 2);
        }
        ASSERT_TRUE(std::filesystem::exists(File(kind)));
        {
            auto store = kind.open(Folder());
            ASSERT_TRUE(kind.insert(store.get(), 5, L"it's", 1, 2, id));
            EXPECT_EQ(id, 3);
        }
        const std::string date = CodePage::WideToUtf8(kind.date);
        EXPECT_EQ(Rows(File(kind), std::string("select id, patientId, date, ") + kind.valueColumns +
                                       ", reserverd from " + kind.table + " order by id"),
                  "1|0|" + date + "|97|61|NULL\n2|0|" + date + "|98|62|NULL\n3|5|it's|1|2|NULL\n");
        EXPECT_EQ(Rows(File(kind), "select count(*) from sqlite_master"), "2\n"); // the table and sqlite_sequence
    }
    EXPECT_EQ(Rows(m_program / "step.db", "select count(*) from StepInfo where fileName is null"), "3\n");
    EXPECT_EQ(Log(), L"");
}

TEST_F(StoresTest, DefaultConstructionUsesTheDataFolders)
{
    SetDataFolders(m_program.Path());
    std::filesystem::create_directories(m_program / "Z4WReview" / "Step");
    int id = 0;
    {
        CDbSpo2SingleInfo spo2;
        EXPECT_TRUE(spo2.InsertSpo2SingleData(0, L"2024-05-06 07:08:09", 96, 70, id));
        CDbStepInfo step;
        EXPECT_TRUE(step.InsertStepAllDay(0, L"2024-05-06", 120, 3456, id));
    }
    EXPECT_TRUE(std::filesystem::exists(m_program / "Z4WReview" / "Step" / "spo2.db"));
    EXPECT_TRUE(std::filesystem::exists(m_program / "Z4WReview" / "Step" / "step.db"));
    SetDataFolders({});
}

// The id handed back is the row this connection added, even when another row with a larger
// id appears at the same moment (here a trigger adds one after every insert).
TEST_F(StoresTest, IdIsTheRowThisInsertAdded)
{
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        { kind.open(Folder()); }
        {
            CppSQLite3DB other;
            other.Open(File(kind).string().c_str());
            other.ExecuteUpdate((std::string("create trigger echo after insert on ") + kind.table +
                                 " when new.patientId = 0 begin insert into " + kind.table +
                                 " (patientId) values (99); end")
                                    .c_str());
        }
        auto store = kind.open(Folder());
        int id = 0;
        ASSERT_TRUE(kind.insert(store.get(), 0, kind.date, 1, 2, id));
        EXPECT_EQ(id, 1);
        ASSERT_TRUE(kind.insert(store.get(), 0, kind.date, 3, 4, id));
        EXPECT_EQ(id, 3);
        EXPECT_EQ(Rows(File(kind), std::string("select id, patientId from ") + kind.table + " order by id"),
                  "1|0\n2|99\n3|0\n4|99\n");
    }
}

// A path that cannot be turned into UTF-8 (it holds a value that is no character) fails the
// open: no temporary database swallows the rows, and no look-alike path is opened in its
// place. The folder exists, so only the path itself can make the open fail.
TEST_F(StoresTest, UnconvertiblePathFailsTheOpen)
{
    const std::wstring badFolder = Folder() + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"/";
    std::filesystem::create_directories(m_program / "\xEF\xBF\xBD"); // U+FFFD, what a lossy conversion makes
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        ClearLog();
        auto store = kind.open(badFolder);
        int id = -5;
        EXPECT_FALSE(kind.insert(store.get(), 0, kind.date, 1, 2, id));
        EXPECT_EQ(id, -5);
        const std::wstring log = Log();
        // The log itself stores text, so a value that is no character shows as U+FFFD.
        EXPECT_NE(log.find(kind.pathNullLog + Folder()), std::wstring::npos);
        EXPECT_NE(log.find(L"/" + CodePage::Utf8ToWide(kind.fileName) + L"\r\n"), std::wstring::npos);
        EXPECT_NE(log.find(kind.openFailedLog + L"\r\n"), std::wstring::npos);
        EXPECT_NE(log.find(kind.insertFailedLog + L"\r\n"), std::wstring::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_program / "\xEF\xBF\xBD"));
}

// A program folder deep in the tree (a path far beyond 260 characters) keeps its stores.
TEST_F(StoresTest, LongFolderPathsWork)
{
    const std::wstring part(130, L'x');
    const std::wstring longFolder = Folder() + part + L"/" + part + L"/" + part + L"/";
    std::filesystem::create_directories(m_program / CodePage::WideToUtf8(part) / CodePage::WideToUtf8(part)
                                        / CodePage::WideToUtf8(part));
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto store = kind.open(longFolder);
        int id = -5;
        EXPECT_TRUE(kind.insert(store.get(), 7, kind.date, 1, 2, id));
        EXPECT_EQ(id, 1);
    }
}

TEST_F(StoresTest, MissingFolderFailsOpenAndInsertsAndLogs)
{
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        ClearLog();
        auto store = kind.open(Folder() + L"missing/");
        int id = -5;
        EXPECT_FALSE(kind.insert(store.get(), 0, kind.date, 1, 2, id));
        EXPECT_EQ(id, -5);
        const std::wstring log = Log();
        EXPECT_NE(log.find(kind.openFailedLog + L"\r\n"), std::wstring::npos);
        EXPECT_NE(log.find(kind.insertFailedLog + L"\r\n"), std::wstring::npos);
        EXPECT_EQ(log.find(kind.pathNullLog), std::wstring::npos);
    }
}

// The chart viewer may hold the file locked for a moment; an insert waits for it.
TEST_F(StoresTest, InsertWaitsForAnotherProgramsLock)
{
    for (const StoreKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto store = kind.open(Folder());
        CppSQLite3DB viewer;
        viewer.Open(File(kind).string().c_str());
        viewer.ExecuteUpdate("begin exclusive");
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            viewer.ExecuteUpdate("commit");
        });
        int id = 0;
        EXPECT_TRUE(kind.insert(store.get(), 0, kind.date, 1, 2, id));
        release.join();
        EXPECT_EQ(id, 1);
    }
}

TEST(StoreTextTest, ExactUtf8RefusesWhatItWouldAlter)
{
    EXPECT_EQ(ExactUtf8(L"ab"), "ab");
    EXPECT_EQ(ExactUtf8(L"\u00e9\u4e2d"), "\xc3\xa9\xe4\xb8\xad");
    EXPECT_EQ(ExactUtf8(L""), "");
    EXPECT_EQ(ExactUtf8(std::wstring(1000, L'x'))->size(), 1000u);
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xDC00), 0};
    EXPECT_FALSE(ExactUtf8(surrogate));
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_FALSE(ExactUtf8(beyond));
}

// The files are plain SQLite databases that any SQLite tool opens.
TEST_F(StoresTest, CommandLineToolReadsTheFiles)
{
    const std::filesystem::path sqlite = FindProgram("sqlite3");
    if (sqlite.empty()) {
        GTEST_SKIP() << "the sqlite3 command-line program is not installed";
    }
    int id = 0;
    {
        CDbSpo2SingleInfo spo2(Folder());
        ASSERT_TRUE(spo2.InsertSpo2SingleData(0, L"2024-05-06 07:08:09", 97, 61, id));
        CDbStepInfo step(Folder());
        ASSERT_TRUE(step.InsertStepAllDay(0, L"2024-05-06", 88, 4321, id));
    }
    const ProgramResult spo2 = RunProgram(sqlite, {"-readonly", (m_program / "spo2.db").string(),
                                                   "pragma integrity_check; select * from Spo2Info;"});
    EXPECT_EQ(spo2.exitCode, 0) << spo2.output;
    EXPECT_EQ(spo2.output, "ok\n1|0|2024-05-06 07:08:09|97|61|\n");
    const ProgramResult step = RunProgram(sqlite, {"-readonly", (m_program / "step.db").string(),
                                                   "pragma integrity_check; select * from StepInfo;"});
    EXPECT_EQ(step.exitCode, 0) << step.output;
    EXPECT_EQ(step.output, "ok\n1|0|2024-05-06|88|4321||\n");
}
