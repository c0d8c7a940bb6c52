// Selecting a window of records, joining them with gaps filled and overlaps cut (never past
// the longest recording), and the joint paths.
#include "tests/merge/MergeFixture.h"

#include "tests/support/LocalTimePoint.h"
#include "tests/support/RecordingBytes.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Midnight on 2021-06-01, the start date every selection in these cases uses; each Piece's `at`
// counts seconds from it.
const SpO2DateTime kBase{2021, 6, 1, 0, 0, 0};

// Steps one second at a time with AddOneSecond, so day and month rollover is whatever that method
// does; the cost grows with `seconds`, e.g. After(100000) makes 100000 calls. After(87400) is one
// day plus 1000 seconds, 2021-06-02 00:16:40.
SpO2DateTime After(int64_t seconds)
{
    SpO2DateTime time = kBase;
    for (int64_t i = 0; i < seconds; ++i)
        time.AddOneSecond();
    return time;
}

// One segment of a case: its start in seconds after kBase, its length and its width.
struct Piece {
    int64_t at;
    int count;
    // Only 1 picks the 2-byte constructor; any other value builds 4-byte samples and is still
    // handed to SetStorageMode, which is how mode 2 writes 4-byte samples under storage mode 2.
    int32_t mode; // 1: 2-byte samples
};

// The expected joint samples, as pieces: a record's samples from an index on, or a gap.
struct Part {
    // An index into the segments WriteSegments returned. For a record, `from` is its first sample
    // taken, so {1, 10} skips the 10 samples cut by an overlap; for a gap it is the number of
    // missing-value markers.
    int record; // -1: a gap of `from` markers
    int from;
};

class SegmentJoin : public MergeFixture {
protected:
    // Writes the pieces in order and returns them with their samples, so index i in the result
    // matches pieces[i], the index Case.selected, Case.overlapped and Part.record use. dataIndex
    // starts at 1.
    std::vector<Segment> WriteSegments(const std::vector<Piece>& pieces)
    {
        std::vector<Segment> segments;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            Segment segment = piece.mode == 1 ? Segment::TwoByte(piece.count, After(piece.at), static_cast<int>(i))
                                              : Segment::FourByte(piece.count, After(piece.at), static_cast<int>(i));
            segment.device.SetStorageMode(piece.mode);
            segment.dataIndex = static_cast<int>(i + 1);
            segment.Write(DataFolder());
            segments.push_back(segment);
        }
        return segments;
    }
};

// The 4-byte view of a segment expected in a 4-byte joint: a segment whose PI type is 1 has its
// 2-byte samples widened with MissingPI; any other keeps samples4 as written.
std::vector<SpO2Sample4> Wide4(const Segment& segment)
{
    if (segment.device.GetPIType() != 1)
        return segment.samples4;
    std::vector<SpO2Sample4> samples;
    for (const SpO2Sample2& s : segment.samples2)
        samples.push_back({MissingPI, s.spo2, s.pulse});
    return samples;
}

// The mirror of Wide4: PI type 1 returns samples2, otherwise each 4-byte sample keeps only spo2
// and pulse.
std::vector<SpO2Sample2> Narrow2(const Segment& segment)
{
    if (segment.device.GetPIType() == 1)
        return segment.samples2;
    std::vector<SpO2Sample2> samples;
    for (const SpO2Sample4& s : segment.samples4)
        samples.push_back({s.spo2, s.pulse});
    return samples;
}

TEST_F(SegmentJoin, GapsAreFilledOverlapsCutAndTheTargetReachedByWholeRecords)
{
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        int days;
        bool dropOverlapped;
        // Start keys expected in Selection, in this order, given as segment indexes.
        std::vector<int> selected;   // segment indexes in the selection
        std::vector<int> overlapped; // noted for ".overlap_err"
        std::vector<Part> joint;
        // Which width the joint must take; the joint vector of the other width must stay empty.
        bool twoByte;
    };
    // Worked cases: in "a gap of 120 seconds" the first piece ends at second 100 and the second
    // starts at 220, giving 120 markers. In the 4-byte gap case 86000 samples plus a 1400-second
    // gap reach 87400, past the 86400-second target, so nothing follows the gap. In "an overlap is
    // cut" the second starts at 90 inside 0..99, so it is taken from its sample 10.
    const std::vector<Case> cases = {
        {"end to end", {{0, 100, 0}, {100, 50, 0}}, 1, true, {0, 1}, {}, {{0, 0}, {1, 0}}, false},
        {"one second of overlap drops the first", {{0, 100, 0}, {99, 50, 0}}, 1, true, {1}, {0}, {{1, 0}}, false},
        {"a gap of 120 seconds", {{0, 100, 0}, {220, 50, 0}}, 1, true, {0, 1}, {}, {{0, 0}, {-1, 120}, {1, 0}}, false},
        {"the record reaching the target is taken whole",
         {{0, 50000, 0}, {50000, 50000, 0}, {100000, 50000, 0}}, 1, true, {0, 1, 2}, {},
         {{0, 0}, {1, 0}}, false},
        {"4-byte: a gap reaching the target ends the merge", {{0, 86000, 0}, {87400, 100, 0}}, 1, true, {0, 1}, {},
         {{0, 0}, {-1, 1400}}, false},
        {"2-byte: the record after such a gap still comes", {{0, 86000, 1}, {87400, 100, 1}}, 1, true, {0, 1}, {},
         {{0, 0}, {-1, 1400}, {1, 0}}, true},
        {"4-byte joint takes a 2-byte record with missing PI", {{0, 10, 0}, {12, 5, 1}}, 1, true, {0, 1}, {},
         {{0, 0}, {-1, 2}, {1, 0}}, false},
        {"2-byte joint takes a 4-byte record without PI", {{0, 10, 1}, {10, 5, 0}}, 1, true, {0, 1}, {},
         {{0, 0}, {1, 0}}, true},
        {"storage mode 2 means 4-byte samples", {{0, 10, 2}, {10, 5, 0}}, 1, true, {0, 1}, {}, {{0, 0}, {1, 0}}, false},
        {"without dropping: a record inside the reference is passed over", {{0, 100, 0}, {10, 20, 0}, {100, 10, 0}},
         1, false, {0, 1, 2}, {}, {{0, 0}, {2, 0}}, false},
        {"without dropping: an overlap is cut", {{0, 100, 0}, {90, 20, 0}}, 1, false, {0, 1}, {}, {{0, 0}, {1, 10}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with only its own segments in the data folder, so record counts and
        // keys come from this case alone.
        for (const auto& entry : fs::directory_iterator(DataFolder()))
            fs::remove(entry.path());
        const std::vector<Segment> segments = WriteSegments(c.pieces);
        auto merge = Scanned();
        ASSERT_EQ(merge->Records().size(), segments.size());
        merge->BuildStartTimeMap(1);
        // The window length in seconds. The flag after the date chooses between dropping an
        // overlapped record and cutting the overlap.
        merge->SelectRecords(L"2021-06-01", c.days * 86400, c.dropOverlapped, true);

        std::vector<std::wstring> selected;
        for (const auto& [key, record] : merge->Selection())
            selected.push_back(key);
        std::vector<std::wstring> expectedKeys;
        for (const int i : c.selected)
            expectedKeys.push_back(StartTimeKey(segments[static_cast<size_t>(i)].start));
        EXPECT_EQ(selected, expectedKeys);
        std::vector<fs::path> overlapped;
        for (const int i : c.overlapped)
            overlapped.push_back(DataFolder() / Paths::FromWide(segments[static_cast<size_t>(i)].FileName()));
        EXPECT_EQ(merge->OverlappedFiles(), overlapped);
        // Nothing is renamed while the selection is made.
        EXPECT_EQ(NewMerge()->ScanPartFiles(DataFolder()), static_cast<int>(segments.size()));

        std::vector<SpO2Sample4> expected4;
        std::vector<SpO2Sample2> expected2;
        // Both widths are built from the same Parts, so one table serves 2-byte and 4-byte joints;
        // only the width named by twoByte is compared.
        for (const Part& part : c.joint) {
            if (part.record < 0) {
                expected4.insert(expected4.end(), static_cast<size_t>(part.from), SpO2Sample4{MissingPI, MissingSpO2, MissingPulse});
                expected2.insert(expected2.end(), static_cast<size_t>(part.from), SpO2Sample2{MissingSpO2, MissingPulse});
                continue;
            }
            const Segment& segment = segments[static_cast<size_t>(part.record)];
            const auto wide = Wide4(segment);
            const auto narrow = Narrow2(segment);
            expected4.insert(expected4.end(), wide.begin() + part.from, wide.end());
            expected2.insert(expected2.end(), narrow.begin() + part.from, narrow.end());
        }
        // Gathering starts at the first key in Selection. Every case selects at least one record,
        // so begin() names a record here.
        const uint32_t gathered = merge->GatherSamples(merge->Selection().begin()->first, c.days * 86400u);
        if (c.twoByte) {
            EXPECT_EQ(gathered, expected2.size());
            EXPECT_TRUE(merge->JointSamples4().empty());
            EXPECT_EQ(SampleBytes(merge->JointSamples2()), SampleBytes(expected2));
        } else {
            EXPECT_EQ(gathered, expected4.size());
            EXPECT_TRUE(merge->JointSamples2().empty());
            EXPECT_EQ(SampleBytes(merge->JointSamples4()), SampleBytes(expected4));
        }
    }
    // The one record of the other width that lost its PI says so.
    const std::wstring dropped = L"PI dropped, the joint recording has none. filename=";
    // Counted once, after every case has run, so the expected single line stands for the whole
    // table, not for one case.
    size_t droppedLines = 0;
    for (const std::wstring& line : LogLines())
        droppedLines += line.starts_with(dropped);
    EXPECT_EQ(droppedLines, 1u);
}

// The longest recording merges whole; a joint whose last segment would carry it past the
// longest recording ends there, so that it opens as any recording does. The segments stay.
TEST_F(SegmentJoin, TheLongestSegmentMergesAndNoJointPassesTheLongestRecording)
{
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<Part> joint; // cut at the longest recording
    };
    // The length to which every joint here is cut.
    const int most = kMostRecordingSamples;
    // In "an hour, then the longest segment", 3600 plus `most` samples would be gathered; the cut
    // below keeps `most`, dropping the last 3600 of the second segment.
    const std::vector<Case> cases = {
        {"the longest segment alone", {{0, most, 0}}, {{0, 0}}},
        {"an hour, then the longest segment", {{0, 3600, 0}, {3600, most, 0}}, {{0, 0}, {1, 0}}},
        {"2-byte: an hour, a gap of one, then the longest", {{0, 3600, 1}, {7200, most, 1}}, {{0, 0}, {-1, 3600}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Regular files are cleared in the data folder and in its parent, where the joint
        // recording is written; is_regular_file leaves the data folder itself standing in the
        // parent.
        for (const fs::path& folder : {DataFolder(), DataFolder().parent_path()})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    fs::remove(entry.path());
        const std::vector<Segment> segments = WriteSegments(c.pieces);
        // All pieces of a case share one width, so the first decides it, and samples4 and samples2
        // are used as written.
        const bool twoByte = c.pieces.front().mode == 1;
        std::vector<SpO2Sample4> expected4;
        std::vector<SpO2Sample2> expected2;
        for (const Part& part : c.joint) {
            if (part.record < 0) {
                expected4.insert(expected4.end(), static_cast<size_t>(part.from), SpO2Sample4{MissingPI, MissingSpO2, MissingPulse});
                expected2.insert(expected2.end(), static_cast<size_t>(part.from), SpO2Sample2{MissingSpO2, MissingPulse});
                continue;
            }
            const Segment& segment = segments[static_cast<size_t>(part.record)];
            expected4.insert(expected4.end(), segment.samples4.begin() + part.from, segment.samples4.end());
            expected2.insert(expected2.end(), segment.samples2.begin() + part.from, segment.samples2.end());
        }
        // Truncates to the longest recording; a shorter list keeps its size.
        expected4.resize(std::min<size_t>(expected4.size(), static_cast<size_t>(most)));
        expected2.resize(std::min<size_t>(expected2.size(), static_cast<size_t>(most)));

        // A day's merge, up to the joint recording (its side files hold nothing of the bound).
        auto merge = Scanned();
        merge->BuildStartTimeMap(1);
        merge->SelectRecords(L"2021-06-01", 86400, true, true);
        ASSERT_FALSE(merge->Selection().empty());
        EXPECT_EQ(merge->GatherSamples(merge->Selection().begin()->first, 86400), static_cast<uint32_t>(most));
        const fs::path joint = Joint();
        ASSERT_TRUE(merge->WriteJointRecording(joint));
        CSpO2FileData data;
        // Reading the joint back with the segment reader is what shows it opens as any recording
        // does.
        ASSERT_TRUE(NewMerge()->ReadPartFile(joint, data)) << "the joint recording does not read";
        EXPECT_EQ(data.GetSampleCount(), most);
        if (twoByte) {
            EXPECT_TRUE(SampleBytes(data.GetSamples2()) == SampleBytes(expected2));
        } else {
            EXPECT_TRUE(SampleBytes(data.GetSamples4()) == SampleBytes(expected4));
        }
    }
}

TEST_F(SegmentJoin, TheWindowCoversTheStartDateAndTheDaysAfterIt)
{
    struct Row {
        SpO2DateTime start;
        bool in;
    };
    // A two-day window from 2021-06-01 runs to the end of 2021-06-03: 06-03 23:59:00 is in and
    // 06-04 00:00:00 is out, as is 05-31 23:59:59 before the start.
    const Row rows[] = {
        {{2021, 5, 31, 23, 59, 59}, false},
        {{2021, 6, 1, 0, 0, 0}, true},
        {{2021, 6, 2, 12, 0, 0}, true},
        {{2021, 6, 3, 23, 59, 0}, true},
        {{2021, 6, 4, 0, 0, 0}, false},
    };
    std::vector<std::wstring> expected;
    for (const Row& row : rows) {
        Segment segment = Segment::FourByte(10, row.start);
        // The days 31, 1, 2, 3 and 4 differ, so each row's segment gets its own data index.
        segment.dataIndex = row.start.GetDay();
        segment.Write(DataFolder());
        if (row.in)
            expected.push_back(StartTimeKey(row.start));
    }
    auto merge = Scanned();
    merge->BuildStartTimeMap(1);
    merge->SelectRecords(L"2021-06-01", 2 * 86400, true, true);
    std::vector<std::wstring> selected;
    for (const auto& [key, record] : merge->Selection())
        selected.push_back(key);
    EXPECT_EQ(selected, expected);

    // One day from 2021-05-31 reaches into June, and no further.
    merge->SelectRecords(L"2021-05-31", 86400, false, false);
    // One day from 05-31 takes the rows of 05-31 23:59:59 and 06-01 00:00:00; the row of 06-02
    // 12:00:00 is outside.
    EXPECT_EQ(merge->Selection().size(), 2u);
}

TEST(StartTimes, DifferencesAreCivilDateArithmetic)
{
    // The result is `to` minus `from` in seconds and is negative when `to` is earlier. 2024 has
    // Feb 29, so 28 Feb to 1 Mar is two days there and one day in 2023.
    const std::tuple<SpO2DateTime, SpO2DateTime, int64_t> cases[] = {
        {{2021, 6, 1, 0, 0, 0}, {2021, 6, 1, 0, 0, 1}, 1},
        {{2021, 6, 1, 23, 59, 59}, {2021, 6, 2, 0, 0, 0}, 1},
        {{2024, 2, 28, 12, 0, 0}, {2024, 3, 1, 12, 0, 0}, 2 * 86400},
        {{2023, 2, 28, 12, 0, 0}, {2023, 3, 1, 12, 0, 0}, 86400},
        {{2021, 12, 31, 23, 0, 0}, {2022, 1, 1, 1, 0, 0}, 7200},
        // Spring forward in Europe: no hour is lost without a time zone.
        {{2021, 3, 28, 1, 0, 0}, {2021, 3, 28, 4, 0, 0}, 3 * 3600},
        {{2021, 6, 2, 0, 0, 0}, {2021, 6, 1, 0, 0, 0}, -86400},
    };
    for (const auto& [from, to, seconds] : cases)
        EXPECT_EQ(SecondsBetween(from, to), seconds) << StartTimeKey(from).c_str() << " " << StartTimeKey(to).c_str();
}

TEST_F(SegmentJoin, JointNamesComeFromTheAbsoluteDataFolder)
{
    const fs::path root = m_root.Path();
    struct Case {
        std::wstring given;
        fs::path folder;
    };
    // Paths with a trailing slash, with backslashes and relative ones all come to the same
    // absolute folder.
    const Case cases[] = {
        {Wide(root / "A" / "Seg"), root / "A" / "Seg"},
        {Wide(root / "A" / "Seg") + L"/", root / "A" / "Seg"},
        {Wide(root) + L"\\A\\Seg\\", root / "A" / "Seg"},
        // No separator at all: the folder is taken from the program folder, the working folder.
        {L"Seg", m_program.Path() / "Seg"},
        {L".\\Seg\\", m_program.Path() / "Seg"},
    };
    // A fixed time, so the timestamp in the joint names is known: 20210603040506.
    const std::tm now = TimeFields(2021, 6, 3, 4, 5, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::WideToUtf8(c.given));
        fs::create_directories(c.folder);
        // With user index 3 and name Bob_x, JointPath(3) carries the name, while index 9 matches
        // no segment's user and begins with an empty name, "_9_0".
        Segment segment = Segment::FourByte(5, kBase);
        segment.userName = L"Bob_x";
        segment.userIndex = 3;
        segment.Write(c.folder);
        // Built from the string as given; DataFolder() must come out as the absolute folder of the
        // row.
        CSegmentMerge merge(c.given);
        merge.ScanPartFiles(merge.DataFolder());
        merge.ParsePartFiles(true, true, true);
        EXPECT_EQ(merge.DataFolder(), c.folder);
        EXPECT_EQ(merge.FolderName(), L"Seg");
        EXPECT_EQ(merge.JointPath(3, now), c.folder.parent_path() / "Bob_x_3_0_Seg-20210603040506joint.SpO2");
        EXPECT_EQ(merge.JointPath(9, now), c.folder.parent_path() / "_9_0_Seg-20210603040506joint.SpO2");
        EXPECT_EQ(merge.JointListPath(), c.folder / "Seg.ini");
    }
}

} // namespace
