#include "common/store/CppSQLite3.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/SqliteOpens.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CppSQLite3Test : public ::testing::Test {
protected:
    std::string DbPath(const std::string& name = "test.db") const { return (m_folder / name).string(); }

    // Runs the call and returns the message of the exception it throws ("" when none).
    static std::string MessageOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CppSQLite3Exception& e) {
            return e.ErrorMessage();
        }
        return {};
    }

    TempFolder m_folder;
};

} // namespace

TEST(CppSQLite3ExceptionTest, MessageNamesTheCode)
{
    struct Case {
        int code;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {0, "fine", "SQLITE_OK[0]: fine"},
        {1, "near \"x\": syntax error", "SQLITE_ERROR[1]: near \"x\": syntax error"},
        {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
        {14, "unable to open database file", "SQLITE_CANTOPEN[14]: unable to open database file"},
        {19, "UNIQUE constraint failed", "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed"},
        {25, "", "SQLITE_RANGE[25]: "},
        {26, "what", "UNKNOWN_ERROR[26]: what"},
        {100, "row", "SQLITE_ROW[100]: row"},
        {101, "done", "SQLITE_DONE[101]: done"},
        {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
        {-1, nullptr, "UNKNOWN_ERROR[-1]: "},
    };
    for (const Case& c : cases) {
        const CppSQLite3Exception e(c.code, c.text);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_STREQ(e.ErrorMessage(), c.message);
        const CppSQLite3Exception copy(e);
        EXPECT_EQ(copy.ErrorCode(), c.code);
        EXPECT_STREQ(copy.ErrorMessage(), c.message);
    }
}

TEST(CppSQLite3ExceptionTest, FreesTextAllocatedBySqlite)
{
    char* text = sqlite3_mprintf("%s", "allocated by sqlite");
    const CppSQLite3Exception e(1, text, true);
    EXPECT_STREQ(e.ErrorMessage(), "SQLITE_ERROR[1]: allocated by sqlite");
}

TEST(CppSQLite3SqlTextTest, FormatDoublesQuotes)
{
    CppSQLite3SqlText text;
    EXPECT_STREQ(text.Format("select '%q', %d", "it's", 7), "select 'it''s', 7");
    text.Clear();
    EXPECT_EQ(text.Text(), nullptr);
}

TEST_F(CppSQLite3Test, EveryOperationOnAClosedDatabaseThrowsNotOpen)
{
    CppSQLite3DB db;
    const std::function<void()> calls[] = {
        [&] { db.ExecuteUpdate("create table t(a)"); },
        [&] { db.ExecuteQuery("select 1"); },
        [&] { db.ExecuteScalar("select 1"); },
        [&] { db.TableExists("t"); },
        [&] { db.CompileStatement("select 1"); },
        [&] { db.GetTable("select 1"); },
        [&] { db.LastRowId(); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(MessageOf(call), "CPPSQLITE_ERROR[1000]: Database not open");
    }
    EXPECT_NO_THROW(db.Close());
}

TEST_F(CppSQLite3Test, InsertAndReadBackByNameAndIndex)
{
    CppSQLite3DB db;
    EXPECT_EQ(db.BusyTimeout(), 60000);
    db.Open(DbPath().c_str());
    EXPECT_FALSE(db.TableExists("t"));
    EXPECT_EQ(db.ExecuteUpdate("create table t(id integer primary key autoincrement, name text, value int)"), 0);
    EXPECT_TRUE(db.TableExists("t"));
    EXPECT_EQ(db.ExecuteUpdate("insert into t(name, value) values ('one', 1), ('two', NULL)"), 2);

    CppSQLite3Query query = db.ExecuteQuery("select id, name, value from t order by id");
    EXPECT_EQ(query.ColumnCount(), 3);
    ASSERT_FALSE(query.IsDone());
    EXPECT_EQ(query.GetInt("id"), 1);
    EXPECT_STREQ(query.GetText("name"), "one");
    EXPECT_EQ(query.GetInt(2, -7), 1);
    EXPECT_EQ(query.NextRow(), SQLITE_ROW);
    EXPECT_STREQ(query.GetText(1), "two");
    EXPECT_EQ(query.ColumnType(2), SQLITE_NULL);
    EXPECT_EQ(query.GetInt("value", -7), -7);
    EXPECT_STREQ(query.GetText("value", "none"), "none");
    EXPECT_EQ(query.NextRow(), SQLITE_DONE);
    EXPECT_TRUE(query.IsDone());
    query.Finalize();
    EXPECT_EQ(MessageOf([&] { query.IsDone(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(CppSQLite3Test, CursorRejectsUnknownFieldsAndIndexes)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table t(Name text); insert into t values ('x')");
    CppSQLite3Query query = db.ExecuteQuery("select Name from t");
    EXPECT_EQ(MessageOf([&] { query.GetInt("nosuch"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    // Names match exactly, case included.
    EXPECT_EQ(MessageOf([&] { query.GetText("name"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(MessageOf([&] { query.ColumnIndex(nullptr); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(MessageOf([&] { query.ColumnType(1); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(MessageOf([&] { query.ColumnType(-1); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
}

TEST_F(CppSQLite3Test, ScalarQueries)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table t(id integer primary key)");
    // The maximum of an empty table is one row holding NULL.
    EXPECT_EQ(db.ExecuteScalar("select max(id) from t", -3), -3);
    EXPECT_EQ(MessageOf([&] { db.ExecuteScalar("select id from t"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
    EXPECT_EQ(db.ExecuteScalar("select 42"), 42);
}

TEST_F(CppSQLite3Test, SqlErrorsCarrySqliteCodeAndText)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("create tabel t(a)"); }),
              "SQLITE_ERROR[1]: near \"tabel\": syntax error");
    EXPECT_EQ(MessageOf([&] { db.ExecuteQuery("select * from missing"); }),
              "SQLITE_ERROR[1]: no such table: missing");
    db.ExecuteUpdate("create table u(a unique); insert into u values (1)");
    EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("insert into u values (1)"); }),
              "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: u.a");
}

// The table name is bound, never pasted: quotes in it cannot widen the question, and
// names longer than any fixed buffer still work.
TEST_F(CppSQLite3Test, TableExistsBindsTheName)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table real_table(a)");
    EXPECT_TRUE(db.TableExists("real_table"));
    EXPECT_FALSE(db.TableExists("missing"));
    EXPECT_FALSE(db.TableExists("x' or '1'='1"));
    EXPECT_FALSE(db.TableExists("x' or type='table' --"));
    EXPECT_FALSE(db.TableExists(""));

    const std::string longName(300, 'n');
    EXPECT_FALSE(db.TableExists(longName.c_str()));
    db.ExecuteUpdate(("create table " + longName + "(a)").c_str());
    EXPECT_TRUE(db.TableExists(longName.c_str()));

    const std::string quoted = "it's";
    db.ExecuteUpdate("create table \"it's\"(a)");
    EXPECT_TRUE(db.TableExists(quoted.c_str()));
}

// A failed open leaves nothing behind: the handle SQLite hands back is closed, the object
// stays closed and can open another file afterwards.
TEST_F(CppSQLite3Test, FailedOpenClosesTheHandle)
{
    CppSQLite3DB db;
    const std::string bad = (m_folder / "no-such-folder" / "x.db").string();
    EXPECT_EQ(MessageOf([&] { db.Open(bad.c_str()); }), "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_FALSE(db.IsOpen());

    const sqlite3_int64 before = sqlite3_memory_used();
    for (int i = 0; i < 50; ++i) {
        EXPECT_THROW(db.Open(bad.c_str()), CppSQLite3Exception);
    }
    EXPECT_EQ(sqlite3_memory_used(), before);

    // Opening an existing file only, without creating it.
    EXPECT_EQ(MessageOf([&] { db.Open(DbPath("absent.db").c_str(), false); }),
              "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "absent.db"));

    db.Open(DbPath().c_str());
    EXPECT_TRUE(db.IsOpen());
}

// A database file that cannot be opened carries why as the system's number (or the file
// seam's own), for a caller that words it in its user's language; SQLite's failures carry none.
TEST_F(CppSQLite3Test, AFileThatCannotBeOpenedCarriesWhy)
{
    const auto whyOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const CppSQLite3Exception& e) {
            const CppSQLite3Exception copy(e);
            return copy.SystemError();
        }
        return -1;
    };
    CppSQLite3DB db;
    EXPECT_EQ(whyOf([&] { db.Open(DbPath("absent.db").c_str(), false); }), ENOENT);
    std::filesystem::create_directory(m_folder / "folder.db");
    EXPECT_EQ(whyOf([&] { db.Open(DbPath("folder.db").c_str(), false); }), EISDIR);
    db.Open(DbPath("real.db").c_str());
    db.Close();
    std::filesystem::create_symlink(m_folder / "real.db", m_folder / "link.db");
    EXPECT_EQ(whyOf([&] { db.Open(DbPath("link.db").c_str(), false); }), ELOOP);
    db.Open(DbPath("real.db").c_str());
    EXPECT_EQ(whyOf([&] { db.ExecuteUpdate("select * from nowhere"); }), 0);
}

TEST_F(CppSQLite3Test, CloseWithALiveStatementFailsAndDestructorStillReleases)
{
    auto db = std::make_unique<CppSQLite3DB>();
    db->Open(DbPath().c_str());
    db->ExecuteUpdate("create table t(a); insert into t values (1)");
    CppSQLite3Query query = db->ExecuteQuery("select a from t");
    EXPECT_EQ(MessageOf([&] { db->Close(); }), "CPPSQLITE_ERROR[1000]: Unable to close database");
    EXPECT_TRUE(db->IsOpen());
    // The destructor never throws; the connection goes once the statement is finalized.
    EXPECT_NO_THROW(db.reset());
    EXPECT_NO_THROW(query.Finalize());
}

TEST_F(CppSQLite3Test, OneConnectionWritesAnotherReads)
{
    CppSQLite3DB writer;
    writer.Open(DbPath().c_str());
    writer.ExecuteUpdate("create table t(a text)");
    writer.ExecuteUpdate("insert into t values ('from writer')");

    CppSQLite3DB reader;
    reader.Open(DbPath().c_str(), false);
    EXPECT_TRUE(reader.TableExists("t"));
    CppSQLite3Query query = reader.ExecuteQuery("select a from t");
    ASSERT_FALSE(query.IsDone());
    EXPECT_STREQ(query.GetText(0), "from writer");
}

// A second connection holding the write lock: the busy time-out decides how long a writer
// waits before "database is locked".
TEST_F(CppSQLite3Test, BusyTimeoutWaitsForALockHeldElsewhere)
{
    CppSQLite3DB writer;
    writer.Open(DbPath().c_str());
    writer.ExecuteUpdate("create table t(a)");

    CppSQLite3DB holder;
    holder.Open(DbPath().c_str());
    holder.ExecuteUpdate("begin exclusive");

    writer.SetBusyTimeout(150);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { writer.ExecuteUpdate("insert into t values (1)"); }),
              "SQLITE_BUSY[5]: database is locked");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

    // With the default minute the writer waits until the holder lets go.
    writer.SetBusyTimeout(60000);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.ExecuteUpdate("commit");
    });
    EXPECT_EQ(writer.ExecuteUpdate("insert into t values (2)"), 1);
    release.join();
    EXPECT_EQ(holder.ExecuteScalar("select count(*) from t"), 1);
}

TEST_F(CppSQLite3Test, StatementsBindValuesVerbatim)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table t(id integer primary key, name text, n int, x real, b blob)");
    CppSQLite3Statement insert = db.CompileStatement("insert into t(name, n, x, b) values (?, :n, ?, ?)");
    EXPECT_EQ(insert.ParamCount(), 4);
    EXPECT_EQ(insert.ParamIndex(":n"), 2);
    const std::string hostile = "O'Brien'); drop table t; --";
    insert.Bind(1, hostile);
    insert.Bind(2, int64_t{5000000000});
    insert.Bind(3, 2.5);
    insert.BindBlob(4, std::string("\0\1\2", 3));
    EXPECT_EQ(insert.ExecuteUpdate(), 1);
    EXPECT_EQ(db.LastRowId(), 1);
    insert.Bind(1, "second");
    insert.BindNull(2);
    EXPECT_EQ(insert.ExecuteUpdate(), 1);
    EXPECT_EQ(db.LastRowId(), 2);
    EXPECT_EQ(MessageOf([&] { insert.Bind(9, 1); }), "SQLITE_RANGE[25]: column index out of range");

    CppSQLite3Statement select = db.CompileStatement("select name, n, x, b from t where id = ?");
    select.Bind(1, 1);
    {
        CppSQLite3Query query = select.ExecuteQuery();
        ASSERT_FALSE(query.IsDone());
        EXPECT_EQ(query.GetText(0), hostile);
        EXPECT_EQ(query.GetInt64(1), 5000000000);
        EXPECT_DOUBLE_EQ(query.GetDouble(2), 2.5);
        EXPECT_EQ(query.GetBlob(3), std::string("\0\1\2", 3));
    }
    // The statement outlives its query and runs again with new values.
    select.Reset();
    select.Bind(1, 2);
    CppSQLite3Table table = select.GetTable();
    ASSERT_EQ(table.NumRows(), 1);
    EXPECT_STREQ(table.GetText("name"), "second");
    EXPECT_TRUE(table.FieldIsNull(1));
    EXPECT_EQ(table.GetInt("n", -1), -1);
    EXPECT_EQ(table.FieldValue(1), nullptr);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 2);
}

TEST_F(CppSQLite3Test, TableHoldsAllRows)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table t(a int, b text); insert into t values (1, 'x'), (2, NULL), (3, 'z')");
    CppSQLite3Table table = db.GetTable("select a, b from t order by a");
    EXPECT_EQ(table.NumFields(), 2);
    EXPECT_EQ(table.NumRows(), 3);
    EXPECT_STREQ(table.FieldName(1), "b");
    table.SetRow(2);
    EXPECT_EQ(table.GetInt("a"), 3);
    EXPECT_STREQ(table.GetText(1), "z");
    table.SetRow(1);
    EXPECT_STREQ(table.GetText("b", "null"), "null");
    EXPECT_EQ(MessageOf([&] { table.SetRow(3); }), "CPPSQLITE_ERROR[1000]: Invalid row index requested");
    EXPECT_EQ(MessageOf([&] { table.GetInt("c"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
}

TEST_F(CppSQLite3Test, ColumnMetadataNamesOriginAndDeclaration)
{
    CppSQLite3DB db;
    db.Open(DbPath().c_str());
    db.ExecuteUpdate("create table t(id integer primary key autoincrement, name TEXT(50) not null)");
    CppSQLite3Query query = db.ExecuteQuery("select name as n, 1 + 1 from t");
    EXPECT_STREQ(query.ColumnName(0), "n");
    EXPECT_EQ(query.ColumnOriginName(0), "name");
    EXPECT_EQ(query.ColumnTableName(0), "t");
    EXPECT_EQ(query.ColumnDeclType(0), "TEXT(50)");
    EXPECT_EQ(query.ColumnTableName(1), "");
    const CppSQLite3DB::ColumnInfo id = db.TableColumnInfo("t", "id");
    EXPECT_TRUE(id.primaryKey);
    EXPECT_TRUE(id.autoIncrement);
    EXPECT_TRUE(db.TableColumnInfo("t", "name").notNull);
    EXPECT_THROW(db.TableColumnInfo("t", "missing"), CppSQLite3Exception);
}

// A new database holds health data: it and its journals are the owner's alone, whatever the
// umask lets through; an existing database keeps its mode.
TEST_F(CppSQLite3Test, ANewDatabaseIsTheOwnersOnly)
{
    const mode_t before = ::umask(022);
    const auto mode = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    {
        CppSQLite3DB db;
        db.Open(DbPath().c_str());
        db.ExecuteUpdate("create table t(v int)");
        db.ExecuteUpdate("begin");
        db.ExecuteUpdate("insert into t values (1)");
        EXPECT_EQ(mode(DbPath() + "-journal"), 0600u);
        db.ExecuteUpdate("commit");
    }
    EXPECT_EQ(mode(DbPath()), 0600u);
    ::chmod(DbPath().c_str(), 0640);
    {
        CppSQLite3DB db;
        db.Open(DbPath().c_str());
        db.ExecuteUpdate("insert into t values (2)");
    }
    EXPECT_EQ(mode(DbPath()), 0640u);
    ::umask(before);
}

// The databases lie in folders other users may write. A link another user put in place of
// one leads SQLite nowhere, whether the database is to be made or only opened: the open is
// refused and the file the link leads to stays as it was. A file another user put under the
// name of a database still to be made is not taken for it either: what SQLite writes there
// would be theirs to read.
TEST_F(CppSQLite3Test, ALinkOrAnotherUsersFileInPlaceOfADatabaseIsRefused)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    {
        CppSQLite3DB mine;
        mine.Open(DbPath("mine.db").c_str());
        mine.ExecuteUpdate("create table t(v int)");
        mine.ExecuteUpdate("insert into t values (1)");
    }
    const std::string before = ReadFileBytes(DbPath("mine.db"));
    const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string link = (shared / "spo2.db").string();
    const std::string planted = (shared / "step.db").string();
    const std::string target = DbPath("mine.db");
    ASSERT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return ::symlink(target.c_str(), link.c_str()) == 0 && fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "made when missing" : "opened only");
        CppSQLite3DB db;
        EXPECT_EQ(MessageOf([&] { db.Open(link.c_str(), create); }),
                  "SQLITE_CANTOPEN[14]: unable to open database file: a symbolic link is in its place");
        EXPECT_FALSE(db.IsOpen());
    }
    CppSQLite3DB db;
    EXPECT_EQ(MessageOf([&] { db.Open(planted.c_str()); }),
              "SQLITE_CANTOPEN[14]: unable to open database file: the file is another user's");
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(std::filesystem::file_size(planted), 0u);
    // A database of the user's own there is made and opened as ever.
    db.Open((shared / "own.db").string().c_str());
    EXPECT_TRUE(db.IsOpen());
}

// SQLite writes a database in place, so it opens one only when it is the user's own with no
// other name: a database another user put there, that anyone may write, would take the user's
// rows for them to read, and a second name of the user's own database would hand them to
// whoever holds the other name. Made or only opened, either is refused with why, and neither
// file changes.
TEST_F(CppSQLite3Test, OnlyTheUsersOwnDatabaseOfOneNameIsOpenedForWriting)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string theirs = (shared / "CaseManage.mdb").string();
    ASSERT_TRUE(OtherUser::Run([&] {
        CppSQLite3DB db;
        try {
            db.Open(theirs.c_str());
            db.ExecuteUpdate("create table t(v int)");
            db.Close();
        } catch (const CppSQLite3Exception&) {
            return false;
        }
        return ::chmod(theirs.c_str(), 0666) == 0;
    }));
    const std::string mine = DbPath("mine.db");
    {
        CppSQLite3DB db;
        db.Open(mine.c_str());
        db.ExecuteUpdate("create table t(v int)");
    }
    const std::string second = (shared / "step.db").string();
    ASSERT_EQ(::link(mine.c_str(), second.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        const char* why;
    } cases[] = {
        {"another user's database anyone may write", theirs, "the file is another user's"},
        {"a second name of the user's database", second, "the file has a second name (a hard link)"},
    };
    for (const auto& c : cases) {
        const std::string before = ReadFileBytes(c.path);
        for (const bool create : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (create ? ", made when missing" : ", opened only"));
            CppSQLite3DB db;
            EXPECT_EQ(MessageOf([&] {
                          db.Open(c.path.c_str(), create);
                          db.ExecuteUpdate("insert into t values (7)");
                      }),
                      std::string("SQLITE_CANTOPEN[14]: unable to open database file: ") + c.why);
            EXPECT_FALSE(db.IsOpen());
            EXPECT_TRUE(ReadFileBytes(c.path) == before);
        }
    }
}

// SQLite writes its journal beside the database, in place where a file stands under its name:
// another user's journal anyone may write would read every page a transaction changes (and a
// hot one of theirs would write the user's database in the rollback). It is not taken: the
// step fails naming the journal and why, the journal stays as it was, and once it is gone
// the database is written as ever.
TEST_F(CppSQLite3Test, AnotherUsersJournalBesideADatabaseIsNotTaken)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string path = (shared / "spo2.db").string();
    const std::string journal = path + "-journal";
    CppSQLite3DB db;
    db.Open(path.c_str());
    db.ExecuteUpdate("create table t(v int)");
    db.ExecuteUpdate("insert into t values (1)");
    ASSERT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));

    EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("insert into t values (2)"); }),
              "SQLITE_CANTOPEN[14]: unable to open database file: " + journal + ": the file is another user's");
    struct stat st {};
    ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OtherUser::kUid);
    EXPECT_EQ(st.st_size, 0);

    ASSERT_EQ(::unlink(journal.c_str()), 0);
    db.ExecuteUpdate("insert into t values (3)");
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 2);
}

// A database delivered with the program for every user of the machine is root's: opened (not
// made) by another user, it is theirs to write as the installer meant; one to be made is the
// user's own only.
TEST_F(CppSQLite3Test, ADatabaseRootInstalledIsOpenedButNotTakenForOneToMake)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string installed = (shared / "CaseManage.mdb").string();
    {
        CppSQLite3DB db;
        db.Open(installed.c_str());
        db.ExecuteUpdate("create table t(v int)");
    }
    ASSERT_EQ(::chmod(installed.c_str(), 0666), 0);
    EXPECT_TRUE(OtherUser::Run([&] {
        CppSQLite3DB db;
        try {
            db.Open(installed.c_str(), false);
            db.ExecuteUpdate("insert into t values (1)");
            return true;
        } catch (const CppSQLite3Exception&) {
            return false;
        }
    }));
    EXPECT_TRUE(OtherUser::Run([&] {
        CppSQLite3DB db;
        try {
            db.Open(installed.c_str(), true);
            return false;
        } catch (const CppSQLite3Exception& e) {
            return std::string(e.ErrorMessage()) == "SQLITE_CANTOPEN[14]: unable to open database file: the file is another user's";
        }
    }));
}

namespace {

// The bytes of a database of one empty table t(v text), as another user would put one there.
std::string EmptyDatabaseBytes(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "empty.db";
    {
        CppSQLite3DB db;
        db.Open(path.string().c_str());
        db.ExecuteUpdate("create table t(v text)");
    }
    const std::string bytes = ReadFileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

} // namespace

// Another user who may write the folder above a store's can, as SQLite opens the database,
// move the user's folder aside and put a folder of theirs under its name, holding a database
// of theirs anyone may write. SQLite opens the database in the folder that was reached and
// looked at, wherever it was moved: the user's row goes into the user's own database, its
// journal beside it, and no byte of the user's into theirs.
TEST_F(CppSQLite3Test, AFolderSwappedInAsSQLiteOpensTheDatabaseGetsNothingOfTheUsers)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    const std::string theirs = EmptyDatabaseBytes(m_folder.Path());
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "made when missing" : "opened only");
        const std::filesystem::path shared = m_folder / (create ? "made" : "opened");
        ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
        const std::filesystem::path mine = shared / "Step";
        const std::filesystem::path aside = shared / "Step.aside";
        std::filesystem::create_directory(mine);
        ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
        if (!create) {
            CppSQLite3DB db;
            db.Open((mine / "spo2.db").string().c_str());
            db.ExecuteUpdate("create table t(v text)");
        }
        const BeforeSqliteOpens swap("spo2.db", [&] {
            EXPECT_TRUE(OtherUser::Run([&] {
                if (::rename(mine.c_str(), aside.c_str()) != 0 || ::mkdir(mine.c_str(), 0777) != 0 ||
                    ::chmod(mine.c_str(), 0777) != 0) {
                    return false;
                }
                const int fd = ::open((mine / "spo2.db").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                const bool written = fd >= 0 && ::fchmod(fd, 0666) == 0 &&
                    ::write(fd, theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
                return fd >= 0 && ::close(fd) == 0 && written;
            }));
        });
        {
            CppSQLite3DB db;
            db.Open((mine / "spo2.db").string().c_str(), create);
            ASSERT_TRUE(swap.Ran());
            db.ExecuteUpdate("create table if not exists t(v text)");
            db.ExecuteUpdate("begin");
            db.ExecuteUpdate("insert into t values ('the user''s reading')");
            db.ExecuteUpdate("commit");
        }
        EXPECT_TRUE(ReadFileBytes(mine / "spo2.db") == theirs) << "the other user's database changed";
        EXPECT_EQ(FileNamesIn(mine), std::vector<std::string>{"spo2.db"});
        EXPECT_EQ(DatabaseRows(aside / "spo2.db", "select v from t"), "the user's reading\n");
    }
}

// SQLite makes the journal beside a database under its name, as a transaction starts. Whatever
// another user puts under that name as SQLite opens it is not taken: the step fails naming the
// journal and why, the user's files and theirs keep every byte, and the database keeps its rows
// (read again once the journal is gone: a journal standing there is one to roll back from).
TEST_F(CppSQLite3Test, WhatIsPlantedAsSQLiteOpensAJournalIsRefusedAndGetsNothing)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const struct {
        Plant plant;
        const char* why;
    } cases[] = {
        {Plant::OpenFile, "the file is another user's"},
        {Plant::SymbolicLink, "a symbolic link is in its place"},
        {Plant::HardLink, "the file has a second name (a hard link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PlantName(c.plant));
        const PrivateFiles victim(m_folder / (std::string("home-") + PlantName(c.plant)));
        const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path(), PlantName(c.plant));
        ASSERT_FALSE(shared.empty());
        const std::string path = (shared / "spo2.db").string();
        const std::string journal = path + "-journal";
        CppSQLite3DB db;
        db.Open(path.c_str());
        db.ExecuteUpdate("create table t(v text)");
        db.ExecuteUpdate("insert into t values ('first')");
        // What was planted is kept open, to see afterwards that no byte of the user's reached it.
        int planted = -1;
        const BeforeSqliteOpens plant("spo2.db-journal", [&] {
            EXPECT_TRUE(PlantAsOtherUser(c.plant, journal, victim));
            planted = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
        EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("insert into t values ('the user''s reading')"); }),
                  "SQLITE_CANTOPEN[14]: unable to open database file: " + journal + ": " + c.why);
        ASSERT_TRUE(plant.Ran());
        EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
        if (c.plant == Plant::OpenFile) {
            ASSERT_GE(planted, 0);
            char bytes[64] = {};
            EXPECT_EQ(std::string(bytes, static_cast<size_t>(std::max<ssize_t>(0, ::pread(planted, bytes, sizeof bytes, 0)))),
                      "theirs");
        }
        if (planted >= 0) {
            ::close(planted);
        }
        // Once it is gone, the database reads as it was.
        ASSERT_EQ(::unlink(journal.c_str()), 0);
        EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 1);
    }
}

// A connection closed with a statement still open lives on until the statement is finalized,
// and its database and journals stay in the folder it was opened in: the folder is held for as
// long as SQLite keeps the connection, however the descriptors freed since are taken again.
TEST_F(CppSQLite3Test, TheFolderStaysHeldAsLongAsTheConnection)
{
    auto db = std::make_unique<CppSQLite3DB>();
    db->Open(DbPath().c_str());
    db->ExecuteUpdate("create table t(v int)");
    CppSQLite3Statement insert = db->CompileStatement("insert into t values (?)");
    EXPECT_NO_THROW(db.reset());
    const TempFolder elsewhere;
    std::vector<int> taken;
    for (int i = 0; i < 32; ++i) {
        taken.push_back(::open(elsewhere.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    insert.Bind(1, 7);
    EXPECT_EQ(insert.ExecuteUpdate(), 1);
    insert.Finalize();
    for (const int fd : taken) {
        ::close(fd);
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    EXPECT_EQ(DatabaseRows(DbPath(), "select v from t"), "7\n");
}
