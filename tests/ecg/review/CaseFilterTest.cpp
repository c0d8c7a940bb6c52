/*
 * Checks that CaseSearchQuery turns filter fields into exact SQL text and bound values, then runs
 * each query on a temporary store and compares the names it returns. The fixture writes the five
 * kCases rows through SQLite and reopens the file through the ADO-style connection. Names binds a
 * query to a command and reads CaseName from each row in query order. A table of FilterCase
 * entries drives the main test. Smaller tests cover the ID query, BuildCaseFilter on its own, age
 * and ID parsing, and case-insensitive searches in several scripts.
 */
#include "ecg/review/CaseFilter.h"

#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<CaseQueryValue>;

// One row of the case store, as far as the filter looks at it; an empty text is NULL.
struct StoredCase {
    const char* name;
    const char* sex;
    int age;
    int type;
    // Compared as text against the bound bounds: "2013-05-06 23:59:59" is inside a range ending on
    // the 6th, "2013-05-07 00:00:00" is not.
    const char* time;
    const char* remark;
};

// Chosen so every clause keeps some rows and drops others.
constexpr StoredCase kCases[] = {
    {"Li", "0", 20, 0, "2013-05-01 00:00:00", "plain"},
    {"Li_sa", "1", 50, 1, "2013-05-06 23:59:59", "50% and 5%"},
    {"Bo%Li", nullptr, 51, 2, "2013-05-07 00:00:00", "x_y"},
    {"O'Brien", "2", 19, 0, "2013-04-30 23:59:59", "5 percent"},
    {"Ali5b", "0", 60, 1, nullptr, nullptr},
};

// One expectation: the fields given, the exact query text and values they must produce, and the
// rows the store then returns.
struct FilterCase {
    const char* what;
    CaseFilterFields fields;
    std::wstring text;
    Values values;
    std::vector<std::wstring> names; // what the store gives back, in ID order
};

// Starts from a default CaseFilterFields and lets the lambda set only the members a case needs, so
// every other member stays at its default.
CaseFilterFields Fields(auto&& set)
{
    CaseFilterFields fields;
    set(fields);
    return fields;
}

// Each search is kSelect, then one clause per set field ending in "AND ", then kClose; the " 1 =
// 1" gives the last AND a right side, so no field set yields kSelect + kClose.
const std::wstring kSelect = L"Select * from CaseManage where ";
const std::wstring kClose = L" 1 = 1 order by ID ";

// Sex is bound as text ("0") and age and type as integers (20, 1). LIKE matches ASCII
// case-insensitively, so "Li" with sex 0 keeps "Ali5b" as well as "Li". A name or remark that is
// only "%" or "_" is escaped with a backslash and gets an ESCAPE clause. "5%" stays unescaped and
// so matches "Ali5b" through its wildcard.
std::vector<FilterCase> FilterCases()
{
    return {
        {"name Li and sex 0", Fields([](auto& f) { f.name = L"Li"; f.sexIndex = 0; }),
         kSelect + L"CaseName LIKE '%' || ? || '%'  AND CaseSex = ?  AND " + kClose, {L"Li", L"0"},
         {L"Li", L"Ali5b"}},
        {"no field", CaseFilterFields{}, kSelect + kClose, {}, {L"Li", L"Li_sa", L"Bo%Li", L"O'Brien", L"Ali5b"}},
        {"dates swapped", Fields([](auto& f) {
             f.timeFilter = true;
             // From is after to: the expected values show the two days put in order and the later
             // one widened to 23:59:59.
             f.from = {2013, 5, 6};
             f.to = {2013, 5, 1};
         }),
         kSelect + L"[CaseSmpTime] IS NOT NULL AND (CaseSmpTime >= ?  AND CaseSmpTime <= ? ) AND " + kClose,
         {L"2013-05-01 00:00:00", L"2013-05-06 23:59:59"}, {L"Li", L"Li_sa"}},
        {"dates in order", Fields([](auto& f) {
             f.timeFilter = true;
             f.from = {2013, 5, 1};
             f.to = {2013, 5, 6};
         }),
         kSelect + L"[CaseSmpTime] IS NOT NULL AND (CaseSmpTime >= ?  AND CaseSmpTime <= ? ) AND " + kClose,
         {L"2013-05-01 00:00:00", L"2013-05-06 23:59:59"}, {L"Li", L"Li_sa"}},
        {"ages swapped", Fields([](auto& f) { f.ageFrom = L"50"; f.ageTo = L"20"; }),
         kSelect + L"( CaseAge >= ? AND CaseAge <= ?)  AND " + kClose, {20, 50}, {L"Li", L"Li_sa"}},
        {"ages in order", Fields([](auto& f) { f.ageFrom = L"20"; f.ageTo = L"50"; }),
         kSelect + L"( CaseAge >= ? AND CaseAge <= ?)  AND " + kClose, {20, 50}, {L"Li", L"Li_sa"}},
        {"only the lower age", Fields([](auto& f) { f.ageFrom = L"20"; }), kSelect + L"CaseAge >= ? AND " + kClose,
         {20}, {L"Li", L"Li_sa", L"Bo%Li", L"Ali5b"}},
        {"only the upper age", Fields([](auto& f) { f.ageTo = L"20"; }), kSelect + L"CaseAge <= ? AND " + kClose,
         {20}, {L"Li", L"O'Brien"}},
        {"type 1", Fields([](auto& f) { f.typeIndex = 1; }), kSelect + L"CaseType = ?  AND " + kClose, {1},
         {L"Li_sa", L"Ali5b"}},
        {"name %", Fields([](auto& f) { f.name = L"%"; }),
         kSelect + L"CaseName LIKE '%' || ? || '%' ESCAPE '\\' AND " + kClose, {L"\\%"}, {L"Bo%Li"}},
        {"name _", Fields([](auto& f) { f.name = L"_"; }),
         kSelect + L"CaseName LIKE '%' || ? || '%' ESCAPE '\\' AND " + kClose, {L"\\_"}, {L"Li_sa"}},
        {"name 5% keeps its wildcard", Fields([](auto& f) { f.name = L"5%"; }),
         kSelect + L"CaseName LIKE '%' || ? || '%'  AND " + kClose, {L"5%"}, {L"Ali5b"}},
        {"name with a quote", Fields([](auto& f) { f.name = L"O'B"; }),
         kSelect + L"CaseName LIKE '%' || ? || '%'  AND " + kClose, {L"O'B"}, {L"O'Brien"}},
        {"sex on the empty entry", Fields([](auto& f) { f.sexIndex = 2; }),
         kSelect + L"(CaseSex is NULL) AND " + kClose, {}, {L"Bo%Li"}},
        {"sex 1", Fields([](auto& f) { f.sexIndex = 1; }), kSelect + L"CaseSex = ?  AND " + kClose, {L"1"},
         {L"Li_sa"}},
        {"remark %", Fields([](auto& f) { f.remark = L"%"; }),
         kSelect + L"CaseRemark LIKE '%' || ? || '%' ESCAPE '\\' AND " + kClose, {L"\\%"}, {L"Li_sa"}},
        {"remark _", Fields([](auto& f) { f.remark = L"_"; }),
         kSelect + L"CaseRemark LIKE '%' || ? || '%' ESCAPE '\\' AND " + kClose, {L"\\_"}, {L"Bo%Li"}},
        {"remark 5%", Fields([](auto& f) { f.remark = L"5%"; }),
         kSelect + L"CaseRemark LIKE '%' || ? || '%'  AND " + kClose, {L"5%"}, {L"Li_sa", L"O'Brien"}},
        {"every clause in order", Fields([](auto& f) {
             f.timeFilter = true;
             f.from = {2013, 1, 1};
             f.to = {2013, 12, 31};
             f.name = L"Li";
             f.ageFrom = L"10";
             f.ageTo = L"90";
             f.typeIndex = 0;
             f.sexIndex = 0;
             // Only "Li" passes every clause: its remark "plain" contains "lai". "Ali5b" also
             // passes name, age, type and sex, but its NULL time and remark drop it.
             f.remark = L"lai";
         }),
         kSelect +
             L"[CaseSmpTime] IS NOT NULL AND (CaseSmpTime >= ?  AND CaseSmpTime <= ? ) AND "
             L"CaseName LIKE '%' || ? || '%'  AND ( CaseAge >= ? AND CaseAge <= ?)  AND CaseType = ?  AND "
             L"CaseSex = ?  AND CaseRemark LIKE '%' || ? || '%'  AND " +
             kClose,
         {L"2013-01-01 00:00:00", L"2013-12-31 23:59:59", L"Li", 10, 90, 0, L"0", L"lai"}, {L"Li"}},
    };
}

class CaseFilterStoreTest : public ::testing::Test {
protected:
    // Rows are written with SQLite directly, and that handle is closed before the ADO-style
    // connection opens the same folder, given with a trailing separator.
    void SetUp() override
    {
        const std::string file = (m_folder / "CaseManage.mdb").string();
        CreateCaseStoreFile(file);
        CppSQLite3DB db;
        db.Open(file.c_str());
        for (const StoredCase& stored : kCases) {
            CppSQLite3Statement insert = db.CompileStatement(
                "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseType, CaseSmpTime, CaseRemark) "
                "VALUES (?, ?, ?, ?, ?, ?)");
            insert.Bind(1, stored.name);
            // CaseName is always bound, so only sex, time and remark can be NULL in the stored
            // rows.
            stored.sex ? insert.Bind(2, stored.sex) : insert.BindNull(2);
            insert.Bind(3, stored.age);
            insert.Bind(4, stored.type);
            stored.time ? insert.Bind(5, stored.time) : insert.BindNull(5);
            stored.remark ? insert.Bind(6, stored.remark) : insert.BindNull(6);
            insert.ExecuteUpdate();
        }
        db.Close();
        ASSERT_TRUE(m_db.Open(MakeCaseStoreConnectionString(Paths::ToWide(m_folder.Path()) + L"/")));
    }

    // EXPECT_TRUE rather than ASSERT on Open, so a failed query still returns an empty list and
    // the table loop goes on to the next case.
    std::vector<std::wstring> Names(const CaseQuery& query)
    {
        CADOCommand command(&m_db);
        BindCaseQuery(command, query);
        CADORecordset rs(&m_db);
        EXPECT_TRUE(rs.Open(command));
        std::vector<std::wstring> names;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            std::wstring name;
            rs.GetFieldValue(L"CaseName", name);
            names.push_back(name);
        }
        rs.Close();
        return names;
    }

    TempFolder m_folder;
    CADODatabase m_db;
};

} // namespace

// SCOPED_TRACE tags every failure with the case's label. The text must match byte for byte,
// including its doubled spaces.
TEST_F(CaseFilterStoreTest, EachFilterGivesItsTextValuesAndRows)
{
    for (const FilterCase& c : FilterCases()) {
        SCOPED_TRACE(c.what);
        const CaseQuery query = CaseSearchQuery(c.fields);
        EXPECT_EQ(query.text, c.text);
        EXPECT_EQ(query.values, c.values);
        EXPECT_EQ(Names(query), c.names);
    }
}

TEST_F(CaseFilterStoreTest, OneCaseByItsId)
{
    // IDs follow insertion order here, so ID 4 is the fourth row, "O'Brien".
    const CaseQuery query = CaseByIdQuery(4);
    EXPECT_EQ(query.text, L"Select * From [CaseManage] Where ID = ?");
    EXPECT_EQ(Names(query), std::vector<std::wstring>{L"O'Brien"});
    EXPECT_EQ(Names(AllCasesQuery()).size(), std::size(kCases));
}

// BuildCaseFilter gives only the clauses, without kSelect or kClose. With no field set, both text
// and values are empty.
TEST(CaseFilterTest, TheFilterAloneEndsInAnd)
{
    CaseFilterFields fields;
    EXPECT_EQ(BuildCaseFilter(fields), CaseQuery{});
    fields.sexIndex = 2;
    EXPECT_EQ(BuildCaseFilter(fields).text, L"(CaseSex is NULL) AND ");
    // Sex index 2 means NULL, but 3 for sex or type adds no clause and no value.
    fields.sexIndex = 3; // beyond the combo's entries: no clause
    fields.typeIndex = 3;
    EXPECT_EQ(BuildCaseFilter(fields), CaseQuery{});
}

// "x" has no leading digit and reads as 0; "7y" reads as 7. Both bounds are set, so both values
// are bound.
TEST(CaseFilterTest, AgeTextsReadTheirLeadingDigits)
{
    CaseFilterFields fields;
    fields.ageFrom = L"x";
    fields.ageTo = L"7y";
    EXPECT_EQ(BuildCaseFilter(fields).values, (Values{0, 7}));
}

// Only a positive whole number that fits an int is accepted, with blanks around it allowed. Empty,
// 0, a sign, any trailing text, or 99999999999 (beyond 32 bits) all fail. The id is checked only
// when parsing succeeded.
TEST(CaseFilterTest, CaseIds)
{
    struct {
        const wchar_t* text;
        bool ok;
        int id;
    } const cases[] = {{L"12", true, 12},  {L" 7 ", true, 7}, {L"", false, 0},         {L"0", false, 0},
                       {L"1;2", false, 0}, {L"-3", false, 0}, {L"99999999999", false, 0}, {L"1 OR 1=1", false, 0}};
    for (const auto& c : cases) {
        int id = 0;
        EXPECT_EQ(ParseCaseId(c.text, id), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id, c.id);
        }
    }
}

// The name and remark searches of the list and the export on a store of names in several
// scripts: typed in either case, they find the cases written in the other.
TEST(CaseFilterScriptsTest, NameAndRemarkSearchesIgnoreCaseInEveryScript)
{
    TempFolder folder;
    const std::string file = (folder / "CaseManage.mdb").string();
    CreateCaseStoreFile(file);
    {
        CppSQLite3DB db;
        db.Open(file.c_str());
        const char* const rows[][2] = {
            {"Иванов Пётр", "синусовый ритм"},
            {"ΣΟΦΊΑ Παπαδοπούλου", "Ταχυκαρδία"},
            {"Éloïse Müller", "Extrasystole ventriculaire"},
            {"Ivanov", "sinus"},
        };
        for (const auto& row : rows) {
            CppSQLite3Statement insert = db.CompileStatement("INSERT INTO CaseManage (CaseName, CaseRemark) VALUES (?, ?)");
            insert.Bind(1, row[0]);
            insert.Bind(2, row[1]);
            insert.ExecuteUpdate();
        }
    }
    CADODatabase store;
    ASSERT_TRUE(store.Open(MakeCaseStoreConnectionString(Paths::ToWide(folder.Path()) + L"/")));
    // Rows are read from where Open leaves the recordset, without a MoveFirst.
    const auto names = [&](const CaseFilterFields& fields) {
        CADOCommand command(&store);
        BindCaseQuery(command, CaseSearchQuery(fields));
        CADORecordset rs(&store);
        std::vector<std::wstring> found;
        EXPECT_TRUE(rs.Open(command));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::wstring name;
            rs.GetFieldValue(L"CaseName", name);
            found.push_back(name);
        }
        return found;
    };
    const struct {
        const wchar_t* name;
        const wchar_t* remark;
        std::vector<std::wstring> found;
    } searches[] = {
        {L"иванов", L"", {L"Иванов Пётр"}},
        {L"ПЁТР", L"", {L"Иванов Пётр"}},
        {L"σοφία", L"", {L"ΣΟΦΊΑ Παπαδοπούλου"}},
        {L"ΠΑΠΑΔΟΠΟΎΛΟΥ", L"", {L"ΣΟΦΊΑ Παπαδοπούλου"}},
        {L"ÉLOÏSE", L"", {L"Éloïse Müller"}},
        {L"müller", L"", {L"Éloïse Müller"}},
        {L"ivanov", L"", {L"Ivanov"}},
        {L"", L"СИНУСОВЫЙ", {L"Иванов Пётр"}},
        {L"", L"ταχυκαρδία", {L"ΣΟΦΊΑ Παπαδοπούλου"}},
        {L"", L"extrasystole", {L"Éloïse Müller"}},
        {L"eloise", L"", {}}, // case, not accents
    };
    for (const auto& search : searches) {
        // SCOPED_TRACE takes a narrow string, so the wide name and remark are converted to UTF-8
        // for the message.
        SCOPED_TRACE(CodePage::WideToUtf8(std::wstring(search.name) + L" / " + search.remark));
        CaseFilterFields fields;
        fields.name = search.name;
        fields.remark = search.remark;
        EXPECT_EQ(names(fields), search.found);
    }
}
