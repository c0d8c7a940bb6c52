/*
 * Checks the arithmetic of drawing a trace and the texts beside it: samples per pixel column at
 * each speed, a sample's distance from the zero line at each gain, where rows start, one column's
 * value from a run of samples, how many rows a record scrolls over, and how diagnosis and patient
 * lines are composed.
 */
#include "ecg/review/TraceModel.h"

#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TraceTables, SamplesPerPixelAndVerticalFactor)
{
    // The values fit 250 divided by the speed: 250/25 = 10, 250/12.5 = 20, 250/50 = 5.
    EXPECT_DOUBLE_EQ(SamplesPerPixel(SpeedOf(0)), 20.0);
    EXPECT_DOUBLE_EQ(SamplesPerPixel(SpeedOf(1)), 10.0);
    EXPECT_DOUBLE_EQ(SamplesPerPixel(SpeedOf(2)), 5.0);
    EXPECT_DOUBLE_EQ(SamplesPerPixel(0.5f), 250.0); // below 1 counts as 1
    EXPECT_EQ(VerticalFactor(5.0f), 0.5f);
    EXPECT_EQ(VerticalFactor(10.0f), 1.0f);
    EXPECT_EQ(VerticalFactor(20.0f), 2.0f);
    EXPECT_EQ(LinesOf(0), 2);
    EXPECT_EQ(LinesOf(2), 4);
}

TEST(TraceTables, SampleOffsetsAboveTheZeroLine)
{
    struct Row {
        int value;
        int gainIndex;
        int offset;
    };
    for (const Row row : {Row{2048, 1, 0}, Row{2148, 1, 80}, Row{1948, 1, -80}, Row{2148, 0, 40}, Row{2148, 2, 160},
                          Row{2049, 0, 0}, Row{2047, 2, -1}}) {
        // The rows fit (value − 2048) × 0.8 × factor, cut toward zero: 2148 at factor 1 gives 80;
        // 2047 at factor 2 gives −1.6, so −1.
        EXPECT_EQ(SampleOffset(row.value, VerticalFactor(GainOf(row.gainIndex))), row.offset) << row.value;
    }
}

TEST(TraceTables, RowsCoverSecondsBySpeed)
{
    // w = 601: a row covers 600 columns.
    EXPECT_EQ(FirstSampleOfRow(SamplesPerPixel(25.0f), 601, 1), 6000);
    EXPECT_EQ(FirstSampleOfRow(SamplesPerPixel(12.5f), 601, 1), 12000);
    EXPECT_EQ(FirstSampleOfRow(SamplesPerPixel(50.0f), 601, 1), 3000);
    EXPECT_EQ(FirstSampleOfRow(SamplesPerPixel(25.0f), 601, 2), 12000);
}

TEST(PickPixelValue, KeepsPeaksAndDips)
{
    struct Row {
        std::vector<short> run;
        short value;
    };
    for (const Row& row : {Row{{1, 5, 2}, 5}, Row{{5, 1, 4}, 1}, Row{{3, 9, 0, 4}, 4}, Row{{1, 2, 3}, 3},
                           Row{{3, 2, 1}, 1}, Row{{7}, 7}, Row{{-3, 9, -9, -4}, -1}}) {
        // A lone peak or dip is kept; a steady rise or fall gives its last value; a run with both
        // fits the mean cut toward zero, (−3+9−9−4)/4 = −1.75 → −1.
        EXPECT_EQ(PickPixelValue(row.run.data(), 0, static_cast<int>(row.run.size())), row.value);
    }
    const std::vector<short> longer{100, 1, 5, 2, 100};
    // Only count samples from the start index count; the 100s around them are ignored.
    EXPECT_EQ(PickPixelValue(longer.data(), 1, 3), 5);
}

TEST(ScrollRows, RemainderOfOneColumnAddsNoRow)
{
    struct Row {
        long long samples;
        int rows;
    };
    // 25 mm/s (10 samples a column), width 601 (600 columns a row).
    for (const Row row : {Row{9997, 2}, Row{12010, 2}, Row{12020, 3}, Row{6000, 1}, Row{6010, 1}, Row{6020, 2},
                          Row{0, 0}}) {
        // 12010 samples are 1201 columns; two rows cover 1200 and one column over adds nothing,
        // while 12020 needs a third row.
        EXPECT_EQ(ScrollRows(row.samples, 10.0, 601), row.rows) << row.samples;
    }
}

TEST(RowTimeLabel, HoursMinutesSeconds)
{
    // Thousandths of a second, truncated: 18999 is 18 s; 3723000 is 3723 s.
    EXPECT_EQ(RowTimeLabel(0), L"00:00:00");
    EXPECT_EQ(RowTimeLabel(6000), L"00:00:06");
    EXPECT_EQ(RowTimeLabel(18999), L"00:00:18");
    EXPECT_EQ(RowTimeLabel(3723000), L"01:02:03");
}

TEST(Diagnosis, RemarkOrComposedFromHeartRateAndMark)
{
    // A non-empty remark wins; otherwise "HR:", the rate and two spaces precede the mark, with
    // that part dropped when the rate is empty.
    EXPECT_EQ(ComposeDiagnosis({L"", L"", L"72", L"Normal"}), L"HR:72  Normal");
    EXPECT_EQ(ComposeDiagnosis({L"", L"", L"", L"Normal"}), L"Normal");
    EXPECT_EQ(ComposeDiagnosis({L"", L"", L"72", L""}), L"HR:72  ");
    EXPECT_EQ(ComposeDiagnosis({L"As written", L"", L"72", L"Normal"}), L"As written");
    EXPECT_EQ(ComposeDiagnosis({}), L"");
}

TEST(Diagnosis, PatientTextLeavesOutEmptyParts)
{
    EXPECT_EQ(PatientText({L"Li", L"Male", L"40"}, L"Name", L"Sex", L"Age"), L"Name:Li Sex:Male Age:40");
    EXPECT_EQ(PatientText({L"", L"", L"40"}, L"Name", L"Sex", L"Age"), L" Age:40");
    EXPECT_EQ(PatientText({}, L"Name", L"Sex", L"Age"), L"");
}

TEST(Diagnosis, ReadsTheCaseRowByItsId)
{
    TempFolder folder;
    const auto file = folder / "CaseManage.mdb";
    CreateCaseStoreFile(file);
    CADODatabase db;
    ASSERT_TRUE(db.Open(MakeCaseStoreConnectionString(folder.Path().wstring() + L"/")));
    CADOCommand insert(&db, L"insert into CaseManage (CaseRemark, Doctor, CaseHR, CaseMark) values (?, ?, ?, ?)");
    insert.AddParameter(L"");
    insert.AddParameter(L"Dr. O'Neil");
    insert.AddParameter(L"72");
    insert.AddParameter(L"Normal");
    ASSERT_TRUE(insert.Execute());

    const CaseTexts texts = ReadCaseTexts(db, L"1");
    EXPECT_EQ(texts.doctor, L"Dr. O'Neil");
    EXPECT_EQ(ComposeDiagnosis(texts), L"HR:72  Normal");
    // A text that is no ID finds nothing and breaks nothing.
    EXPECT_EQ(ReadCaseTexts(db, L"1 or 1=1").doctor, L"");
    // A closed database: the texts stay empty.
    db.Close();
    EXPECT_EQ(ReadCaseTexts(db, L"1").doctor, L"");
}

} // namespace
