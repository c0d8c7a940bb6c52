/*
 * Tests the ADO-style classes CADODatabase, CADORecordset and CADOCommand over a SQLite case store
 * file. The tests cover connection strings, failures carrying a provider code and description,
 * conversion of values into typed fields, edit states, bound parameters, forward-only reads,
 * waiting on another connection's lock, and the refusal of store files or folders others could
 * tamper with. The fixture saves the global case-store password, creates an empty "CaseManage.mdb"
 * in a temporary folder and restores the password afterwards. Results are checked through the
 * wrapper and again through DatabaseRows, which reads the file as another program would. Failure
 * turns a thrown CADOException into its code and description.
 */
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"

#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SqliteOpens.h"
#include "tests/support/TempFolder.h"

#include "tests/support/DatabaseRows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AdoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GetCaseStorePassword returns an assignable setting, so a test that changes it would
        // otherwise affect every later test.
        m_savedPassword = GetCaseStorePassword();
        CreateCaseStoreFile(m_folder / "CaseManage.mdb");
    }
    void TearDown() override { GetCaseStorePassword() = m_savedPassword; }

    // The trailing "/" is needed because the connection string appends the file name straight onto
    // this text.
    std::wstring FolderText() const { return Paths::ToWide(m_folder.Path()) + L"/"; }
    std::wstring ConnectionString() const { return MakeCaseStoreConnectionString(FolderText()); }
    std::string DbPath() const { return (m_folder / "CaseManage.mdb").string(); }

    // What another program sees in the file.
    std::string Rows(const std::string& sql) const { return DatabaseRows(DbPath(), sql); }

    // The code and description of the CADOException a call throws.
    static std::pair<int32_t, std::wstring> Failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CADOException& e) {
            // The values are read from a copy, so the exception's copy constructor is exercised as
            // well.
            const CADOException copy(e);
            return {copy.GetCode(), copy.GetDescription()};
        }
        // Returned when nothing was thrown; code 0 and this text make any expected-failure check
        // fail visibly.
        return {0, L"no exception"};
    }

    // Appends one case row the way SpO2 stores an ECG strip; the new ID.
    static int AddCaseLikeSpO2(CADODatabase& db, const std::wstring& time)
    {
        CADORecordset rs(&db);
        // EXPECT rather than ASSERT: a helper returning a value cannot use ASSERT, so a failure is
        // recorded and the steps go on.
        EXPECT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 0));
        EXPECT_TRUE(rs.AddNew());
        EXPECT_TRUE(rs.SetFieldValue(L"CaseSmpTime", time));
        EXPECT_TRUE(rs.SetFieldValue(L"CaseLength", L"7500"));
        EXPECT_TRUE(rs.SetFieldValue(L"CaseRemark", L"HR:72 bradycardia,VPB bigeminy"));
        EXPECT_TRUE(rs.SetFieldValue(L"CaseHR", L"72"));
        EXPECT_TRUE(rs.SetFieldValue(L"CaseMark", L"bradycardia,VPB bigeminy"));
        // Every field except CaseType is written as text; CaseType gets an int.
        EXPECT_TRUE(rs.SetFieldValue(L"CaseType", 0));
        EXPECT_TRUE(rs.Update());
        int id = -1;
        // The ID is read after Update, once the store has given the row its number.
        EXPECT_TRUE(rs.GetFieldValue(L"ID", id));
        return id;
    }

    TempFolder m_folder;
    std::wstring m_savedPassword;
};

} // namespace

TEST(AdoHelpersTest, ConnectionStringPairs)
{
    auto pairs = ParseConnectionString(
        L"Provider=Microsoft.Jet.OLEDB.4.0; Data Source = C:\\a b\\CaseManage.mdb ;Persist Security Info=False;"
        L"Jet OLEDB:DataBase Password=4926031;");
    // Keys come back in lower case. Blanks around keys and values are trimmed, and the blank
    // inside the data source path is kept.
    EXPECT_EQ(pairs[L"provider"], L"Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(pairs[L"data source"], L"C:\\a b\\CaseManage.mdb");
    EXPECT_EQ(pairs[L"persist security info"], L"False");
    EXPECT_EQ(pairs[L"jet oledb:database password"], L"4926031");

    // A pair without "=" is dropped. Double-quoted values may hold ";", and a doubled single quote
    // inside single quotes becomes one quote.
    pairs = ParseConnectionString(L"novalue;Data Source=\"x;y.mdb\";Jet OLEDB:Database Password='it''s'");
    EXPECT_EQ(pairs.count(L"novalue"), 0u);
    EXPECT_EQ(pairs[L"data source"], L"x;y.mdb");
    EXPECT_EQ(pairs[L"jet oledb:database password"], L"it's");
}

TEST(AdoHelpersTest, JetFormsAndLikeTexts)
{
    // Only the "*" after DELETE is removed, in any letter case, and the blanks around it shrink to
    // one. Leading blanks, SELECT statements and text inside quotes are left alone.
    EXPECT_EQ(TranslateJetSql(L"delete * from CaseManage where ID=?"), L"delete from CaseManage where ID=?");
    EXPECT_EQ(TranslateJetSql(L"  DELETE   *  FROM CaseManage"), L"  DELETE FROM CaseManage");
    EXPECT_EQ(TranslateJetSql(L"Select * From [CaseManage] Where ID = ?"), L"Select * From [CaseManage] Where ID = ?");
    EXPECT_EQ(TranslateJetSql(L"select * from t where a = 'delete * from'"), L"select * from t where a = 'delete * from'");
    // "%", "_" and "\" each get a backslash in front; the search test pairs this with ESCAPE '\'.
    EXPECT_EQ(EscapeLikeText(L"50%_a\\b"), L"50\\%\\_a\\\\b");
}

TEST(AdoHelpersTest, DeclaredTypesBecomeFieldTypes)
{
    struct Case {
        const char* declared;
        AdoVarType type;
        int length;
    };
    // TEXT(n) and VARYING CHARACTER(n) carry n as the maximum length, while DECIMAL(10,2) carries
    // none. The letter case of the declared type does not matter. An empty or unknown type gives
    // VT_EMPTY.
    const Case cases[] = {
        {"INTEGER", VT_I4, 0},      {"int", VT_I4, 0},          {"SMALLINT", VT_I2, 0},  {"TEXT(50)", VT_BSTR, 50},
        {"text(300)", VT_BSTR, 300}, {"LONGTEXT", VT_BSTR, 0},  {"BIT", VT_BOOL, 0},     {"DATETIME", VT_DATE, 0},
        {"CURRENCY", VT_CY, 0},     {"DECIMAL(10,2)", VT_DECIMAL, 0}, {"DOUBLE", VT_R8, 0}, {"SINGLE", VT_R4, 0},
        {"BYTE", VT_UI1, 0},        {"BLOB", VT_ARRAY_UI1, 0},  {"UNSIGNED BIG INT", VT_I4, 0},
        {"VARYING CHARACTER(20)", VT_BSTR, 20}, {"", VT_EMPTY, 0}, {"WHATEVER", VT_EMPTY, 0},
    };
    for (const Case& c : cases) {
        const AdoField field = FieldTypeOf(c.declared);
        EXPECT_EQ(field.type, c.type) << c.declared;
        EXPECT_EQ(field.maxLength, c.length) << c.declared;
    }
}

TEST_F(AdoTest, OpensByConnectionStringAndReopens)
{
    CADODatabase db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.Open(ConnectionString()));
    EXPECT_TRUE(db.IsOpen());
    // The data source is found whatever the case of its name.
    EXPECT_EQ(db.GetActiveConnection()->DataSource(), m_folder / "CaseManage.mdb");
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    // With no argument, Open reuses the string kept from the last successful Open.
    EXPECT_TRUE(db.Open()); // the kept string
    EXPECT_TRUE(db.IsOpen());

    // Opening while open closes first and moves to the new file.
    TempFolder other;
    // A different letter case in the file name; DataSource reports the name exactly as it is on
    // disk.
    CreateCaseStoreFile(other / "casemanage.MDB");
    EXPECT_TRUE(db.Open(MakeCaseStoreConnectionString(Paths::ToWide(other.Path()) + L"/")));
    EXPECT_EQ(db.GetActiveConnection()->DataSource(), other / "casemanage.MDB");
    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    // The row went into the other folder's store, so the fixture's store still holds no rows.
    EXPECT_EQ(Rows("select count(*) from CaseManage"), "0\n");
}

TEST_F(AdoTest, FailedOpensReportTheProvidersCodeAndText)
{
    // The user's alone, as every store file the user keeps must be.
    WriteFileBytes(m_folder / "garbage.mdb", std::string(4096, 'g'));
    // The garbage file gets private permissions so that it fails on its content. A store that
    // others may read is refused for that reason instead, as the next test but one shows.
    ASSERT_EQ(::chmod((m_folder / "garbage.mdb").c_str(), 0600), 0);
    const std::wstring folder = FolderText();
    struct Case {
        const char* label;
        std::wstring connection;
        int32_t code;
        std::wstring description;
    };
    const Case cases[] = {
        {"missing file",
         L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + L"nothere.mdb;Jet OLEDB:DataBase Password=4926031;",
         AdoCode::Fail, L"Could not find file '" + folder + L"nothere.mdb'."},
        {"wrong password",
         L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + L"CaseManage.mdb;Jet OLEDB:DataBase Password=1234;",
         AdoCode::BadPassword, L"Not a valid password."},
        {"no password", L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + L"CaseManage.mdb;",
         AdoCode::BadPassword, L"Not a valid password."},
        {"unknown provider",
         L"Provider=SQLOLEDB;Data Source=" + folder + L"CaseManage.mdb;Jet OLEDB:DataBase Password=4926031;",
         AdoCode::ProviderNotFound, L"Provider cannot be found. It may not be properly installed."},
        {"not a database",
         L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + L"garbage.mdb;Jet OLEDB:DataBase Password=4926031;",
         AdoCode::Fail, L"Unrecognized database format '" + folder + L"garbage.mdb'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CADODatabase db;
        const auto [code, description] = Failure([&] { db.Open(c.connection); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(description, c.description);
        // No description may contain the password from the connection string.
        EXPECT_EQ(description.find(L"4926031"), std::wstring::npos);
        EXPECT_FALSE(db.IsOpen());
    }
    // A failed open of a missing file does not create it.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "nothere.mdb"));
}

// Talvix's program folder may be shared: a link another user put in place of the case store
// opens nothing, and the database it leads to stays as it was.
TEST_F(AdoTest, ALinkInPlaceOfTheCaseStoreIsRefused)
{
    TempFolder shared;
    CreateCaseStoreFile(shared / "elsewhere.mdb");
    const std::string before = ReadFileBytes(shared / "elsewhere.mdb");
    std::filesystem::create_symlink(shared / "elsewhere.mdb", shared / "CaseManage.mdb");
    CADODatabase db;
    const auto [code, description] =
        Failure([&] { db.Open(MakeCaseStoreConnectionString(Paths::ToWide(shared.Path()) + L"/")); });
    EXPECT_EQ(code, AdoCode::Fail);
    EXPECT_NE(description.find(L"a symbolic link is in its place"), std::wstring::npos) << description;
    EXPECT_FALSE(db.IsOpen());
    // Besides the refusal, the link's target is byte for byte what it was before.
    EXPECT_EQ(ReadFileBytes(shared / "elsewhere.mdb"), before);
}

// A case store that cannot be opened carries why (the system's error number, the file seam's
// own, or a file that holds no database), for the program to word in its user's language.
TEST_F(AdoTest, AStoreThatCannotBeOpenedCarriesWhy)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        std::function<bool(const fs::path&)> plant;
        int why;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) { return true; }, ENOENT},
        {"a folder", [](const fs::path& store) { return fs::create_directory(store); }, EISDIR},
        {"a link", [](const fs::path& store) {
             CreateCaseStoreFile(store.parent_path() / "elsewhere.mdb");
             fs::create_symlink(store.parent_path() / "elsewhere.mdb", store);
             return true;
         }, ELOOP},
        {"not a database", [](const fs::path& store) {
             WriteFileBytes(store, std::string(4096, 'g'));
             return ::chmod(store.c_str(), 0600) == 0;
         }, kNotADatabaseError},
        {"one others may read", [](const fs::path& store) {
             CreateCaseStoreFile(store);
             return ::chmod(store.c_str(), 0644) == 0;
         }, kOthersMayReadError},
        {"another user's", [](const fs::path& store) {
             CreateCaseStoreFile(store);
             // Changing a file's owner needs root. Otherwise the plant returns false and the case
             // is skipped.
             return ::geteuid() == 0 && ::chown(store.c_str(), 65534, 65534) == 0;
         }, kOthersFileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        if (!c.plant(folder / "CaseManage.mdb")) {
            continue; // another user's file needs a test running as root
        }
        CADODatabase db;
        int why = 0;
        int32_t code = 0;
        try {
            db.Open(MakeCaseStoreConnectionString(Paths::ToWide(folder.Path()) + L"/"));
        } catch (const CADOException& e) {
            const CADOException copy(e);
            // GetSystemError carries an errno value such as ENOENT, or one of the store's own
            // k...Error numbers; the code is AdoCode::Fail in every case.
            why = copy.GetSystemError();
            code = copy.GetCode();
        }
        EXPECT_EQ(code, AdoCode::Fail);
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(db.IsOpen());
    }
    // A failure that is not the file's carries none.
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    try {
        db.Execute(L"SELECT * FROM NoSuchTable");
        ADD_FAILURE() << "no exception";
    } catch (const CADOException& e) {
        // A failed statement on an open store reports no system error.
        EXPECT_EQ(e.GetSystemError(), 0);
    }
}

TEST_F(AdoTest, PasswordIsASetting)
{
    EXPECT_EQ(GetCaseStorePassword(), L"4926031");
    // The string joins the provider, the folder text plus "CaseManage.mdb", Persist Security Info
    // and the current password.
    EXPECT_EQ(ConnectionString(), L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FolderText() +
                                      L"CaseManage.mdb;Persist Security Info=False;Jet OLEDB:DataBase Password=4926031;");
    const std::wstring oldString = ConnectionString();
    GetCaseStorePassword() = L"from the settings";
    CADODatabase db;
    // With the setting changed, the newly built string opens and the string built earlier is
    // refused with BadPassword. The check therefore follows the current setting, and the failed
    // reopen leaves the database closed.
    EXPECT_TRUE(db.Open(ConnectionString()));
    EXPECT_EQ(Failure([&] { db.Open(oldString); }).first, AdoCode::BadPassword);
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(AdoTest, AddsCaseRowsAndReadsBackTheirIds)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    // Numbering starts at 1 in an empty store, and each new row takes the next number.
    EXPECT_EQ(AddCaseLikeSpO2(db, L"2024-05-06 07:08:09"), 1);
    // Storing the same record twice gives two rows with different IDs.
    EXPECT_EQ(AddCaseLikeSpO2(db, L"2024-05-06 07:08:09"), 2);
    // Columns never set read as NULL, and the CaseType written as 0 is stored as an integer.
    EXPECT_EQ(Rows("select ID, CaseID, CaseName, CaseType, typeof(CaseType), CaseSmpTime, CaseLength, CaseRemark, "
                   "CaseHR, CaseMark from CaseManage order by ID"),
              "1|NULL|NULL|0|integer|2024-05-06 07:08:09|7500|HR:72 bradycardia,VPB bigeminy|72|bradycardia,VPB bigeminy\n"
              "2|NULL|NULL|0|integer|2024-05-06 07:08:09|7500|HR:72 bradycardia,VPB bigeminy|72|bradycardia,VPB bigeminy\n");
}

// The recorder download writes every column as text, the type too; the store keeps the
// column's kind, as the Access table did.
TEST_F(AdoTest, TextsConvertIntoNumberFields)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 1));
    ASSERT_TRUE(rs.AddNew());
    // CaseID keeps its text, while the texts for CaseType and CaseAge become integers, as the
    // typeof row below shows.
    EXPECT_TRUE(rs.SetFieldValue(L"CaseID", L"3"));
    EXPECT_TRUE(rs.SetFieldValue(L"CaseType", L"-1"));
    EXPECT_TRUE(rs.SetFieldValue(L"CaseSmpTime", L"2024-05-06 07:08:09"));
    EXPECT_TRUE(rs.SetFieldValue(L"CaseAge", L"41"));
    ASSERT_TRUE(rs.Update());
    std::wstring id;
    // The text getter also reads the integer ID, giving "1".
    EXPECT_TRUE(rs.GetFieldValue(L"ID", id));
    EXPECT_EQ(id, L"1");
    int type = 0;
    EXPECT_TRUE(rs.GetFieldValue(L"CaseType", type));
    EXPECT_EQ(type, -1);
    // CaseType is a 16-bit field, which is why the next test's 70000 does not fit in it.
    EXPECT_EQ(rs.GetFieldVariant(L"CaseType").vt, VT_I2);
    EXPECT_EQ(rs.GetFieldVariant(L"CaseAge"), AdoVariant::I4(41));
    EXPECT_EQ(Rows("select typeof(CaseType), typeof(CaseAge), typeof(CaseID) from CaseManage"), "integer|integer|text\n");

    ASSERT_TRUE(rs.AddNew());
    // A text that is not a number cannot go into an integer field. Eleven digits are too long for
    // CaseSex and give DataOverflow. CancelUpdate then drops the pending row.
    const auto [code, description] = Failure([&] { rs.SetFieldValue(L"CaseAge", L"forty"); });
    EXPECT_EQ(code, AdoCode::CannotConvert);
    EXPECT_EQ(description, L"Data type mismatch: field 'CaseAge' cannot hold the value.");
    EXPECT_EQ(Failure([&] { rs.SetFieldValue(L"CaseSex", std::wstring(11, L'1')); }).first, AdoCode::DataOverflow);
    rs.CancelUpdate();
}

// A whole int reaches the store: 70000 is neither cut to 16 bits nor wrapped.
TEST_F(AdoTest, IntegerValuesAreStoredWhole)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADORecordset rs(&db);
    // A bare table name is accepted as the source and opens the whole table.
    ASSERT_TRUE(rs.Open(L"CaseManage", 0));
    ASSERT_TRUE(rs.AddNew());
    EXPECT_TRUE(rs.SetFieldValue(L"CaseAge", 70000));
    EXPECT_TRUE(rs.SetFieldValue(L"CaseLength", 70000));
    // A 16-bit field refuses it rather than keeping 4464.
    EXPECT_EQ(Failure([&] { rs.SetFieldValue(L"CaseType", 70000); }).first, AdoCode::DataOverflow);
    // -32768, the lowest 16-bit value, is still accepted.
    EXPECT_TRUE(rs.SetFieldValue(L"CaseType", -32768));
    ASSERT_TRUE(rs.Update());
    int age = 0;
    EXPECT_TRUE(rs.GetFieldValue(L"CaseAge", age));
    EXPECT_EQ(age, 70000);
    std::wstring length;
    // CaseLength, stored as an integer, reads as text "70000".
    EXPECT_TRUE(rs.GetFieldValue(L"CaseLength", length));
    EXPECT_EQ(length, L"70000");
    EXPECT_EQ(Rows("select CaseAge, CaseLength, CaseType from CaseManage"), "70000|70000|-32768\n");
}

TEST_F(AdoTest, AutoNumberAbove32767ReadsWhole)
{
    {
        CppSQLite3DB raw;
        raw.Open(DbPath().c_str(), false);
        // The raw insert in its own block closes that connection before the wrapper opens the
        // file.
        raw.ExecuteUpdate("insert into CaseManage (ID, CaseID) values (69999, 'x')");
    }
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    // The next number after 69999 comes back as 70000 through the int getter, with no 16-bit cut.
    EXPECT_EQ(AddCaseLikeSpO2(db, L"2024-05-06 07:08:09"), 70000);
}

TEST_F(AdoTest, EmptyTextIsStoredAsNull)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 0));
    ASSERT_TRUE(rs.AddNew());
    EXPECT_TRUE(rs.SetFieldValue(L"CaseName", L""));
    EXPECT_TRUE(rs.SetFieldValue(L"CaseHR", L""));
    ASSERT_TRUE(rs.Update());
    // Both empty texts are stored as NULL, which DatabaseRows shows as 1|1.
    EXPECT_EQ(Rows("select CaseName is null, CaseHR is null from CaseManage"), "1|1\n");
    std::wstring text = L"x";
    EXPECT_TRUE(rs.GetFieldValue(L"CaseName", text));
    EXPECT_EQ(text, L"");
    int number = 5;
    // Reading NULL succeeds: the text getter gives "" and the int getter gives 0.
    EXPECT_TRUE(rs.GetFieldValue(L"CaseName", number));
    EXPECT_EQ(number, 0);
}

TEST_F(AdoTest, EditStateRules)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 0));
    // Nothing pending: writes are refused and Update has nothing to do.
    EXPECT_FALSE(rs.SetFieldValue(L"CaseName", L"Nobody"));
    EXPECT_FALSE(rs.SetFieldValue(L"CaseAge", 3));
    // With no AddNew or Edit, SetFieldValue returns false and Update returns true without writing
    // anything.
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Rows("select CaseName, CaseAge from CaseManage"), "NULL|NULL\n");

    // Closing with a new row pending discards it.
    ASSERT_TRUE(rs.AddNew());
    EXPECT_TRUE(rs.SetFieldValue(L"CaseName", L"Discarded"));
    EXPECT_TRUE(rs.Close());
    // The second Close returns false because the recordset is already closed.
    EXPECT_FALSE(rs.Close());
    EXPECT_EQ(Rows("select count(*) from CaseManage"), "1\n");

    // So does destruction.
    {
        CADORecordset pending(&db);
        ASSERT_TRUE(pending.Open(L"SELECT * FROM CaseManage", 0));
        ASSERT_TRUE(pending.AddNew());
        EXPECT_TRUE(pending.SetFieldValue(L"CaseName", L"Discarded"));
    }
    // The pending row set up just above is not written when the recordset is destroyed.
    EXPECT_EQ(Rows("select count(*) from CaseManage"), "1\n");
}

// Talvix's patient edit: a parameterised query of one case, field names in any case.
TEST_F(AdoTest, EditsARowThroughTheRecordset)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    const int id = AddCaseLikeSpO2(db, L"2024-05-07 08:00:00");

    CADOCommand query(&db, L"Select * From [CaseManage] Where ID = ?");
    query.AddParameter(id);
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(query));
    EXPECT_EQ(rs.GetRecordCount(), 1);
    rs.Edit();
    // Field names match in any letter case. The bound value is stored literally, quotes and ";"
    // included, and the table survives.
    EXPECT_TRUE(rs.SetFieldValue(L"caseName", L"O'Brien; drop table CaseManage; --"));
    EXPECT_TRUE(rs.SetFieldValue(L"caseSex", L"1"));
    EXPECT_TRUE(rs.SetFieldValue(L"caseAge", L"52"));
    // An empty remark replaces the stored text with NULL.
    EXPECT_TRUE(rs.SetFieldValue(L"CaseRemark", L""));
    ASSERT_TRUE(rs.Update());
    EXPECT_EQ(Rows("select ID, CaseName, CaseSex, CaseAge, CaseRemark from CaseManage order by ID"),
              "1|NULL|NULL|NULL|HR:72 bradycardia,VPB bigeminy\n"
              "2|O'Brien; drop table CaseManage; --|1|52|NULL\n");
    std::wstring name;
    EXPECT_TRUE(rs.GetFieldValue(L"CASENAME", name));
    EXPECT_EQ(name, L"O'Brien; drop table CaseManage; --");
}

TEST_F(AdoTest, DeletesWithBoundValuesAndJetForm)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    for (int i = 0; i < 3; ++i) {
        AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    }
    CADOCommand hostile(&db, L"delete * from CaseManage where ID=?");
    // The text is bound as a value to compare with ID, so it matches no row and nothing is
    // deleted.
    hostile.AddParameter(L"1 or 1=1");
    long affected = -1;
    EXPECT_TRUE(hostile.Execute(&affected));
    EXPECT_EQ(affected, 0);

    CADOCommand one(&db, L"delete * from CaseManage where ID=?");
    one.AddParameter(2);
    EXPECT_TRUE(one.Execute(&affected));
    EXPECT_EQ(affected, 1);
    // The Jet form "delete *" runs after translation, and only row 2 goes.
    EXPECT_EQ(Rows("select ID from CaseManage order by ID"), "1\n3\n");

    EXPECT_TRUE(db.Execute(L"delete * from CaseManage"));
    EXPECT_EQ(db.GetActiveConnection()->CursorLocation(), adUseClient);
    EXPECT_EQ(Rows("select count(*) from CaseManage"), "0\n");

    const auto [code, description] = Failure([&] { db.Execute(L"delete * from NoSuchTable"); });
    EXPECT_EQ(code, AdoCode::CommandError);
    // The description is SQLite's own message, with the code CommandError.
    EXPECT_EQ(description, L"no such table: NoSuchTable");
    CADOCommand missing(&db, L"delete from CaseManage where ID=?");
    // Running a statement with a "?" but no bound value fails with MissingParameter.
    EXPECT_EQ(Failure([&] { missing.Execute(); }).first, AdoCode::MissingParameter);
}

TEST_F(AdoTest, SearchTextsMatchLiterally)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    for (const wchar_t* name : {L"100% sure", L"Anna", L"an_na"}) {
        CADOCommand insert(&db, L"insert into CaseManage (CaseName) values (?)");
        insert.AddParameter(name);
        ASSERT_TRUE(insert.Execute());
    }
    const auto count = [&](const std::wstring& typed) {
        CADOCommand search(&db, L"Select * from CaseManage where CaseName LIKE ? ESCAPE '\\' order by ID");
        search.AddParameter(L"%" + EscapeLikeText(typed) + L"%");
        CADORecordset rs(&db);
        EXPECT_TRUE(rs.Open(search));
        return rs.GetRecordCount();
    };
    // The escaped "%" matches only "100% sure", and the escaped "_" only "an_na". "an" matches
    // "Anna" and "an_na" because LIKE ignores letter case. The quote text matches nothing.
    EXPECT_EQ(count(L"%"), 1);
    EXPECT_EQ(count(L"_"), 1);
    EXPECT_EQ(count(L"an"), 2); // LIKE ignores case
    EXPECT_EQ(count(L"' or '1'='1"), 0);
}

// The forward-only read gives the rows and values the static one gives, one row at a time,
// and refuses what it cannot do: a count, going back, changes.
TEST_F(AdoTest, ForwardOnlyReadWalksTheSameRowsOnce)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADOCommand empty(&db, L"SELECT * FROM CaseManage where ID > ? order by ID");
    empty.AddParameter(0);
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.OpenForwardOnly(empty));
    EXPECT_TRUE(rs.IsEOF());
    // An empty forward-only result starts at EOF, and reading a field there throws
    // NoCurrentRecord.
    EXPECT_EQ(Failure([&] { std::wstring text; rs.GetFieldValue(L"ID", text); }).first, AdoCode::NoCurrentRecord);

    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    AddCaseLikeSpO2(db, L"2024-05-07 07:08:09");
    AddCaseLikeSpO2(db, L"2024-05-08 07:08:09");
    const auto walk = [&](bool forward) {
        CADOCommand all(&db, L"SELECT * FROM CaseManage where ID > ? order by ID");
        // Binding 1 leaves two of the three rows, IDs 2 and 3. Both kinds of read must list them
        // alike.
        all.AddParameter(1);
        CADORecordset rows(&db);
        EXPECT_TRUE(forward ? rows.OpenForwardOnly(all) : rows.Open(all));
        std::vector<std::wstring> seen;
        rows.MoveFirst(); // on the first row: no move
        for (; !rows.IsEOF(); rows.MoveNext()) {
            std::wstring time;
            std::wstring length;
            int id = 0;
            EXPECT_TRUE(rows.GetFieldValue(L"CaseSmpTime", time));
            EXPECT_TRUE(rows.GetFieldValue(L"caselength", length));
            EXPECT_TRUE(rows.GetFieldValue(L"ID", id));
            seen.push_back(std::to_wstring(id) + L" " + time + L" " + length);
        }
        return seen;
    };
    EXPECT_EQ(walk(true), walk(false));
    EXPECT_EQ(walk(true).size(), 2u);

    CADOCommand all(&db, L"SELECT * FROM CaseManage order by ID");
    ASSERT_TRUE(rs.OpenForwardOnly(all));
    // After moving on, going back to the first row throws.
    rs.MoveNext();
    EXPECT_THROW(rs.MoveFirst(), AdoComError);
    EXPECT_FALSE(rs.SetFieldValue(L"CaseHR", L"80")); // nothing pending
    EXPECT_THROW(rs.AddNew(), AdoComError);
    rs.MoveNext();
    // Three rows: the moves at the last three MoveNext calls reach rows 2 and 3 and then EOF, so
    // one more move throws.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_THROW(rs.MoveNext(), AdoComError);
    EXPECT_TRUE(rs.Close());
    // The count is learnt by walking the rows.
    ASSERT_TRUE(rs.OpenForwardOnly(all));
    // A forward-only read cannot report its row count before the rows are walked.
    EXPECT_THROW(rs.GetRecordCount(), AdoComError);

    CADOCommand missing(&db, L"SELECT * FROM Missing");
    EXPECT_EQ(Failure([&] { rs.OpenForwardOnly(missing); }).first, AdoCode::CommandError);
    EXPECT_FALSE(rs.IsOpen());
    // A statement without rows runs and leaves it closed.
    CADOCommand remove(&db, L"delete from CaseManage where ID = ?");
    remove.AddParameter(1);
    // A statement without rows returns false from OpenForwardOnly, but it still deletes row 1.
    EXPECT_FALSE(rs.OpenForwardOnly(remove));
    EXPECT_EQ(Rows("select ID from CaseManage"), "2\n3\n");
}

TEST_F(AdoTest, OpenKeepsItsSourceAndWalksRows)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"   SELECT * FROM CaseManage order by ID", 0));
    // The kept source has its leading blanks trimmed.
    EXPECT_EQ(rs.GetSource(), L"SELECT * FROM CaseManage order by ID");
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_TRUE(rs.IsEOF());
    int value = 9;
    EXPECT_EQ(Failure([&] { rs.GetFieldValue(L"ID", value); }).first, AdoCode::NoCurrentRecord);
    EXPECT_THROW(rs.MoveNext(), AdoComError);

    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    AddCaseLikeSpO2(db, L"2024-05-07 07:08:09");
    // An empty source reopens the kept one; kind 1 reads the same rows as kind 0.
    for (const int kind : {0, 1}) {
        // Each pass reopens, so the rows are read again from the first one; kinds 0 and 1 give the
        // same two rows.
        ASSERT_TRUE(rs.Open(L"", kind));
        EXPECT_EQ(rs.GetSource(), L"SELECT * FROM CaseManage order by ID");
        EXPECT_EQ(rs.GetRecordCount(), 2);
        std::wstring time;
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_TRUE(rs.GetFieldValue(L"CaseSmpTime", time));
        EXPECT_EQ(time, L"2024-05-06 07:08:09");
        rs.MoveNext();
        EXPECT_TRUE(rs.GetFieldValue(L"CaseSmpTime", time));
        EXPECT_EQ(time, L"2024-05-07 07:08:09");
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
    }
    rs.MoveFirst();
    // An unknown field throws ItemNotFound and leaves the target variable as it was.
    EXPECT_EQ(Failure([&] { rs.GetFieldValue(L"NoSuchField", value); }).first, AdoCode::ItemNotFound);
    EXPECT_EQ(value, 9);

    // A statement without rows runs and leaves the recordset closed.
    EXPECT_FALSE(rs.Open(L"delete * from CaseManage where ID = 1", 0));
    // The delete removed row 1 and left the recordset closed; a failing SELECT also leaves it
    // closed.
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(Rows("select ID from CaseManage"), "2\n");
    EXPECT_EQ(Failure([&] { rs.Open(L"SELECT * FROM Missing", 0); }).first, AdoCode::CommandError);
    EXPECT_FALSE(rs.IsOpen());
}

TEST_F(AdoTest, QueriesOfSeveralTablesOrExpressionsAreReadOnly)
{
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"select count(*) as n from CaseManage", 0));
    int n = 0;
    // The alias "n" names the count's column.
    EXPECT_TRUE(rs.GetFieldValue(L"n", n));
    EXPECT_EQ(n, 1);
    // AddNew is not guarded: the provider's own error reaches the caller.
    EXPECT_THROW(rs.AddNew(), AdoComError);
    ASSERT_TRUE(rs.Open(L"select a.ID, b.ID as other from CaseManage a, CaseManage b", 0));
    rs.Edit();
    // A column of a join of two tables refuses writes with NotUpdatable.
    EXPECT_EQ(Failure([&] { rs.SetFieldValue(L"other", 5); }).first, AdoCode::NotUpdatable);
    // The AutoNumber is the database's to give.
    ASSERT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 0));
    rs.Edit();
    // Writing the AutoNumber column is refused even in a single-table query.
    EXPECT_EQ(Failure([&] { rs.SetFieldValue(L"ID", 5); }).first, AdoCode::NotUpdatable);
}

// Field kinds beyond those of the case table read as the type tables say.
TEST_F(AdoTest, FieldKindsReadAsTheirTypes)
{
    {
        CppSQLite3DB raw;
        raw.Open(DbPath().c_str(), false);
        // Built directly through SQLite, with declared types beyond those of the case table; Code
        // is UNIQUE for the refused write at the end.
        raw.ExecuteUpdate("create table Kinds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Flag BIT, Taken DATETIME, "
                          "Price CURRENCY, Amount DECIMAL(18,4), Ratio DOUBLE, Small SINGLE, Tiny BYTE, Data BLOB, "
                          "Code TEXT(20) UNIQUE)");
    }
    CADODatabase db;
    ASSERT_TRUE(db.Open(ConnectionString()));
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open(L"Kinds", 0));
    ASSERT_TRUE(rs.AddNew());
    EXPECT_TRUE(rs.PutFieldValue(L"Flag", AdoVariant::Bool(true)));
    EXPECT_TRUE(rs.SetFieldValue(L"Taken", L"2024-03-05 07:08:09"));
    EXPECT_TRUE(rs.SetFieldValue(L"Price", L"1234.5"));
    EXPECT_TRUE(rs.SetFieldValue(L"Amount", L"-12.5"));
    EXPECT_TRUE(rs.PutFieldValue(L"Ratio", AdoVariant::R8(0.25)));
    EXPECT_TRUE(rs.PutFieldValue(L"Small", AdoVariant::R8(1.5)));
    EXPECT_TRUE(rs.SetFieldValue(L"Tiny", 200));
    EXPECT_TRUE(rs.PutFieldValue(L"Data", AdoVariant::Bytes(std::string("\0\1", 2))));
    EXPECT_TRUE(rs.SetFieldValue(L"Code", L"A"));
    ASSERT_TRUE(rs.Update());

    struct Expect {
        const wchar_t* field;
        AdoVarType type;
        const wchar_t* text;   // nullptr: the text getter refuses
        bool intOk;
        int intValue;
    };
    // Per field: the variant type, the text the text getter gives (nullptr where it refuses), and
    // whether the int getter accepts the field and with what value. Only BIT, BYTE and the integer
    // ID read as int, and true reads as -1. Currency text always has two decimals, and a BLOB has
    // no text form.
    const Expect expected[] = {
        {L"Flag", VT_BOOL, L"T", true, -1},
        {L"Taken", VT_DATE, L"2024-03-05 07:08:09", false, 0},
        {L"Price", VT_CY, L"1234.50", false, 0},
        {L"Amount", VT_DECIMAL, L"-12.5", false, 0},
        {L"Ratio", VT_R8, L"0.25", false, 0},
        {L"Small", VT_R4, L"1.5", false, 0},
        {L"Tiny", VT_UI1, L"200", true, 200},
        {L"Data", VT_ARRAY_UI1, nullptr, false, 0},
        {L"Code", VT_BSTR, L"A", false, 0},
        {L"ID", VT_I4, L"1", true, 1},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << Paths::FromWide(e.field).string());
        EXPECT_EQ(rs.GetFieldVariant(e.field).vt, e.type);
        std::wstring text = L"unchanged";
        EXPECT_EQ(rs.GetFieldValue(e.field, text), e.text != nullptr);
        EXPECT_EQ(text, e.text ? e.text : L"unchanged");
        int number = 12345;
        EXPECT_EQ(rs.GetFieldValue(e.field, number), e.intOk);
        EXPECT_EQ(number, e.intOk ? e.intValue : 12345);
    }
    std::wstring date;
    // The third argument is a date format, so "Taken" comes back as day.month.year.
    EXPECT_TRUE(rs.GetFieldValue(L"Taken", date, L"%d.%m.%Y"));
    EXPECT_EQ(date, L"05.03.2024");
    // The file itself holds 1 for true, and 1234.5 without the trailing zero the currency text
    // shows.
    EXPECT_EQ(Rows("select Flag, Taken, Price, Amount, Tiny, hex(Data) from Kinds"),
              "1|2024-03-05 07:08:09|1234.5|-12.5|200|0001\n");

    // A write the database refuses leaves the row pending; closing discards it.
    ASSERT_TRUE(rs.AddNew());
    // "A" is already taken by the first row, so the next Update violates UNIQUE.
    EXPECT_TRUE(rs.SetFieldValue(L"Code", L"A"));
    const auto [code, description] = Failure([&] { rs.Update(); });
    EXPECT_EQ(code, AdoCode::Integrity);
    EXPECT_EQ(description, L"UNIQUE constraint failed: Kinds.Code");
    // The failed Update keeps the new row pending, so fields can still be set; Close then drops
    // it, leaving one row.
    EXPECT_TRUE(rs.SetFieldValue(L"Code", L"B")); // still adding
    EXPECT_TRUE(rs.Close());
    EXPECT_EQ(Rows("select count(*) from Kinds"), "1\n");
}

// SpO2 and Talvix each hold a connection to the one file.
TEST_F(AdoTest, TwoProgramsShareTheFile)
{
    CADODatabase spo2;
    CADODatabase talvix;
    ASSERT_TRUE(spo2.Open(ConnectionString()));
    ASSERT_TRUE(talvix.Open(ConnectionString()));
    const int id = AddCaseLikeSpO2(spo2, L"2024-05-06 07:08:09");
    CADORecordset list(&talvix);
    // The row added through the first connection is visible at once through the second.
    ASSERT_TRUE(list.Open(L"Select * from CaseManage order by ID", 1));
    ASSERT_EQ(list.GetRecordCount(), 1);
    int read = 0;
    EXPECT_TRUE(list.GetFieldValue(L"ID", read));
    EXPECT_EQ(read, id);

    // A write waits while the other program holds the file locked.
    CppSQLite3DB holder;
    holder.Open(DbPath().c_str(), false);
    // The exclusive transaction locks the file for every other connection until the thread commits
    // 200 ms later.
    holder.ExecuteUpdate("begin exclusive");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.ExecuteUpdate("commit");
    });
    list.Edit();
    EXPECT_TRUE(list.SetFieldValue(L"Doctor", L"Dr. Who"));
    // Update must wait for the lock instead of failing. The join afterwards keeps holder alive
    // until the commit has run.
    EXPECT_TRUE(list.Update());
    release.join();
    EXPECT_EQ(Rows("select Doctor from CaseManage"), "Dr. Who\n");
}

TEST_F(AdoTest, RecordsetOutlivesItsDatabaseObject)
{
    auto db = std::make_unique<CADODatabase>();
    ASSERT_TRUE(db->Open(ConnectionString()));
    AddCaseLikeSpO2(*db, L"2024-05-06 07:08:09");
    CADORecordset rs(db.get());
    ASSERT_TRUE(rs.Open(L"SELECT * FROM CaseManage", 0));
    const std::shared_ptr<AdoConnection> connection = db->GetActiveConnection();
    EXPECT_NO_THROW(db.reset());
    // Destroying the database object closed the connection that the recordset shares, so the
    // recordset reports closed and Close returns false.
    EXPECT_EQ(connection->State(), adStateClosed); // destruction closed it
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_FALSE(rs.Close());
}

TEST_F(AdoTest, CommandLineToolReadsTheCaseStore)
{
    // The test needs the sqlite3 command-line program and skips when it is not found.
    const std::filesystem::path sqlite = FindProgram("sqlite3");
    if (sqlite.empty()) {
        GTEST_SKIP() << "the sqlite3 command-line program is not installed";
    }
    {
        CADODatabase db;
        ASSERT_TRUE(db.Open(ConnectionString()));
        AddCaseLikeSpO2(db, L"2024-05-06 07:08:09");
    }
    const ProgramResult result = RunProgram(
        sqlite, {"-readonly", DbPath(), "pragma integrity_check; select ID, CaseType, CaseSmpTime, CaseMark from CaseManage;"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "ok\n1|0|2024-05-06 07:08:09|bradycardia,VPB bigeminy\n");
}

// Talvix's program folder may lie in a folder another user may write, who could move it aside as
// the case store is opened and put a folder of theirs under its name, holding a case store of
// theirs anyone may write. The store is not opened on such a way at all: the open fails saying
// others may write the folder, SQLite opens nothing, and neither store changes.
TEST_F(AdoTest, ACaseStoreOnAWayAnotherUserMayRenameIsNotOpened)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    // An empty case store, as theirs would be.
    const std::string theirs = ReadFileBytes(DbPath());
    const std::filesystem::path shared = m_folder / "shared";
    const std::filesystem::path mine = shared / "HX37";
    const std::filesystem::path aside = shared / "HX37.aside";
    // The store made while no one else could write there, then the folder above opened to others.
    std::filesystem::create_directories(mine);
    // The store is made while the folder is private; only afterwards is the folder above made
    // writable by another user as well.
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    CreateCaseStoreFile(mine / "CaseManage.mdb");
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
    const std::string before = ReadFileBytes(mine / "CaseManage.mdb");
    // The hook would run just before SQLite opens a file named CaseManage.mdb. As the other user,
    // it moves the store's folder aside and puts a world-writable folder with a world-writable
    // store in its place.
    const BeforeSqliteOpens swap("CaseManage.mdb", [&] {
        EXPECT_TRUE(OtherUser::Run([&] {
            if (::rename(mine.c_str(), aside.c_str()) != 0 || ::mkdir(mine.c_str(), 0777) != 0 ||
                ::chmod(mine.c_str(), 0777) != 0) {
                return false;
            }
            const int fd = ::open((mine / "CaseManage.mdb").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            const bool written = fd >= 0 && ::fchmod(fd, 0666) == 0 &&
                ::write(fd, theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
            return fd >= 0 && ::close(fd) == 0 && written;
        }));
    });
    CADODatabase db;
    int why = 0;
    try {
        db.Open(MakeCaseStoreConnectionString(Paths::ToWide(mine) + L"/"));
    } catch (const CADOException& e) {
        why = e.GetSystemError();
    }
    EXPECT_EQ(why, kSharedStoreFolderError);
    EXPECT_FALSE(db.IsOpen());
    // The refusal came before SQLite opened anything, so the swap never ran: the user's store is
    // unchanged and no ".aside" folder exists.
    EXPECT_FALSE(swap.Ran());
    EXPECT_TRUE(ReadFileBytes(mine / "CaseManage.mdb") == before) << "the user's case store changed";
    EXPECT_FALSE(std::filesystem::exists(aside));
}
