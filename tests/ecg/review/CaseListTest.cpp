#include "ecg/review/CaseFilter.h"
#include "ecg/review/CaseList.h"

#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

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

TEST_F(CaseEditTest, PatientChangesTouchOnlyTheirFields)
{
    PatientChanges changes;
    changes.name = L"O'Neil";
    EXPECT_TRUE(WritePatientChanges(m_db, 1, changes));
    EXPECT_TRUE(WritePatientChanges(m_db, 2, changes));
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
