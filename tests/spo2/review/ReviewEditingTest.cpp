// The review's editing over fake pages and window and real files: exclusions and undo, the
// context menu, the exclusion list and its times, the Exclude Data dialog's preselection,
// the analysis parameters, the user block rewrite and Save As.
#include "spo2/review/ReviewCore.h"

#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/review/ReviewFormats.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/BytesRead.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture with one ReviewCore driven by a FakeReviewHost, over recordings the test writes into its
// own program folder.
class EditingTest : public testing::Test {
protected:
    // Writes a recording with the given sample count and start under a fixed name, then loads it
    // and shows it as the strip chart at the host's client size. It then zeroes the host's
    // counters, so each test counts only what its own steps cause.
    void Load(int samples = 600, const SpO2DateTime& start = SpO2DateTime(2019, 5, 3, 8, 0, 0))
    {
        m_path = m_folder.Write("r.SpO2", ReviewTestRecording(samples, start));
        ASSERT_TRUE(m_review.LoadRecording(m_path));
        m_review.SetReportKind(ReportStripChart);
        m_review.RefreshReport();
        m_review.OnSize(host.client.right, host.client.bottom);
        host.ResetCounts();
    }
    // Simulates a drag across the strips from one second to another: button down, a move with the
    // button held, then button up. ClientAt turns a second into a client point.
    void Drag(int from, int to)
    {
        m_review.OnLButtonDown(host.ClientAt(m_review, from));
        m_review.OnMouseMove(host.ClientAt(m_review, to), true);
        m_review.OnLButtonUp(host.ClientAt(m_review, to));
    }
    // Excluded ranges map a start second to a length, as AddExcludedRange(start, length) and the
    // expected maps show.
    const SpO2Data::RangeMap& Ranges() const { return m_review.GetRecording()->GetExcludedRanges(); }
    std::filesystem::path Native(const std::wstring& path) const { return Paths::FromWide(path); }

    // The settings text given here is written into the program folder before any recording is
    // loaded.
    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=0\r\nMinute=15\r\n"};
    FakeReviewHost host;
    // host serves as all three of ReviewCore's collaborators. It is declared above m_review
    // because members are initialised in declaration order, and m_review holds references to it.
    ReviewCore m_review{host, host, &host};
    std::wstring m_path;
};

// ---- Exclusions.

TEST_F(EditingTest, BothDragDirectionsExcludeTheSameSeconds)
{
    // Each pair drags the same seconds in opposite directions, and both must give the same range.
    // Load runs again on each turn, so the second turn starts from a fresh recording with zeroed
    // counters.
    for (const auto& [from, to] : {std::pair{100, 40}, std::pair{40, 100}}) {
        SCOPED_TRACE(from);
        Load();
        Drag(from, to);
        EXPECT_TRUE(m_review.ExcludeSelection());
        // Dragging 100 to 40 gives {40, 60}: the start is the smaller second, 40, and the length
        // is 100 - 40 = 60, so seconds 40 to 99 are excluded.
        EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{40, 60}}));
        EXPECT_EQ(host.pushedRanges[ReportStripChart], Ranges());
        // A successful exclusion resets the selection and the anchor, and (-1, -1) marks that no
        // current point is tracked.
        EXPECT_EQ(m_review.GetSelectionBegin(), 0);
        EXPECT_EQ(m_review.GetSelectionEnd(), 0);
        EXPECT_EQ(m_review.GetAnchor(), (POINT{0, 0}));
        EXPECT_EQ(m_review.GetCurrentPoint(), (POINT{-1, -1}));
        // The change is shown with one full redraw.
        EXPECT_EQ(host.redraws, 1);
        const auto& spo2 = m_review.GetRecording()->GetSpO2Series(true);
        // In the series read with true, excluded seconds read 127 and the seconds just outside
        // keep the recording's 95. Second 100, the drag's end, stays in.
        EXPECT_EQ(spo2[39], 95);
        EXPECT_EQ(spo2[40], 127);
        EXPECT_EQ(spo2[99], 127);
        EXPECT_EQ(spo2[100], 95);
    }
}

TEST_F(EditingTest, ARangeInsideAnotherIsRefusedAndAnOverlapMerged)
{
    Load();
    Drag(100, 200);
    ASSERT_TRUE(m_review.ExcludeSelection());
    host.ResetCounts();
    // This second drag lies wholly inside 100..199, which is already excluded.
    Drag(120, 150);
    host.ResetCounts();
    // Refused: the ranges stay as they were. Only the drawn selection is erased, with one blit and
    // no redraw.
    EXPECT_FALSE(m_review.ExcludeSelection());
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{100, 100}}));
    EXPECT_EQ(host.blits, 1) << "the drawn selection goes";
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(m_review.GetSelectionBegin(), 120) << "the selection values stay";
    EXPECT_EQ(m_review.GetSelectionEnd(), 150);

    // Dragging 180 to 260 overlaps the range's tail, so the two merge into one range from 100 to
    // 260, of length 160.
    Drag(180, 260);
    EXPECT_TRUE(m_review.ExcludeSelection());
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{100, 160}}));
}

TEST_F(EditingTest, NoSelectionExcludesNothing)
{
    Load();
    // Without a drag the selection is empty, so nothing changes and nothing is drawn.
    EXPECT_FALSE(m_review.ExcludeSelection());
    EXPECT_TRUE(Ranges().empty());
    EXPECT_EQ(host.redraws + host.blits, 0);
}

TEST_F(EditingTest, UndoOneChosenOrAll)
{
    Load();
    for (const auto& [start, length] : {std::pair{10, 30}, std::pair{100, 20}, std::pair{300, 5}})
        ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(start, length));
    m_review.UndoCurrent(11); // no range starts there: nothing removed, still refreshed
    EXPECT_EQ(Ranges().size(), 3u);
    EXPECT_EQ(host.redraws, 1);
    // UndoCurrent matches a range by its start second. 100 removes {100, 20}, and second 105 reads
    // 95 again.
    m_review.UndoCurrent(100);
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{10, 30}, {300, 5}}));
    EXPECT_EQ(m_review.GetRecording()->GetSpO2Series(true)[105], 95);
    // Starts with no range, such as 999, are skipped.
    m_review.UndoSelected({10, 300, 999});
    EXPECT_TRUE(Ranges().empty());
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(5, 5));
    m_review.UndoAll();
    EXPECT_TRUE(Ranges().empty());
    EXPECT_EQ(host.pushedRanges[ReportStripChart], SpO2Data::RangeMap{});
    // Four refreshes: two from UndoCurrent, one from UndoSelected and one from UndoAll.
    EXPECT_EQ(host.redraws, 4);
}

TEST_F(EditingTest, UndoAllAsksAndCancelKeepsEveryRange)
{
    Load();
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(100, 20));
    // answers queues the fake message box's replies, taken in order.
    host.answers = {IDCANCEL};
    m_review.ConfirmUndoAll();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"Make sure of undoing all?");
    EXPECT_EQ(host.boxes[0].caption, std::optional<std::wstring>(L"Venmora"));
    EXPECT_EQ(host.boxes[0].type, MB_OKCANCEL);
    EXPECT_EQ(Ranges().size(), 2u);
    // Cancel keeps every range and draws nothing; OK on the next call removes them all.
    EXPECT_EQ(host.redraws, 0);
    host.answers = {IDOK};
    m_review.ConfirmUndoAll();
    EXPECT_TRUE(Ranges().empty());
}

// ---- The context menu.

struct MenuCase {
    const char* name;
    std::vector<std::pair<int, int>> ranges;
    std::pair<int, int> selection; // drag from, to; equal: none
    // The second to right-click. A negative value makes the test click to the left of the plot
    // instead.
    int clickSecond;
    // Whether any menu is expected at all.
    bool shown;
    // The enabled states the fake host records for the menu's four items.
    ContextMenuState state;
    // The start second of the range under the click, or -1 when the click is on no range.
    int rangeUnderMenu;
    // Whether a selection is still there after the right click.
    bool selectionKept;
};
// Lets gtest print a case by its name in failure output.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

// Runs MenuCase parameters over the editing fixture.
class ContextMenuTest : public EditingTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenuTest, StatesOfTheFourItems)
{
    const MenuCase& c = GetParam();
    Load(600);
    for (const auto& [start, length] : c.ranges)
        ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(start, length));
    if (c.selection.first != c.selection.second)
        Drag(c.selection.first, c.selection.second);
    // Counters are zeroed after the drag, so blits count only what the right click does.
    host.ResetCounts();
    POINT click = host.ClientAt(m_review, c.clickSecond);
    if (c.clickSecond < 0)
        click = {FakeReviewHost::PlotLeft - 20, click.y};
    // The second point is the screen position where the menu opens, checked against menuAt.
    m_review.OnRButtonUp(click, {300, 400});
    ASSERT_EQ(host.menus.size(), c.shown ? 1u : 0u);
    if (!c.shown)
        return;
    EXPECT_EQ(host.menus[0], c.state);
    EXPECT_EQ(host.menuAt, (POINT{300, 400}));
    EXPECT_EQ(m_review.GetRangeUnderMenu(), c.rangeUnderMenu);
    const bool selected = m_review.GetSelectionBegin() != m_review.GetSelectionEnd();
    EXPECT_EQ(selected, c.selectionKept);
    // A click outside the selection erases the drawn selection with one blit; a click inside it
    // draws nothing.
    EXPECT_EQ(host.blits, c.selectionKept ? 0 : 1);
}

// In these cases the first two states flip with whether the click lies inside the selection. The
// third is set only when the clicked second is in a range, and the fourth only when some range
// exists. {40, 20} covers 40..59, so clicks at 40 and 45 find it and 60 does not. 700 lies past
// the 600 samples, so no menu opens.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ContextMenuTest,
    testing::Values(
        MenuCase{"plain second", {}, {0, 0}, 50, true, {true, false, false, false}, -1, false},
        MenuCase{"with a range elsewhere", {{300, 10}}, {0, 0}, 50, true, {true, false, false, true}, -1, false},
        MenuCase{"on an excluded second", {{40, 20}}, {0, 0}, 45, true, {true, false, true, true}, 40, false},
        MenuCase{"on the first excluded second", {{40, 20}}, {0, 0}, 40, true, {true, false, true, true}, 40, false},
        MenuCase{"just after a range", {{40, 20}}, {0, 0}, 60, true, {true, false, false, true}, -1, false},
        MenuCase{"on an excluded second outside the selection", {{40, 20}}, {100, 200}, 45, true,
                 {true, false, true, true}, 40, false},
        MenuCase{"inside the selection", {}, {100, 200}, 150, true, {false, true, false, false}, -1, true},
        MenuCase{"inside a selection dragged backwards", {}, {200, 100}, 100, true, {false, true, false, false}, -1, true},
        MenuCase{"inside the selection over a range", {{140, 20}}, {100, 200}, 150, true, {false, true, true, true}, 140, true},
        MenuCase{"outside the selection", {}, {100, 200}, 250, true, {true, false, false, false}, -1, false},
        MenuCase{"beyond the recording", {}, {0, 0}, 700, false, {}, -1, false},
        MenuCase{"outside the strips", {}, {0, 0}, -1, false, {}, -1, false}),
    CaseTestName<MenuCase>);

TEST_F(EditingTest, MenuCommandsActOnTheClick)
{
    Load(600);
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(40, 20));
    // menuCommand is what the fake menu returns, so each right click below runs that command.
    host.menuCommand = ID_UNDO_CURRENT;
    // A click at 45 falls in {40, 20}, so undo current removes that range.
    m_review.OnRButtonUp(host.ClientAt(m_review, 45), {0, 0});
    EXPECT_TRUE(Ranges().empty());

    Drag(100, 200);
    host.menuCommand = ID_EXCLUDE;
    // Exclude acts on the selection 100..200 that the click lies in, and then clears it.
    m_review.OnRButtonUp(host.ClientAt(m_review, 150), {0, 0});
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{100, 100}}));
    EXPECT_EQ(m_review.GetSelectionEnd(), 0);

    host.menuCommand = ID_UNDO_ALL;
    host.answers = {IDCANCEL};
    // Undo all asks first, and the queued Cancel keeps the new range.
    m_review.OnRButtonUp(host.ClientAt(m_review, 150), {0, 0});
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(Ranges().size(), 1u);

    host.menuCommand = ID_SHOW_EXCLUDED;
    // The dialog opens focused on the start of the range under the click: 100 for a click at 150.
    // The one range gives one row.
    m_review.OnRButtonUp(host.ClientAt(m_review, 150), {0, 0});
    EXPECT_EQ(host.excludeDialogs, 1);
    EXPECT_EQ(host.shownFocus, 100) << "the range under the click";
    ASSERT_EQ(host.shownList.texts.size(), 1u);
}

TEST_F(EditingTest, NoContextMenuOnOtherKinds)
{
    Load(600);
    // Only the strip chart has the menu; after switching to another report kind a right click
    // shows none.
    m_review.SetReportKind(ReportOximetry);
    m_review.RefreshReport();
    m_review.OnRButtonUp(host.ClientAt(m_review, 45), {0, 0});
    EXPECT_TRUE(host.menus.empty());
}

// ---- The exclusion list and the dialog.

TEST_F(EditingTest, ExclusionListReadsTheRecordingsOwnDateAndTime)
{
    Load(600, SpO2DateTime(2019, 5, 3, 8, 0, 0));
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(100, 20));
    // Another file read since must not lend its date.
    const std::wstring other = m_folder.Write("other.SpO2", ReviewTestRecording(60, SpO2DateTime(2024, 12, 31, 23, 0, 0)));
    // A separate host and core load the other file, so nothing of m_review is used for it.
    FakeReviewHost otherHost;
    ReviewCore otherReview(otherHost, otherHost, &otherHost);
    ASSERT_TRUE(otherReview.LoadRecording(other));

    // Each text pairs a range's start and end times. Start 10 on a recording from 08:00:00 gives
    // 08:00:10, and end 10 + 30 = 40 gives 08:00:40. starts holds the seconds and ends holds start
    // plus length.
    m_review.BuildExclusionList();
    const ExclusionList& list = m_review.GetExclusionList();
    EXPECT_EQ(list.texts, (std::vector<std::wstring>{L"2019/05/03 08:00:10   -   2019/05/03 08:00:40",
                                                     L"2019/05/03 08:01:40   -   2019/05/03 08:02:00"}));
    EXPECT_EQ(list.starts, (std::vector<int>{10, 100}));
    EXPECT_EQ(list.ends, (std::vector<int>{40, 120}));
}

struct TimeCase {
    const char* name;
    SpO2DateTime start;
    // Seconds counted from midnight of the start's day: 28810 is 8 h 10 s, giving 08:00:10 on a
    // start at 08:00:00.
    long long seconds;
    const wchar_t* text;
};
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class RecordingTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordingTimeTest, Text)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(FormatRecordingTime(c.start, c.seconds), c.text);
}

// With a valid date the day rolls over months, years and the leap day. 86400 + 3661 from a start
// at 23:00 gives 01:01:01 on the next day, so the start's time of day is not added. With an
// invalid date only the time of day is printed. It is prefixed by "+ " for one day on, or by the
// day count and "+ " for more, and a negative count gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingTimeTest,
    testing::Values(TimeCase{"morning", {2019, 5, 3, 8, 0, 0}, 28810, L"2019/05/03 08:00:10"},
                    TimeCase{"past midnight", {2019, 5, 3, 23, 0, 0}, 86400 + 3661, L"2019/05/04 01:01:01"},
                    TimeCase{"over the year's end", {2019, 12, 31, 0, 0, 0}, 86400 * 2, L"2020/01/02 00:00:00"},
                    TimeCase{"leap day", {2020, 2, 28, 0, 0, 0}, 86400 + 5, L"2020/02/29 00:00:05"},
                    TimeCase{"invalid date, a day on", {0, 0, 0, 0, 0, 0}, 90000, L"+ 01:00:00"},
                    TimeCase{"invalid date, same day", {2019, 13, 1, 0, 0, 0}, 3725, L"01:02:05"},
                    TimeCase{"invalid date, days on", {2019, 2, 30, 0, 0, 0}, 3 * 86400 + 3600, L"3+ 01:00:00"},
                    TimeCase{"invalid date, negative", {0, 0, 0, 0, 0, 0}, -86400 * 2, L""}),
    CaseTestName<TimeCase>);

TEST(ExclusionDialog, PreselectsTheRowAtTheFocusTime)
{
    const std::vector<int> starts{10, 100, 300};
    const std::vector<int> ends{40, 120, 305};
    // A row is chosen when start <= focus < end. 119 finds the second row, but 120, its end, does
    // not and falls back to row 0. So do 999, past every row, and an empty list.
    const std::pair<int, int> cases[] = {{0, 0}, {10, 0}, {25, 0}, {40, 0}, {100, 1}, {119, 1}, {120, 0}, {300, 2}, {999, 0}};
    for (const auto& [focus, row] : cases)
        EXPECT_EQ(PreselectedExclusionRow(starts, ends, focus), row) << focus;
    EXPECT_EQ(PreselectedExclusionRow({}, {}, 5), 0);
    // Where ranges share a second the last row wins.
    EXPECT_EQ(PreselectedExclusionRow({10, 10}, {20, 30}, 10), 1);
}

TEST_F(EditingTest, TheDialogsResultIsApplied)
{
    Load(600);
    for (const auto& [start, length] : {std::pair{10, 30}, std::pair{100, 20}, std::pair{300, 5}})
        ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(start, length));

    // Cancel changes nothing, and with no selection the dialog's focus is 0.
    host.excludeResult = IDCANCEL;
    m_review.ShowExcludedData();
    EXPECT_EQ(Ranges().size(), 3u);
    EXPECT_EQ(host.shownList.texts.size(), 3u);
    EXPECT_EQ(host.shownFocus, 0);

    host.excludeResult = ExcludeDialogUndoCurrent;
    // The fake dialog returns undo current with starts 10 and 300 chosen, so those two ranges go.
    host.excludeChosen = {10, 300};
    Drag(105, 110);
    m_review.ShowExcludedData();
    // With a selection, the focus is the selection's start.
    EXPECT_EQ(host.shownFocus, 105) << "the selection's start";
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{100, 20}}));

    host.excludeResult = ExcludeDialogUndoCurrent;
    host.excludeChosen = {};
    m_review.ShowExcludedData();
    EXPECT_EQ(Ranges().size(), 1u) << "nothing chosen, nothing undone";

    // Undo all from the dialog removes the last range.
    host.excludeResult = ExcludeDialogUndoAll;
    m_review.ShowExcludedData();
    EXPECT_TRUE(Ranges().empty());
}

TEST_F(EditingTest, ExcludeDataCommandExcludesThenShowsTheList)
{
    Load(600);
    // Dragging 100 to 40 gives {40, 60}. The list shown after the exclusion runs from 40 to 100
    // seconds after 08:00:00.
    Drag(100, 40);
    host.excludeResult = IDOK;
    m_review.ExcludeDataCommand();
    EXPECT_EQ(Ranges(), (SpO2Data::RangeMap{{40, 60}}));
    ASSERT_EQ(host.shownList.texts.size(), 1u);
    EXPECT_EQ(host.shownList.texts[0], L"2019/05/03 08:00:40   -   2019/05/03 08:01:40");
}

// ---- Analysis parameters.

TEST_F(EditingTest, AnalysisParametersApplyOnOkOnly)
{
    Load(600);
    // The desaturation criteria is global, outside the recording, so the test saves it and
    // restores it at the end for later tests.
    const int criteria = GetDesaturationCriteria();
    // With no answer the fake dialog cancels.
    host.paramsAnswer.reset();
    m_review.EditAnalysisParams();
    ASSERT_TRUE(host.shownParams);
    // The dialog opens with the recording's current parameters, 4, 10, 6 and 8 on a fresh load.
    EXPECT_EQ(host.shownParams->percentDrop, 4);
    EXPECT_EQ(host.shownParams->spo2Duration, 10);
    EXPECT_EQ(host.shownParams->rateChange, 6);
    EXPECT_EQ(host.shownParams->pulseDuration, 8);
    EXPECT_EQ(host.shownParams->criteriaLevel, criteria);
    EXPECT_EQ(host.redraws, 0) << "Cancel re-analyses nothing";
    EXPECT_EQ(host.eventPushes, 0);

    AnaParamValues answer;
    answer.percentDrop = 3;
    answer.spo2Duration = 12;
    answer.rateChange = 10;
    answer.pulseDuration = 20;
    answer.criteriaLevel = 90;
    // OK applies the answer. SpO2 parameter 0 is the drop and 1 the duration; pulse parameter 0 is
    // the change and 1 the duration. The analysis reruns with one event push and one redraw.
    host.paramsAnswer = answer;
    m_review.EditAnalysisParams();
    EXPECT_EQ(m_review.GetRecording()->GetSpO2Param(0), 3);
    EXPECT_EQ(m_review.GetRecording()->GetSpO2Param(1), 12);
    EXPECT_EQ(m_review.GetRecording()->GetPulseParam(0), 10);
    EXPECT_EQ(m_review.GetRecording()->GetPulseParam(1), 20);
    EXPECT_EQ(GetDesaturationCriteria(), 90);
    EXPECT_EQ(host.eventPushes, 1);
    EXPECT_EQ(host.redraws, 1);
    SetDesaturationCriteria(criteria);
}

// ---- The user block rewrite.

TEST_F(EditingTest, UserBlockRewriteChangesItsBytesOnly)
{
    Load(600);
    // Bytes read before the write, so the rewrite can be compared byte for byte.
    const std::string before = ReadFileBytes(Native(m_path));
    m_review.UserBlock().SetName(std::wstring(L"Jon Berg"));
    m_review.UserBlock().SetAge(33);
    ASSERT_TRUE(m_review.WriteUserBlock());
    EXPECT_TRUE(host.boxes.empty());
    const std::string after = ReadFileBytes(Native(m_path));
    // The file keeps its size. Its first 856 bytes become the block's record bytes and differ from
    // before, and every later byte is unchanged.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 856), RecordBytes(m_review.UserBlock()));
    EXPECT_NE(after.substr(0, 856), before.substr(0, 856));
    EXPECT_EQ(after.substr(856), before.substr(856));
}

// The message of a rewrite that failed: the file, the reason and the offer of Save As.
std::wstring RewriteFailedText(const std::filesystem::path& file, const std::wstring& reason)
{
    // Layout: the language text, a newline, the path, a blank line, the reason with a full stop, a
    // blank line, then the offer.
    return GetLngText(STR_UserInfoNotWritten) + L"\n" + Paths::ToWide(file) + L"\n\n" + reason + L".\n\n"
           + GetLngText(STR_SaveAsInstead);
}

// Whatever keeps the edited user block out of the loaded recording, the box names the file and
// why and offers Save As. The edits are not lost: the copy the offer makes has them, and so
// has a copy made later with File > Save As, the offer taken or declined, each of the very
// recording loaded.
TEST_F(EditingTest, AUserBlockNotWrittenGoesWithEverySaveAs)
{
    // Offered and later copies go into a Data folder under the program folder.
    const std::filesystem::path data = m_folder.Path() / "Data";
    const struct {
        const char* name;
        const wchar_t* reason;
        // Set for cases that need another user, which are skipped where OtherUser::Possible fails.
        bool otherUser;
        // What happens to the recording once it is loaded.
        std::function<void(const std::filesystem::path& recording)> fault;
        // What the write (and a copy made at once) meets.
        std::function<void(const std::function<void()>& write)> meanwhile;
        // The copy cannot be made while the write's fault lasts.
        bool copyFailsMeanwhile;
    } cases[] = {
        {"another file in its place", L"another file is in its place", true,
         [](const std::filesystem::path& recording) {
             // In a Data folder shared with their group, the other user renames it and puts a
             // file of theirs anyone may write under its name.
             std::filesystem::path aside = recording;
             aside.replace_extension(".old");
             EXPECT_TRUE(OtherUser::Run([&] {
                 // As the other user: move the recording aside, then create a file under its name.
                 // The callback returns true only when every step worked.
                 if (::rename(recording.c_str(), aside.c_str()) != 0)
                     return false;
                 // O_EXCL fails if the name is still taken, so a created file is surely a new one.
                 const int fd = ::open(recording.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                 // fchmod repeats 0666 because the mode passed to open is narrowed by the umask.
                 const bool made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "theirs", 6) == 6;
                 return fd >= 0 && ::close(fd) == 0 && made;
             }));
         },
         [](const std::function<void()>& write) { write(); }, false},
        {"the file gone", L"No such file or directory", false,
         [](const std::filesystem::path& recording) {
             // Renamed within its folder, so the loaded name holds nothing.
             std::filesystem::rename(recording, std::filesystem::path(recording).replace_extension(".old"));
         },
         [](const std::function<void()>& write) { write(); }, false},
        {"the file another user's", L"the file is another user's", true,
         [](const std::filesystem::path& recording) {
             // Hands the file to the other user's uid and gid.
             EXPECT_EQ(::chown(recording.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
         },
         [](const std::function<void()>& write) { write(); }, false},
        {"the file made read-only", L"Permission denied", false,
         [](const std::filesystem::path& recording) {
             // Leaves only the owner's read permission.
             std::filesystem::permissions(recording, std::filesystem::perms::owner_read);
         },
         [](const std::function<void()>& write) {
             // The write runs while an OrdinaryFileRights object is alive.
             OrdinaryFileRights rights;
             write();
         },
         false},
        {"a full disk", L"File too large", false, [](const std::filesystem::path&) {},
         [](const std::function<void()>& write) {
             // The write runs while FullDisk(100) is alive. An offered copy made in that scope
             // meets the same state, as copyFailsMeanwhile marks.
             FullDisk disk(100);
             write();
         },
         true},
    };
    // Numbers every file across cases and both turns, so no name is reused.
    int copies = 0;
    for (const auto& c : cases) {
        if (c.otherUser && !OtherUser::Possible())
            continue; // another user needs a test running as root
        // Each case runs twice: once with the Save As offer accepted and once with it declined.
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (taken ? ", Save As taken" : ", Save As declined"));
            if (c.otherUser) {
                // Before each turn of a case needing the other user, Data is made writable to both
                // users and shared with the other user's group.
                ASSERT_TRUE(MakeFolderBothMayWrite(data, false) && OtherUser::ShareWithGroup(data));
            }
            // Cleared so that box indexes below refer to this turn.
            host.boxes.clear();
            m_path = m_folder.Write("night" + std::to_string(++copies) + ".SpO2", ReviewTestRecording(600));
            const std::filesystem::path recording = Native(m_path);
            ASSERT_TRUE(m_review.LoadRecording(m_path));
            const std::string loaded = ReadFileBytes(recording);
            m_review.UserBlock().SetName(std::wstring(L"Jon Berg"));
            m_review.UserBlock().SetAge(44);
            // What a copy with the edits must hold: the edited block's record bytes followed by
            // the loaded file from byte 856 on.
            const std::string edited = RecordBytes(m_review.UserBlock()) + loaded.substr(856);
            // The fault comes after loading and editing, so the core still holds the loaded
            // recording while its name changes.
            c.fault(recording);
            // What the name holds after the fault, used to check that the failed write left it
            // alone.
            const std::string planted = ReadFileBytes(recording);

            const std::filesystem::path offered = data / ("offered" + std::to_string(copies) + ".SpO2");
            // saveChoice is the path the fake save dialog returns, and answers holds the reply to
            // the yes/no offer.
            host.saveChoice = Paths::ToWide(offered);
            host.answers = {taken ? IDYES : IDNO};
            std::wstring savedAs;
            // The write runs through meanwhile, so the fault lasts through the write and any copy
            // made at once. savedAs receives the copy's path.
            c.meanwhile([&] { EXPECT_FALSE(m_review.WriteUserBlock(&savedAs)); });
            ASSERT_FALSE(host.boxes.empty());
            EXPECT_EQ(host.boxes[0].text, RewriteFailedText(recording, c.reason));
            EXPECT_EQ(host.boxes[0].caption, std::nullopt);
            // No caption is given, and the box is a yes/no with a warning icon.
            EXPECT_EQ(host.boxes[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
            if (c.copyFailsMeanwhile) {
                // A write that failed midway may have left part of the block, nothing past it.
                const std::string now = ReadFileBytes(recording);
                // On the full disk the write may have put part of the block into the first 856
                // bytes, so only the size and the bytes after them are compared.
                EXPECT_TRUE(now.size() == planted.size() && now.compare(856, std::string::npos, planted, 856) == 0);
            } else {
                EXPECT_TRUE(ReadFileBytes(recording) == planted) << "what the name holds changed";
            }
            // Offer taken and copy possible: one box, savedAs is the chosen path, and the copy
            // holds the edited bytes.
            if (taken && !c.copyFailsMeanwhile) {
                EXPECT_EQ(host.boxes.size(), 1u);
                EXPECT_EQ(savedAs, *host.saveChoice);
                EXPECT_TRUE(ReadFileBytes(offered) == edited) << "the copy is not the recording with the edits";
            } else {
                // Otherwise no path comes back and no copy exists. If the offer was taken, a
                // second box names the copy and the same reason.
                EXPECT_EQ(savedAs, L"");
                EXPECT_EQ(host.boxes.size(), taken ? 2u : 1u);
                if (taken && host.boxes.size() == 2) {
                    EXPECT_EQ(host.boxes[1].text, GetLngText(STR_CopyFileFailed) + L"\n" + Paths::ToWide(offered)
                                                      + L"\n\n" + c.reason + L".");
                }
                EXPECT_FALSE(std::filesystem::exists(offered));
            }

            // File > Save As, later: the edits still go with the copy.
            host.boxes.clear();
            // Later, outside meanwhile, Save As succeeds with no box, and the copy still carries
            // the edits whether the offer was taken or declined.
            const std::filesystem::path later = data / ("later" + std::to_string(copies) + ".SpO2");
            host.saveChoice = Paths::ToWide(later);
            EXPECT_EQ(m_review.SaveAs(), *host.saveChoice);
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_TRUE(ReadFileBytes(later) == edited) << "the later copy is not the recording with the edits";
        }
    }
}

// A block written in place leaves nothing for Save As to add: the copy is the file as it is,
// though it changed on the disk since.
TEST_F(EditingTest, AfterAWrittenBlockSaveAsCopiesTheFileAsItIs)
{
    Load(600);
    m_review.UserBlock().SetName(std::wstring(L"Jon Berg"));
    // IDNO declines the offer from the first write, which fails on the full disk.
    host.answers = {IDNO};
    {
        FullDisk disk(100);
        ASSERT_FALSE(m_review.WriteUserBlock());
    }
    // The second write succeeds with the age changed, so no block is left waiting to be written.
    m_review.UserBlock().SetAge(51);
    ASSERT_TRUE(m_review.WriteUserBlock());
    // The user's own doing elsewhere, after the write, in the very file.
    SpO2UserInfo other = m_review.UserBlock();
    other.SetAge(52);
    const std::string block = RecordBytes(other);
    const int fd = ::open(Native(m_path).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(::close(fd), 0);
    const std::string bytes = ReadFileBytes(Native(m_path));
    // Confirms the file now holds that block.
    ASSERT_EQ(bytes.substr(0, 856), block);
    const std::filesystem::path copy = m_folder.Path() / "Data" / "copy.SpO2";
    host.saveChoice = Paths::ToWide(copy);
    // Save As copies the file's current bytes, not the core's block with age 51.
    EXPECT_EQ(m_review.SaveAs(), *host.saveChoice);
    EXPECT_TRUE(ReadFileBytes(copy) == bytes);
}

// What another user puts under the loaded recording's name once it is loaded, in a Data
// folder they may write too (as one shared with their group is), and why the rewrite then
// refuses it.
struct SwapCase {
    // What the other user puts under the loaded name.
    Plant plant;
    // The reason the failure box is expected to give.
    const wchar_t* reason;
};

// Lets gtest print a case by its plant's name.
void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << PlantName(c.plant);
}

// Runs SwapCase parameters over the editing fixture.
class SwappedRecordingTest : public EditingTest, public testing::WithParamInterface<SwapCase> {};

// The rewrite is refused, with the file and why, and nothing of the user's private files or
// of the other user's file changes; Save As copies the recording loaded, with the edits, not
// what the name holds now.
TEST_P(SwappedRecordingTest, TheRewriteIsRefusedAndSaveAsCopiesTheRecordingLoaded)
{
    // Skipped unless another user is possible.
    if (!OtherUser::Possible())
        GTEST_SKIP() << "another user needs a test running as root";
    const SwapCase& c = GetParam();
    const std::filesystem::path data = m_folder.Path() / "Data";
    // Data is made writable by both users. PrivateFiles watches the user's own files under home
    // for any change.
    ASSERT_TRUE(MakeFolderBothMayWrite(data, false));
    const PrivateFiles victim(m_folder.Path() / "home");

    Load(600);
    const std::filesystem::path recording = Native(m_path);
    const std::string loaded = ReadFileBytes(recording);
    // As the other user, the loaded file's name is removed and the case's plant is put in its
    // place.
    ASSERT_TRUE(OtherUser::Run([&] { return ::unlink(recording.c_str()) == 0; }));
    ASSERT_TRUE(PlantAsOtherUser(c.plant, recording, victim));
    // Only an ordinary file has bytes to compare later; for the other plants this stays empty and
    // unused.
    const std::string planted = c.plant == Plant::OpenFile ? ReadFileBytes(recording) : std::string();

    m_review.UserBlock().SetName(std::wstring(L"Jon Berg"));
    EXPECT_FALSE(m_review.WriteUserBlock());
    EXPECT_EQ(host.boxes.size(), 1u);
    if (!host.boxes.empty()) {
        EXPECT_EQ(host.boxes[0].text, RewriteFailedText(recording, c.reason));
    }
    // None of the user's private files changed.
    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
    if (c.plant == Plant::OpenFile) {
        EXPECT_EQ(ReadFileBytes(recording), planted) << "the other user's file changed";
    }

    host.boxes.clear();
    host.saveChoice = Paths::ToWide(data / "copy.SpO2");
    EXPECT_EQ(m_review.SaveAs(), *host.saveChoice);
    EXPECT_TRUE(host.boxes.empty());
    // The copy is the loaded bytes with the edited block in front, not what the name holds now.
    EXPECT_TRUE(ReadFileBytes(data / "copy.SpO2") == RecordBytes(m_review.UserBlock()) + loaded.substr(856))
        << "the copy is not the recording loaded with the edits";
    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
}

// A symbolic link is named as such, a hard link and an ordinary file as another file in its place,
// and a folder by the system's error text.
INSTANTIATE_TEST_SUITE_P(Swaps, SwappedRecordingTest,
                         testing::Values(SwapCase{Plant::SymbolicLink, L"a symbolic link is in its place"},
                                         SwapCase{Plant::HardLink, L"another file is in its place"},
                                         SwapCase{Plant::OpenFile, L"another file is in its place"},
                                         SwapCase{Plant::Folder, L"Is a directory"}),
                         [](const testing::TestParamInfo<SwapCase>& info) { return std::string(PlantName(info.param.plant)); });

// A file the user picked is opened as picked, here through a link of the user's to a recording
// on another disk: the rewrite and Save As reach the file it led to, and once that file's
// name holds another file, the one opened is not rewritten through it.
TEST_F(EditingTest, APickedLinkIsOpenedAsPickedAndRewrittenWhereItLeads)
{
    const TempFolder elsewhere;
    // The target sits in a separate folder; picked is a symlink to it inside Data.
    const std::filesystem::path target = elsewhere / "night.SpO2";
    WriteFileBytes(target, ReviewTestRecording(600));
    const std::filesystem::path picked = m_folder.Path() / "Data" / "picked.SpO2";
    std::filesystem::create_symlink(target, picked);
    // Loading goes through the link and reads all 600 samples.
    ASSERT_TRUE(m_review.LoadRecording(Paths::ToWide(picked)));
    EXPECT_EQ(m_review.GetSampleCount(), 600);

    m_review.UserBlock().SetAge(70);
    // The write lands in the target, and the link remains a link.
    EXPECT_TRUE(m_review.WriteUserBlock());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(ReadFileBytes(target).substr(0, 856), RecordBytes(m_review.UserBlock()));
    EXPECT_TRUE(std::filesystem::is_symlink(picked));
    const std::filesystem::path copy = m_folder.Path() / "Data" / "copy.SpO2";
    host.saveChoice = Paths::ToWide(copy);
    EXPECT_EQ(m_review.SaveAs(), *host.saveChoice);
    // The copy matches the target byte for byte.
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(target));

    // The target is moved aside and a new file takes its name. The file opened is not reached
    // through that name, so the write is refused and the message names the target, not the link.
    std::filesystem::rename(target, elsewhere / "aside.SpO2");
    WriteFileBytes(target, "another");
    host.boxes.clear();
    EXPECT_FALSE(m_review.WriteUserBlock());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, RewriteFailedText(target, L"another file is in its place"));
    // The new file keeps its bytes.
    EXPECT_EQ(ReadFileBytes(target), "another");
}

// What the user picks below a link another user put in Data is the user's choice: it opens.
TEST_F(EditingTest, AFilePickedBelowAnotherUsersLinkIsOpened)
{
    if (!OtherUser::Possible())
        GTEST_SKIP() << "another user needs a test running as root";
    const std::filesystem::path data = m_folder.Path() / "Data";
    ASSERT_TRUE(MakeFolderBothMayWrite(data, false));
    const PrivateFiles victim(m_folder.Path() / "home");
    // The other user plants a link to a folder of theirs at data/theirs. TheirFolderOf gives the
    // folder it leads to.
    ASSERT_TRUE(PlantAsOtherUser(Plant::FolderLink, data / "theirs", victim));
    const std::filesystem::path recording = TheirFolderOf(data / "theirs") / "shared.SpO2";
    WriteFileBytes(recording, ReviewTestRecording(600));
    // The recording there belongs to the other user.
    ASSERT_EQ(::chown(recording.c_str(), OtherUser::kUid, OtherUser::kUid), 0);

    // Opened through that link as the user picked it: all samples load and no box is shown.
    ASSERT_TRUE(m_review.LoadRecording(Paths::ToWide(data / "theirs" / "shared.SpO2")));
    EXPECT_EQ(m_review.GetSampleCount(), 600);
    EXPECT_TRUE(host.boxes.empty());
}

// ---- Save As.

TEST(SaveAsName, GetsTheExtensionUnlessItEndsWithIt)
{
    // Only an exact ".SpO2" suffix counts, matched case by case. "SpO2" alone lacks the dot, so it
    // gets the extension.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/d/night", L"/d/night.SpO2"},
        {L"/d/night.SpO2", L"/d/night.SpO2"},
        {L"/d/night.spo2", L"/d/night.spo2.SpO2"},
        {L"/d/night.SPO2", L"/d/night.SPO2.SpO2"},
        {L"/d/night.txt", L"/d/night.txt.SpO2"},
        {L"SpO2", L"SpO2.SpO2"},
    };
    for (const auto& [chosen, saved] : cases)
        EXPECT_EQ(ReviewCore::WithRecordingExtension(chosen), saved);
}

TEST_F(EditingTest, SaveAsMakesAByteIdenticalCopyAndKeepsThePath)
{
    Load(600);
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    // Chosen without the extension, so the saved path gains ".SpO2".
    const std::wstring chosen = CodePage::Utf8ToWide((m_folder.Path() / "Data" / "copy").string());
    host.saveChoice = chosen;
    const std::wstring saved = m_review.SaveAs();
    EXPECT_EQ(saved, chosen + L".SpO2");
    // The filter passed to the save dialog.
    EXPECT_EQ(host.saveFilter, L"SpO2 Recording Files(*.SpO2)|*.SpO2|");
    // Byte-identical although a range is excluded: the exclusions do not go into the copy.
    EXPECT_EQ(ReadFileBytes(Native(saved)), ReadFileBytes(Native(m_path)));
    // The loaded path stays the same after Save As.
    EXPECT_EQ(m_review.GetPath(), m_path);
    EXPECT_TRUE(host.boxes.empty());

    // Over an existing file.
    WriteFileBytes(Native(saved), "old");
    // An existing file at the chosen path is replaced by the copy.
    EXPECT_EQ(m_review.SaveAs(), saved);
    EXPECT_EQ(ReadFileBytes(Native(saved)), ReadFileBytes(Native(m_path)));

    // A reset saveChoice means Cancel: an empty result and no box.
    host.saveChoice.reset();
    EXPECT_EQ(m_review.SaveAs(), L"") << "Cancel";
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(EditingTest, SaveAsOntoTheLoadedFileIsRefused)
{
    Load(600);
    const std::string before = ReadFileBytes(Native(m_path));
    // The inode is recorded to show that the loaded file is never replaced.
    struct stat original {};
    ASSERT_EQ(::stat(Native(m_path).c_str(), &original), 0);
    const std::filesystem::path link = m_folder.Path() / "Data" / "link.SpO2";
    std::filesystem::create_symlink(Native(m_path), link);
    const std::filesystem::path hard = m_folder.Path() / "Data" / "hard.SpO2";
    std::filesystem::create_hard_link(Native(m_path), hard);
    // The path itself, a symlink to it and a hard link to it all reach the loaded file. Each is
    // refused with one box giving just the text, the program's caption and a warning icon.
    for (const std::wstring& target : {m_path, Paths::ToWide(link), Paths::ToWide(hard)}) {
        SCOPED_TRACE(CodePage::WideToUtf8(target));
        host.boxes.clear();
        host.saveChoice = target;
        EXPECT_EQ(m_review.SaveAs(), L"");
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, GetLngText(STR_CopyFileFailed));
        EXPECT_EQ(host.boxes[0].caption, std::optional<std::wstring>(L"Venmora"));
        EXPECT_EQ(host.boxes[0].type, MB_ICONWARNING);
        struct stat now {};
        ASSERT_EQ(::stat(Native(m_path).c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, original.st_ino) << "the file was not replaced";
        EXPECT_EQ(ReadFileBytes(Native(m_path)), before);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(EditingTest, SaveAsIntoAFolderThatTakesNoFileShowsTheMessage)
{
    Load(600);
    // The path runs through folders that do not exist.
    host.saveChoice = CodePage::Utf8ToWide((m_folder.Path() / "no" / "such" / "copy").string());
    EXPECT_EQ(m_review.SaveAs(), L"");
    ASSERT_EQ(host.boxes.size(), 1u);
    // The first folder missing on the way is named, not the copy.
    EXPECT_EQ(host.boxes[0].text, GetLngText(STR_CopyFileFailed) + L"\n" + Paths::ToWide(m_folder.Path() / "no")
                                      + L"\n\nNo such file or directory.");
}

// Save As copies the longest recording whole. A loaded file that has grown past the longest
// recording since (the samples as zeros that take no room on the disk) is not read: the box
// names it and says why, and nothing is written.
TEST_F(EditingTest, SaveAsCopiesTheLongestRecordingAndRefusesAFileGrownPastIt)
{
    struct Case {
        const char* what;
        int samples;
        std::uintmax_t grownTo; // 0: as loaded
    };
    // First case: a recording of kMostRecordingSamples whose file is exactly kMostRecordingBytes.
    // Second case: 600 samples, then the file is grown to one byte past that size.
    const Case cases[] = {
        {"the longest recording", kMostRecordingSamples, 0},
        {"grown one byte past the longest", 600, kMostRecordingBytes + 1},
    };
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.boxes.clear();
        m_path = m_folder.Write("long.SpO2", ReviewTestRecording(c.samples, SpO2DateTime(2019, 5, 3, 8, 0, 0), true));
        ASSERT_TRUE(m_review.LoadRecording(m_path));
        // resize_file extends the file with zero bytes.
        if (c.grownTo != 0)
            std::filesystem::resize_file(Native(m_path), c.grownTo);
        else
            ASSERT_EQ(std::filesystem::file_size(Native(m_path)), kMostRecordingBytes);
        const std::filesystem::path copy = m_folder.Path() / "Data" / ("copy" + std::to_string(++copies) + ".SpO2");
        host.saveChoice = Paths::ToWide(copy);
        // BytesReadSoFar counts bytes read, so the difference is what Save As read.
        const long long before = BytesReadSoFar();
        const std::wstring saved = m_review.SaveAs();
        const long long read = BytesReadSoFar() - before;
        if (c.grownTo == 0) {
            EXPECT_EQ(saved, *host.saveChoice);
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_TRUE(ReadFileBytes(copy) == ReadFileBytes(Native(m_path))) << "the copy differs";
            continue;
        }
        EXPECT_EQ(saved, L"");
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, GetLngText(STR_CopyFileFailed) + L"\n" + Paths::ToWide(Native(m_path)) + L"\n\n"
                                          + FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays}));
        EXPECT_EQ(host.boxes[0].caption, std::optional<std::wstring>(L"Venmora"));
        EXPECT_FALSE(std::filesystem::exists(copy));
        // Under 64 KiB read: the grown file is refused without being read through.
        EXPECT_LT(read, 64 * 1024) << read << " bytes read";
    }
}

TEST_F(EditingTest, AfterSaveAsTheCopyLoadsWithoutTheExclusions)
{
    Load(600);
    // This range lives only in the core, so the copy carries none and loads without it.
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    host.saveChoice = CodePage::Utf8ToWide((m_folder.Path() / "Data" / "copy.SpO2").string());
    const std::wstring saved = m_review.SaveAs();
    ASSERT_FALSE(saved.empty());
    // Loading the copy moves the core to it, so the block write goes to the copy and the first
    // file's block stays different.
    ASSERT_TRUE(m_review.LoadRecording(saved));
    EXPECT_TRUE(Ranges().empty());
    m_review.UserBlock().SetAge(70);
    ASSERT_TRUE(m_review.WriteUserBlock());
    EXPECT_EQ(ReadFileBytes(Native(saved)).substr(0, 856), RecordBytes(m_review.UserBlock()));
    EXPECT_NE(ReadFileBytes(Native(m_path)).substr(0, 856), RecordBytes(m_review.UserBlock()));
}

} // namespace
