/*
 * Tests for the case list: how a stored length and sex become cell texts, ampersand undoubling,
 * patient and text edits, deletes, and the reads the list makes. CaseEditTest seeds a temporary
 * store with three cases, Ann, Bob and Cy, through a single insert command. Its Rows reads the
 * whole table back from the file as lines of "|"-joined fields with "NULL" for nulls. The query
 * tests check how CaseQuery values are bound and how SelectFromCaseQuery rewrites a query's column
 * list.
 */
#include "ecg/review/CaseFilter.h"
#include "ecg/review/CaseList.h"

#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoProvider.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The stored length is shown divided by 250 and truncated: 2500 → 10s, 3749 → 14s, 249 → 0s. A
// leading blank is skipped and text after the digits ignored (" 5000x" → 20s); no digits give 0s.
TEST(CaseListTest, LengthCells)
{
    struct {
        const wchar_t* stored;
        const wchar_t* shown;
    } const cases[] = {{L"2500", L"10s"}, {L"3749", L"14s"}, {L"", L"0s"}, {L"249", L"0s"},
                       {L"7500", L"30s"}, {L" 5000x", L"20s"}, {L"abc", L"0s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CaseLengthText(c.stored), c.shown) << c.stored;
    }
}

// "0" shows the first given text and "1" the second. Anything else, empty included, shows nothing
// and maps to entry 2.
TEST(CaseListTest, SexCellsAndEntries)
{
    struct {
        const wchar_t* stored;
        const wchar_t* shown;
        int entry;
    } const cases[] = {{L"0", L"M", 0}, {L"1", L"F", 1}, {L"2", L"", 2}, {L"", L"", 2}, {L"Male", L"", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(CaseSexText(c.stored, L"M", L"F"), c.shown) << c.stored;
        EXPECT_EQ(SexIndexOf(c.stored), c.entry) << c.stored;
    }
}

// Each "&&" pair becomes one "&" and a lone "&" stays, so "&&&" gives "&&": the pair collapses,
// the last one is kept.
TEST(CaseListTest, AmpersandsOfTheListText)
{
    EXPECT_EQ(UndoubleAmpersands(L"A&&B"), L"A&B");
    EXPECT_EQ(UndoubleAmpersands(L"A&B"), L"A&B");
    EXPECT_EQ(UndoubleAmpersands(L"&&&&"), L"&&");
    EXPECT_EQ(UndoubleAmpersands(L"&&&"), L"&&");
}

namespace {

class CaseEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateCaseStoreFile(File());
        ASSERT_TRUE(m_db.Open(MakeCaseStoreConnectionString(Paths::ToWide(m_folder.Path()) + L"/")));
        CADOCommand add(&m_db, L"insert into CaseManage (CaseName, CaseSex, CaseAge, CaseRemark, Doctor) "
                               L"values ('Ann', '1', 40, 'sinus', 'Dr A'), ('Bob', '0', 50, 'AF', NULL), "
                               L"('Cy', NULL, NULL, NULL, 'Dr C')");
        ASSERT_TRUE(add.Execute());
    }
    std::string File() const { return (m_folder / "CaseManage.mdb").string(); }
    std::string Rows() const
    {
        return DatabaseRows(File(), "SELECT ID, CaseName, CaseSex, CaseAge, CaseRemark, Doctor FROM CaseManage ORDER BY ID");
    }

    TempFolder m_folder;
    CADODatabase m_db;
};

} // namespace

// Setting only the name leaves sex and age as they were (row 1 keeps 1 and 40). Sex entry 2 and an
// empty age write NULL (row 2). An ID with no row returns false.
TEST_F(CaseEditTest, PatientChangesTouchOnlyTheirFields)
{
    PatientChanges changes;
    changes.name = L"O'Neil";
    EXPECT_TRUE(WritePatientChanges(m_db, 1, changes));
    EXPECT_TRUE(WritePatientChanges(m_db, 2, changes));
    // Reset between writes so the earlier name is not written again.
    changes = {};
    changes.sexIndex = 2;
    changes.age = L"";
    EXPECT_TRUE(WritePatientChanges(m_db, 2, changes));
    changes = {};
    changes.sexIndex = 1;
    changes.age = L"7";
    changes.diagnosis = L"";
    EXPECT_TRUE(WritePatientChanges(m_db, 3, changes));
    EXPECT_FALSE(WritePatientChanges(m_db, 99, changes));
    EXPECT_EQ(Rows(), "1|O'Neil|1|40|sinus|Dr A\n"
                      "2|O'Neil|NULL|NULL|AF|NULL\n"
                      "3|Cy|1|7|NULL|Dr C\n");
}

// Bob's Doctor, NULL before, is still NULL after the empty second text. ReadCaseSex gives "" both
// for a NULL sex and for an ID that has no row.
TEST_F(CaseEditTest, TextsDeletesAndTheStoredSex)
{
    EXPECT_TRUE(WriteCaseTexts(m_db, 2, L"it's fine", L""));
    EXPECT_FALSE(WriteCaseTexts(m_db, 42, L"x", L"y"));
    EXPECT_EQ(ReadCaseSex(m_db, 1), L"1");
    EXPECT_EQ(ReadCaseSex(m_db, 3), L"");
    EXPECT_EQ(ReadCaseSex(m_db, 42), L"");
    DeleteCaseRow(m_db, 1);
    EXPECT_EQ(Rows(), "2|Bob|0|50|it's fine|NULL\n"
                      "3|Cy|NULL|NULL|NULL|Dr C\n");
    DeleteAllCaseRows(m_db);
    EXPECT_EQ(Rows(), "");
}

// What the list reads as it is shown: the IDs of a search in its order, the cells of a run of
// them in the order asked for (a case gone meanwhile gives empty cells), one column with its IDs.
TEST_F(CaseEditTest, RowsReadAsTheListShowsThem)
{
    std::vector<int> ids;
    ReadCaseIds(m_db, AllCasesQuery(), ids);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    CaseFilterFields ann;
    ann.name = L"n"; // Ann
    ids.clear();
    ReadCaseIds(m_db, CaseSearchQuery(ann), ids);
    EXPECT_EQ(ids, std::vector<int>{1});

    // ID 9 has no row and yields default cells; the repeated 3 yields the same cells twice. Cells
    // are indexed as 0 ID, 2 name, 3 sex, 4 age, 5 length, 9 remark, 10 doctor. Cy's NULL sex is
    // "" and its NULL length "0s".
    const std::vector<CaseListCells> rows = ReadCaseListCells(m_db, {3, 9, 1, 3}, L"M", L"F");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], L"3");
    EXPECT_EQ(rows[0][2], L"Cy");
    EXPECT_EQ(rows[0][3], L"");
    EXPECT_EQ(rows[0][5], L"0s");
    EXPECT_EQ(rows[0][10], L"Dr C");
    EXPECT_EQ(rows[1], CaseListCells{});
    EXPECT_EQ(rows[2][2], L"Ann");
    EXPECT_EQ(rows[2][3], L"F");
    EXPECT_EQ(rows[2][4], L"40");
    EXPECT_EQ(rows[2][9], L"sinus");
    EXPECT_EQ(rows[3], rows[0]);
    EXPECT_TRUE(ReadCaseListCells(m_db, {}, L"M", L"F").empty());

    std::vector<std::pair<int, std::wstring>> sexes;
    // Column 3 is the sex cell, given per ID in query order. For column 0 the cell is the ID's own
    // text.
    ReadCaseListColumn(m_db, AllCasesQuery(), 3, L"M", L"F",
                       [&](int id, std::wstring&& cell) { sexes.emplace_back(id, std::move(cell)); });
    EXPECT_EQ(sexes, (std::vector<std::pair<int, std::wstring>>{{1, L"F"}, {2, L"M"}, {3, L""}}));
    std::vector<int> idColumn;
    ReadCaseListColumn(m_db, CaseSearchQuery(ann), 0, L"M", L"F", [&](int id, std::wstring&& cell) {
        EXPECT_EQ(std::to_wstring(id), cell);
        idColumn.push_back(id);
    });
    EXPECT_EQ(idColumn, std::vector<int>{1});
}

// The list's reads bind a query's integers as integers and its texts as text, and a query whose
// values do not match its placeholders fails as the provider's missing parameter.
TEST_F(CaseEditTest, ListReadsBindTheQueryValuesAsTheStoreDoes)
{
    std::vector<int> ids;
    // typeof(?) on the first value proves 7 was bound as an integer; below, L"7" must arrive as
    // text.
    ReadCaseIds(m_db, {L"Select * from CaseManage where typeof(?) = 'integer' and CaseAge = ? order by ID", {7, 40}},
                ids);
    EXPECT_EQ(ids, std::vector<int>{1});
    ids.clear();
    ReadCaseIds(m_db, {L"Select * from CaseManage where typeof(?) = 'text' and CaseName = ? order by ID", {L"7", L"Bob"}},
                ids);
    EXPECT_EQ(ids, std::vector<int>{2});
    EXPECT_EQ(CaseQueryValues({L"", {7, L"Bob"}}), (std::vector<AdoVariant>{AdoVariant::I4(7), AdoVariant::Text(L"Bob")}));

    // A missing value must throw AdoComError; reaching the next line means nothing was thrown.
    try {
        ReadCaseIds(m_db, {L"Select * from CaseManage where CaseAge = ?", {}}, ids);
        ADD_FAILURE() << "a missing value was not refused";
    } catch (const AdoComError& e) {
        EXPECT_EQ(e.Error(), AdoCode::MissingParameter);
        EXPECT_EQ(e.Description(), L"The statement takes 1 parameter values; 0 were given.");
    }
}

TEST(CaseListQueryTest, OtherColumnsOfTheListQuery)
{
    // The "*" after Select is replaced by the given columns, and the rest of the text and the
    // values are kept. A query with no "*" is wrapped whole as a subquery instead.
    EXPECT_EQ(SelectFromCaseQuery(AllCasesQuery(), L"ID").text, L"Select ID from CaseManage order by ID");
    CaseFilterFields fields;
    fields.name = L"Li";
    const CaseQuery search = CaseSearchQuery(fields);
    const CaseQuery column = SelectFromCaseQuery(search, L"ID, CaseRemark");
    EXPECT_EQ(column.text, L"Select ID, CaseRemark from CaseManage where CaseName LIKE '%' || ? || '%'  AND  1 = 1 "
                           L"order by ID ");
    EXPECT_EQ(column.values, search.values);
    EXPECT_EQ(SelectFromCaseQuery({L"Select CaseName, ID from CaseManage", {}}, L"ID").text,
              L"Select ID from (Select CaseName, ID from CaseManage)");
}
