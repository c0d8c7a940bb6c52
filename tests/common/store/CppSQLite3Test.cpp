#include "common/store/CppSQLite3.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/text/CodePage.h"
#include "tests/support/AccessList.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/ReadOnlyFile.h"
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
#include <optional>
#include <ostream>
#include <stdio.h>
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

namespace {

// Gives what root put in the user's folder to the other user, as a copy an administrator made
// for them would be: no other user can put anything in a folder of the user's alone.
bool GiveToOtherUser(const std::string& path, mode_t mode)
{
    return ::lchown(path.c_str(), OtherUser::kUid, OtherUser::kUid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A file of the other user's that anyone may write, holding "theirs".
bool MakeTheirFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, "theirs", 6) == 6;
    return fd >= 0 && ::close(fd) == 0 && written && GiveToOtherUser(path, 0666);
}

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

// A link in place of a database leads SQLite nowhere, whether the database is to be made or
// only opened: the open is refused and the file the link leads to stays as it was. A file of
// another user's under the name of a database still to be made is not taken for it either:
// what SQLite writes there would be theirs to read.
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
    const std::string link = DbPath("spo2.db");
    const std::string planted = DbPath("step.db");
    const std::string target = DbPath("mine.db");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(MakeTheirFile(planted));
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
    EXPECT_EQ(ReadFileBytes(planted), "theirs");
    // A database of the user's own there is made and opened as ever.
    db.Open(DbPath("own.db").c_str());
    EXPECT_TRUE(db.IsOpen());
}

// SQLite writes a database in place, so it opens one only when it is the user's own with no
// other name: a database of another user's that anyone may write would take the user's rows for
// them to read, and a second name of the user's own database would hand them to whoever holds
// the other name. Made or only opened, either is refused with why, and neither file changes.
TEST_F(CppSQLite3Test, OnlyTheUsersOwnDatabaseOfOneNameIsOpenedForWriting)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const std::string theirs = DbPath("CaseManage.mdb");
    {
        CppSQLite3DB db;
        db.Open(theirs.c_str());
        db.ExecuteUpdate("create table t(v int)");
    }
    ASSERT_TRUE(GiveToOtherUser(theirs, 0666));
    const std::string mine = DbPath("mine.db");
    {
        CppSQLite3DB db;
        db.Open(mine.c_str());
        db.ExecuteUpdate("create table t(v int)");
    }
    const std::string second = DbPath("step.db");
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
    const std::string path = DbPath("spo2.db");
    const std::string journal = path + "-journal";
    CppSQLite3DB db;
    db.Open(path.c_str());
    db.ExecuteUpdate("create table t(v int)");
    db.ExecuteUpdate("insert into t values (1)");
    ASSERT_TRUE(MakeTheirFile(journal));

    EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("insert into t values (2)"); }),
              "SQLITE_CANTOPEN[14]: unable to open database file: " + journal + ": the file is another user's");
    EXPECT_EQ(ReadFileBytes(journal), "theirs");

    ASSERT_EQ(::unlink(journal.c_str()), 0);
    db.ExecuteUpdate("insert into t values (3)");
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 2);
}

// What keeps a database of the user's own from being written, in place before it is opened.
enum class Unwritable { File, FileSystem, Folder };

struct UnwritableCase {
    const char* name;
    Unwritable what;
    int error;
    RefusedFile::Step step;
    bool journal; // the journal is the file refused, else the database
};

const UnwritableCase kUnwritable[] = {
    // SQLite opens the database for reading only: each write is refused for why its open for
    // writing was.
    {"a file the user may only read", Unwritable::File, EACCES, RefusedFile::Step::Write, false},
    {"a read only file system", Unwritable::FileSystem, EROFS, RefusedFile::Step::Write, false},
    // Opened for writing, but no journal can be made beside it.
    {"a folder that takes no new file", Unwritable::Folder, EACCES, RefusedFile::Step::Make, true},
};

void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnwritableDatabase : public CppSQLite3Test, public ::testing::WithParamInterface<UnwritableCase> {};

// Such a database opens and is read as ever; a write is refused, and the failure carries the
// file at fault by the path the user knows, why, and what of it was refused, whichever thread
// writes; the rows stay as they were.
TEST_P(UnwritableDatabase, AWriteCarriesTheFileAndWhy)
{
    const UnwritableCase& c = GetParam();
    if (c.what == Unwritable::FileSystem && !OtherUser::Possible()) {
        GTEST_SKIP() << "a read-only file system needs a test running as root";
    }
    const std::string path = DbPath("CaseManage.mdb");
    {
        CppSQLite3DB db;
        db.Open(path.c_str());
        db.ExecuteUpdate("create table t(v int)");
        db.ExecuteUpdate("insert into t values (1)");
    }
    std::optional<ReadOnlyFile> disk;
    switch (c.what) {
    case Unwritable::File:
        ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
        break;
    case Unwritable::FileSystem:
        ASSERT_TRUE(disk.emplace(path).Ready());
        break;
    case Unwritable::Folder:
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0500), 0);
        break;
    }
    const OrdinaryFileRights rights;
    CppSQLite3DB db;
    db.Open(path.c_str(), false);
    EXPECT_EQ(db.ExecuteScalar("select v from t"), 1);
    const auto refusedWrite = [&] {
        std::optional<RefusedFile> refused;
        try {
            db.ExecuteUpdate("insert into t values (2)");
            ADD_FAILURE() << "the write went in";
        } catch (const CppSQLite3Exception& e) {
            EXPECT_EQ(e.ErrorCode() & 0xFF, SQLITE_READONLY) << e.ErrorMessage();
            refused = e.Refused();
        }
        return refused;
    };
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "written on another thread" : "written on the opening thread");
        std::optional<RefusedFile> refused;
        if (otherThread) {
            std::thread([&] { refused = refusedWrite(); }).join();
        } else {
            refused = refusedWrite();
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->path, c.journal ? path + "-journal" : path);
        EXPECT_EQ(refused->error, c.error);
        EXPECT_EQ(refused->step, c.step);
    }
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 1);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    db.Close();
    ::chmod(m_folder.Path().c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableDatabase, ::testing::ValuesIn(kUnwritable), CaseTestName<UnwritableCase>);

// A database delivered with the program for every user of the machine is root's: opened (not
// made) by another user, it is theirs to write as the installer meant, whatever its bits let
// others do (a file of the user's own with such bits is refused); one to be made is the user's
// own only.
TEST_F(CppSQLite3Test, ADatabaseRootInstalledIsOpenedButNotTakenForOneToMake)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    // The other user's own folder, where root installed the database.
    const std::filesystem::path folder = m_folder / "theirs";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    const std::string installed = (folder / "CaseManage.mdb").string();
    {
        CppSQLite3DB db;
        db.Open(installed.c_str());
        db.ExecuteUpdate("create table t(v int)");
    }
    ASSERT_EQ(::chmod(installed.c_str(), 0666), 0);
    ASSERT_TRUE(GiveToOtherUser(folder.string(), 0700));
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

// A store file SQLite finds in the store's folder (did not make), with the bits and the group
// another user could have read it by: the store itself, its journal or its write-ahead log.
struct FoundFileCase {
    const char* name;
    const char* suffix; // after the store's name: "" the store, "-journal", "-wal"
    mode_t mode;
    bool sharedGroup = false; // the file's group is the other user's, not the user's own private one
    bool accessList = false;  // an access list lets the other user read it
    bool taken = false;       // written, else refused naming the file
};

void PrintTo(const FoundFileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The tests run as root, whose group root is its own private group (no other account has it).
const FoundFileCase kFoundFiles[] = {
    {"a store found anyone may read", "", 0644},
    {"a store found its group may read, the group shared", "", 0640, true},
    {"a store found its group may write, the users own private group", "", 0660, false, false, true},
    {"a store found only the user may open", "", 0600, false, false, true},
    {"a store found only others may read", "", 0604},
    {"a journal found anyone may read", "-journal", 0644},
    {"a write ahead log found anyone may read", "-wal", 0644},
    {"a store with an access list granting another user", "", 0600, false, true},
};

class FoundStoreFiles : public ::testing::TestWithParam<FoundFileCase> {
protected:
    TempFolder m_folder;
};

} // namespace

// SQLite writes a store and its journals in place: what the user's transactions write lands in
// whatever file it finds under their names. A file of the user's that others may open (by its
// bits, its group or an access list) is read through a descriptor they opened while they could,
// whatever its bits become, so it is refused naming the file, and nothing of the user's is
// written into it or into the store. A file no one else could ever open is written as ever.
TEST_P(FoundStoreFiles, AreWrittenOnlyWhenNoOneElseCouldOpenThem)
{
    const FoundFileCase& c = GetParam();
    if ((c.sharedGroup || c.accessList) && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's group and access need a test running as root";
    }
    const std::filesystem::path store = m_folder / "spo2.db";
    const std::filesystem::path found = m_folder / ("spo2.db" + std::string(c.suffix));
    const bool wal = std::string(c.suffix) == "-wal";
    {
        CppSQLite3DB db;
        db.Open(store.string().c_str());
        if (wal) {
            db.ExecuteUpdate("pragma journal_mode=wal");
        }
        db.ExecuteUpdate("create table t(v text)");
        db.ExecuteUpdate("insert into t values ('earlier')");
    }
    if (found != store) {
        // An empty file of the user's under the journal's name, as another user left it.
        ASSERT_FALSE(std::filesystem::exists(found));
        WriteFileBytes(found, "");
    }
    ASSERT_EQ(::chmod(found.c_str(), c.mode), 0);
    if (c.sharedGroup) {
        ASSERT_EQ(::chown(found.c_str(), ::geteuid(), OtherUser::kUid), 0);
    }
    if (c.accessList) {
        ASSERT_TRUE(GrantUser(found, OtherUser::kUid, 4)) << "no access list on " << found;
    }
    const std::string storeBefore = ReadFileBytes(store);
    const std::string foundBefore = ReadFileBytes(found);

    std::optional<RefusedFile> refused;
    std::string message;
    {
        CppSQLite3DB db;
        try {
            db.Open(store.string().c_str());
            db.ExecuteUpdate("insert into t values ('the user''s reading')");
        } catch (const CppSQLite3Exception& e) {
            refused = e.Refused();
            message = e.ErrorMessage();
        }
    }
    if (c.taken) {
        EXPECT_FALSE(refused) << message;
        EXPECT_EQ(DatabaseRows(store, "select v from t"), "earlier\nthe user's reading\n");
        return;
    }
    ASSERT_TRUE(refused) << "written: " << DatabaseRows(store, "select v from t");
    EXPECT_EQ(refused->path, found);
    EXPECT_EQ(refused->error, kOthersMayReadError);
    EXPECT_NE(message.find(CodePage::WideToUtf8(SystemErrorText(kOthersMayReadError))), std::string::npos) << message;
    EXPECT_TRUE(ReadFileBytes(found) == foundBefore) << found << " took bytes of the user's";
    EXPECT_TRUE(ReadFileBytes(store) == storeBefore) << "the store changed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FoundStoreFiles, ::testing::ValuesIn(kFoundFiles), CaseTestName<FoundFileCase>);

namespace {

// One kind of folder a store may be asked to lie in, and what it gives.
struct StoreFolderCase {
    const char* name;
    // Lays out the folders below the test's root and gives the store's folder; empty when the
    // layout could not be made.
    std::function<std::filesystem::path(const std::filesystem::path& root)> lay;
    // The folder named as others may write or rename in, below the root; none when the store
    // is written there.
    const char* atFault;
};

void PrintTo(const StoreFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

std::filesystem::path Folder(const std::filesystem::path& path, mode_t mode, uid_t owner = ::geteuid(),
                             gid_t group = ::getegid())
{
    std::filesystem::create_directories(path);
    if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
        return {};
    }
    return path;
}

const StoreFolderCase kStoreFolders[] = {
    {"the user's own folder", [](const auto& root) { return Folder(root / "mine", 0700); }, nullptr},
    {"a folder of the user's private group, as a umask of 002 makes it",
     [](const auto& root) { return Folder(root / "mine", 0775); }, nullptr},
    {"the user's own folder in a sticky folder of root's, as in /tmp",
     [](const auto& root) {
         return Folder(root / "sticky", 01777, 0).empty() ? std::filesystem::path() : Folder(root / "sticky/mine", 0700);
     },
     nullptr},
    {"a folder everyone may write", [](const auto& root) { return Folder(root / "shared", 0777); }, "shared"},
    {"a folder of the user's everyone may write, sticky", [](const auto& root) { return Folder(root / "shared", 01777); },
     "shared"},
    {"a folder shared with another user's group",
     [](const auto& root) { return Folder(root / "team", 02770, ::geteuid(), OtherUser::kUid); }, "team"},
    {"the user's own folder in a folder everyone may write",
     [](const auto& root) {
         return Folder(root / "shared", 0777).empty() ? std::filesystem::path() : Folder(root / "shared/mine", 0700);
     },
     "shared"},
    {"the user's own folder in a folder shared with another user's group",
     [](const auto& root) {
         return Folder(root / "team", 02770, ::geteuid(), OtherUser::kUid).empty() ? std::filesystem::path()
                                                                                   : Folder(root / "team/mine", 0700);
     },
     "team"},
    {"the user's own folder in a sticky folder of another user's",
     [](const auto& root) {
         return Folder(root / "sticky", 01777, OtherUser::kUid, OtherUser::kUid).empty()
             ? std::filesystem::path()
             : Folder(root / "sticky/mine", 0700);
     },
     "sticky"},
    {"the user's own folder in a folder of another user's",
     [](const auto& root) {
         return Folder(root / "theirs", 0755, OtherUser::kUid, OtherUser::kUid).empty() ? std::filesystem::path()
                                                                                       : Folder(root / "theirs/mine", 0700);
     },
     "theirs"},
    {"the user's own folder deep below a folder everyone may write",
     [](const auto& root) {
         return Folder(root / "shared", 0777).empty() ? std::filesystem::path() : Folder(root / "shared/a/b/mine", 0700);
     },
     "shared"},
};

class StoreFolders : public ::testing::TestWithParam<StoreFolderCase> {
protected:
    TempFolder m_root;
};

} // namespace

// SQLite makes files beside a store by name (its journals, with the bits of whatever stands
// under the store's name): a store is written only in a folder no one else may write, whose way
// no one else may rename. Elsewhere the open is refused naming the folder others may write or
// rename in, and nothing is made there.
TEST_P(StoreFolders, AreWrittenOnlyWhereNoOneElseMayChangeThem)
{
    const StoreFolderCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    const std::filesystem::path root = std::filesystem::canonical(m_root.Path());
    const std::filesystem::path folder = c.lay(root);
    ASSERT_FALSE(folder.empty());
    const std::string path = (folder / "spo2.db").string();
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "made when missing" : "opened only");
        if (!create && !c.atFault) {
            continue;
        }
        if (!create) {
            // A store of the user's own found there is not written either.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        CppSQLite3DB db;
        std::optional<RefusedFile> refused;
        try {
            db.Open(path.c_str(), create);
            db.ExecuteUpdate("create table t(v text)");
            db.ExecuteUpdate("insert into t values ('the user''s reading')");
        } catch (const CppSQLite3Exception& e) {
            refused = e.Refused();
            if (!refused) {
                ADD_FAILURE() << e.ErrorMessage();
            }
        }
        if (!c.atFault) {
            EXPECT_FALSE(refused) << refused->path << ": " << refused->error;
            EXPECT_EQ(DatabaseRows(path, "select v from t"), "the user's reading\n");
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->path, root / c.atFault);
        EXPECT_EQ(refused->error, kSharedStoreFolderError);
        EXPECT_FALSE(db.IsOpen());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, (create ? std::vector<std::string>{} : std::vector<std::string>{"spo2.db"}));
        if (!create) {
            EXPECT_EQ(std::filesystem::file_size(path), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreFolders, ::testing::ValuesIn(kStoreFolders), CaseTestName<StoreFolderCase>);

// Where another user may write the store's folder, what they could do as SQLite opens the store
// never meets it: the store is refused before SQLite opens anything. Neither their removal of
// the store's name as it is made (SQLite would make it again itself, open to them), nor their
// file anyone may write exchanged with the user's store as a transaction starts (its journal
// would take their file's bits), gets a byte of the user's.
TEST_F(CppSQLite3Test, WhatAnotherUserDoesAsSQLiteOpensAStoreInAFolderTheyMayWriteMeetsNothing)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const std::string theirBytes = EmptyDatabaseBytes(m_folder.Path());
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "their file exchanged with the store as a transaction starts"
                              : "the store's name removed as it is made");
        const std::filesystem::path shared = m_folder / (exchange ? "exchanged" : "removed");
        ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
        const std::string store = (shared / "spo2.db").string();
        const std::string theirs = (shared / "theirs.db").string();
        if (exchange) {
            const int fd = ::open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
            ASSERT_TRUE(OtherUser::Run([&] {
                const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                const bool written = fd >= 0 && ::fchmod(fd, 0666) == 0 &&
                    ::write(fd, theirBytes.data(), theirBytes.size()) == static_cast<ssize_t>(theirBytes.size());
                return fd >= 0 && ::close(fd) == 0 && written;
            }));
        }
        const BeforeSqliteOpens attack(exchange ? "spo2.db-journal" : "spo2.db", [&] {
            EXPECT_TRUE(OtherUser::Run([&] {
                return exchange ? ::renameat2(AT_FDCWD, store.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0
                                : ::unlink(store.c_str()) == 0;
            }));
        });
        CppSQLite3DB db;
        std::optional<RefusedFile> refused;
        try {
            db.Open(store.c_str(), !exchange);
            db.ExecuteUpdate("create table if not exists t(v text)");
            db.ExecuteUpdate("begin");
            db.ExecuteUpdate("insert into t values ('the user''s reading')");
            db.ExecuteUpdate("commit");
        } catch (const CppSQLite3Exception& e) {
            refused = e.Refused();
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->path, shared);
        EXPECT_EQ(refused->error, kSharedStoreFolderError);
        EXPECT_FALSE(attack.Ran());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (exchange ? std::vector<std::string>{"spo2.db", "theirs.db"} : std::vector<std::string>{}));
        if (exchange) {
            EXPECT_TRUE(ReadFileBytes(theirs) == theirBytes) << "the other user's file changed";
            EXPECT_EQ(std::filesystem::file_size(store), 0u);
        }
    }
}

// SQLite makes the journal beside a database under its name, as a transaction starts. Whatever
// stands under that name by then that is not the user's own of one name is not taken, even in
// the user's own folder (put there by root, or by the user): the step fails naming the journal
// and why, the user's files and the one planted keep every byte, and the database keeps its
// rows (read again once the journal is gone: a journal standing there is one to roll back from).
TEST_F(CppSQLite3Test, WhatStandsUnderAJournalsNameAsSQLiteOpensItIsRefusedAndGetsNothing)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const std::string notes = DbPath("notes.txt");
    WriteFileBytes(notes, "the user's notes");
    const struct {
        const char* name;
        std::function<bool(const std::string& journal)> plant;
        const char* why;
    } cases[] = {
        {"a file of another user's anyone may write", MakeTheirFile, "the file is another user's"},
        {"a link to the user's notes", [&](const std::string& journal) { return ::symlink(notes.c_str(), journal.c_str()) == 0; },
         "a symbolic link is in its place"},
        {"a second name of the user's notes", [&](const std::string& journal) { return ::link(notes.c_str(), journal.c_str()) == 0; },
         "the file has a second name (a hard link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DbPath("spo2.db");
        const std::string journal = path + "-journal";
        CppSQLite3DB db;
        db.Open(path.c_str());
        db.ExecuteUpdate("create table if not exists t(v text)");
        db.ExecuteUpdate("delete from t");
        db.ExecuteUpdate("insert into t values ('first')");
        const BeforeSqliteOpens plant("spo2.db-journal", [&] { EXPECT_TRUE(c.plant(journal)); });
        EXPECT_EQ(MessageOf([&] { db.ExecuteUpdate("insert into t values ('the user''s reading')"); }),
                  "SQLITE_CANTOPEN[14]: unable to open database file: " + journal + ": " + c.why);
        ASSERT_TRUE(plant.Ran());
        EXPECT_EQ(ReadFileBytes(notes), "the user's notes");
        if (std::string(c.why) == "the file is another user's") {
            EXPECT_EQ(ReadFileBytes(journal), "theirs");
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
