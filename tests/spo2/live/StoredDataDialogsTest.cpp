// The stored-data list and the record-kind chooser: their rows, filter, caption, buttons,
// collected records and layout, headless where the rules live and on the real dialogs, with
// shots of each mode.
#include "spo2/live/StoredDataChoice.h"
#include "spo2/live/dialogs/DlgSendSaveData.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/StoredDataState.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/spo2/live/LiveCoreFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using Records = std::deque<std::pair<int, int>>;

SpO2DateTime At(int hour, int minute, int second)
{
    return SpO2DateTime(2024, 3, 5, hour, minute, second);
}

// The catalogue the dialog tests use: user 1 with two records, user 2 with none, user 3 with one.
struct Catalogue {
    // Outer index is the user, inner index the record; user 2's empty list must produce no rows at
    // all.
    std::vector<std::vector<int>> lengths{{3661, 59}, {}, {86399}};
    std::vector<std::vector<SpO2DateTime>> starts{{At(22, 5, 9), At(7, 0, 0)}, {}, {At(23, 59, 59)}};
    std::vector<std::wstring> names{L"ANN", L"BOB", L"CID"};
    std::vector<std::vector<SpO2UserInfo>> blocks;

    Catalogue()
    {
        for (const auto& user : lengths) {
            // One default person per record, so blocks has the same shape as lengths.
            blocks.emplace_back(user.size());
        }
        // Only record (0,0) gets a person; every other block keeps an empty name, which the
        // user-dialog test relies on.
        blocks[0][0].SetName(L"Ann Lee");
        blocks[0][0].SetHeight(170500);
        blocks[0][0].SetWeight(61250);
        blocks[0][0].SetAge(41);
        blocks[0][0].SetSex(2);
    }
};

} // namespace

// ---- The rules, without widgets ----

TEST(StoredDataChoiceTest, RowsListEveryRecordAndTheFilterLeavesOutSavedOnes)
{
    const Catalogue catalogue;
    // Marks user 0's first record as already saved, so only the filtered build can drop it.
    const auto savedFirst = [](int user, int segment) { return user == 0 && segment == 0; };
    // Each row holds the zero-based user and record index, then five texts in which both indices
    // count from 1; 3661 reads as 01:01:01 because 3600 + 60 + 1.
    const std::vector<StoredDataRow> all = BuildStoredDataRows(catalogue.lengths, catalogue.starts, catalogue.names,
                                                               false, savedFirst);
    const std::vector<StoredDataRow> expected = {
        {0, 0, {L"1", L"ANN", L"1", L"01:01:01", L"2024-03-05 22:05:09"}},
        {0, 1, {L"1", L"ANN", L"2", L"00:00:59", L"2024-03-05 07:00:00"}},
        {2, 0, {L"3", L"CID", L"1", L"23:59:59", L"2024-03-05 23:59:59"}},
    };
    EXPECT_EQ(all, expected);
    const std::vector<StoredDataRow> unreceived =
        BuildStoredDataRows(catalogue.lengths, catalogue.starts, catalogue.names, true, savedFirst);
    // With the filter on, the row for (0,0) goes and the other two keep their order.
    EXPECT_EQ(unreceived, (std::vector<StoredDataRow>{expected[1], expected[2]}));
    // A null saved-test leaves every row in, even with the filter on.
    EXPECT_EQ(BuildStoredDataRows(catalogue.lengths, catalogue.starts, catalogue.names, true, nullptr), expected);

    // A catalogue whose names and starts fall short shows empty cells instead of reading past them.
    const std::vector<StoredDataRow> short_ = BuildStoredDataRows({{10}, {20}}, {{At(1, 2, 3)}}, {L"A"}, false, nullptr);
    EXPECT_EQ(short_, (std::vector<StoredDataRow>{{0, 0, {L"1", L"A", L"1", L"00:00:10", L"2024-03-05 01:02:03"}},
                                                  {1, 0, {L"2", L"", L"1", L"00:00:20", L""}}}));
}

// Each record shows the day it started with its time; a device that gave no date, only the time.
TEST(StoredDataChoiceTest, StartsShowTheirDateWithTheirTime)
{
    EXPECT_EQ(FormatStoredStart(SpO2DateTime(2024, 12, 31, 23, 59, 58)), L"2024-12-31 23:59:58");
    EXPECT_EQ(FormatStoredStart(SpO2DateTime(2025, 1, 1, 0, 0, 0)), L"2025-01-01 00:00:00");
    // A zero year, month and day mark a device that sent no date.
    EXPECT_EQ(FormatStoredStart(SpO2DateTime(0, 0, 0, 7, 8, 9)), L"07:08:09");
}

TEST(StoredDataChoiceTest, LengthsReadAsHoursMinutesAndSeconds)
{
    // 360000 gives 100 hours, so hours are not wrapped at 24; a negative length is shown as zero.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"00:00:00"}, {59, L"00:00:59"}, {60, L"00:01:00"}, {3600, L"01:00:00"},
        {86399, L"23:59:59"}, {360000, L"100:00:00"}, {-5, L"00:00:00"},
    };
    for (const auto& [samples, text] : cases) {
        EXPECT_EQ(FormatStoredLength(samples), text) << samples;
    }
}

TEST(StoredDataChoiceTest, TheCaptionNamesTheFilterUnlessItIsSwitchedOff)
{
    // The captions are looked up in the language table, so one is loaded before they are compared.
    LoadLanguage(L"");
    const struct {
        std::optional<int> setting;
        bool filter;
        std::wstring caption;
    } cases[] = {
        {std::nullopt, false, L"Device Stored Data(Not received)"},
        {1, true, L"Device Stored Data(Not received)"},
        {0, false, L"Device Stored Data"},
        {2, true, L"Device Stored Data(Not received)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnlyUnreceivedFilter(c.setting), c.filter);
        EXPECT_EQ(StoredDataCaption(c.setting), c.caption);
    }
}

TEST(StoredDataChoiceTest, ButtonsFollowTheDeviceTheListAndTheManualDeleteSwitch)
{
    const struct {
        bool segmented, empty;
        std::optional<int> manualDelete;
        StoredDataButtons buttons;
    } cases[] = {
        {false, false, std::nullopt, {true, true, true, true, false, false}},
        {false, false, 1, {true, true, true, true, false, false}},
        {false, true, std::nullopt, {false, false, true, true, false, false}},
        {true, false, std::nullopt, {true, true, false, false, false, true}},
        {true, false, 0, {true, true, false, false, false, true}},
        {true, false, 1, {true, true, false, false, true, true}},
        {true, true, 1, {false, false, false, false, true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredDataButtonStates(c.segmented, c.empty, c.manualDelete), c.buttons)
            << c.segmented << c.empty << c.manualDelete.value_or(-1);
    }
}

TEST(StoredDataChoiceTest, CheckedRowsGiveTheirRecordsCountedFromOne)
{
    const Catalogue catalogue;
    const auto rows = BuildStoredDataRows(catalogue.lengths, catalogue.starts, catalogue.names, false, nullptr);
    // Checks are matched to rows by position; row 0 gives user 1 record 1 and row 2 gives user 3
    // record 1.
    EXPECT_EQ(CollectCheckedRecords(rows, {true, false, true}), (Records{{1, 1}, {3, 1}}));
    EXPECT_EQ(CollectCheckedRecords(rows, {false, false, false}), Records{});
    // A checks list shorter than the rows leaves the missing rows unchecked, so row 1 alone gives
    // (1, 2).
    EXPECT_EQ(CollectCheckedRecords(rows, {false, true}), (Records{{1, 2}}));
}

TEST(StoredDataChoiceTest, AnEnteredPersonGoesToEveryCheckedRecordInThousandths)
{
    Catalogue catalogue;
    // Height and weight are entered in whole units and stored in thousandths: 175.9999 x 1000 =
    // 175999.9, which rounds to 176000, and 70.25 gives 70250.
    const EnteredUser user{L"Eve", L"NL", L"night", 175.9999, 70.25, 52, 2};
    // The pairs count from 1: (1,2) is blocks[0][1] and (3,1) is blocks[2][0]; (2,1) names a user
    // with no records, (9,9) lies past the catalogue and (0,1) has user index 0, and the test
    // requires only that the two real records change and (0,0) keeps its person.
    ApplyEnteredUser(catalogue.blocks, {{1, 2}, {3, 1}, {2, 1}, {9, 9}, {0, 1}}, user);
    for (const auto& [u, s] : std::vector<std::pair<int, int>>{{0, 1}, {2, 0}}) {
        const SpO2UserInfo& block = catalogue.blocks[u][s];
        EXPECT_EQ(block.GetNameText(), L"Eve");
        EXPECT_EQ(block.GetNationalityText(), L"NL");
        EXPECT_EQ(block.GetCommentText(), L"night");
        EXPECT_EQ(block.GetHeight(), 176000) << "rounded to the nearest";
        EXPECT_EQ(block.GetWeight(), 70250);
        EXPECT_EQ(block.GetAge(), 52);
        EXPECT_EQ(block.GetSex(), 2);
    }
    EXPECT_EQ(catalogue.blocks[0][0].GetNameText(), L"Ann Lee") << "an unchecked record keeps its person";
}

TEST(StoredDataChoiceTest, TheKindChooserOffersTheKindsTheDeviceHolds)
{
    using S = KindButtonState;
    const struct {
        std::map<int, int> counts;
        int mode;
        std::vector<S> buttons;
    } cases[] = {
        {{}, 0, {{1000, true, false}, {1191, true, false}, {1001, true, false}, {1002, true, false}, {1003, true, false}}},
        {{{2, 5}}, 0, {{1000, true, false}, {1191, true, false}, {1001, true, false}, {1002, true, false}, {1003, true, false}}},
        {{{0, 3}, {3, 0}, {6, 1}}, 0,
         {{1000, true, true}, {1191, true, false}, {1001, true, false}, {1002, true, true}, {1003, true, true}}},
        {{{1, 2}, {3, 1}}, 0,
         {{1000, true, false}, {1191, true, true}, {1001, true, true}, {1002, true, false}, {1003, true, true}}},
        {{{0, -4}}, 0, {{1000, true, false}, {1191, true, false}, {1001, true, false}, {1002, true, false}, {1003, true, false}}},
        {{}, 1, {{1000, true, true}, {1191, true, true}, {1001, true, true}, {1002, true, true}, {1003, false, true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindChooserButtons(c.counts, c.mode), c.buttons) << c.mode << " " << c.counts.size();
    }
    EXPECT_EQ(KindChooserCaptionKey(0), STR_DeviceStoredData);
    EXPECT_EQ(KindChooserCaptionKey(1), STR_Z4WReviewData);
}

// ---- The dialogs ----

namespace {

// Each test builds real dialogs, so the application object must exist first; both switches are
// cleared on the way in and out so no test sees another's setting.
class StoredDataDialogsTest : public ::testing::Test {
protected:
    StoredDataDialogsTest()
    {
        TestApp();
        ResetLiveCoreGlobals();
        // The switches are written into this section, so it must exist before SetSwitch is called.
        GetCustomIni().AddSection(IniName::SaveData);
        SetSwitch(IniName::OnlyShowUnreceiveSaveData, L"");
        SetSwitch(IniName::ManualDeleteSegmentSaveData, L"");
    }
    ~StoredDataDialogsTest() override
    {
        SetSwitch(IniName::OnlyShowUnreceiveSaveData, L"");
        SetSwitch(IniName::ManualDeleteSegmentSaveData, L"");
        ResetLiveCoreGlobals();
    }

    static void SetSwitch(const wchar_t* key, const wchar_t* value)
    {
        GetCustomIni().SetValue(IniName::SaveData, key, value, true);
    }
    // Both flags are written through global pointers, so they outlast the dialog that reads them;
    // the fixture resets the live-core globals around each test.
    static void Segmented()
    {
        *GetNewProtocolFlag() = 1;
        *GetSegmentDataFlag() = 1;
    }
    template <class Dialog>
    static void Fill(Dialog& dialog, const Catalogue& catalogue)
    {
        dialog.SetRecordIndices(catalogue.lengths);
        dialog.SetRecordInfos(catalogue.starts);
        dialog.SetUserNames(catalogue.names);
        dialog.SetUserInfos(catalogue.blocks);
        // SetFlag(1) is what lets the records show; the empty-list test passes 0 instead and gets
        // no rows.
        dialog.SetFlag(1);
    }
    static QTableWidget& List(const CDlgSendSaveData& dialog)
    {
        return *dialog.GetDlgItem<QTableWidget>(CDlgSendSaveData::IDC_LIST_DATA);
    }
    static void ClickRow(CDlgSendSaveData& dialog, int row)
    {
        // Emits the table's click signal for column 2 directly, the same handler a mouse click on
        // that cell reaches, without real input events.
        emit List(dialog).cellClicked(row, 2);
    }
    static std::vector<bool> Checks(const CDlgSendSaveData& dialog)
    {
        std::vector<bool> checks;
        for (int row = 0; row < List(dialog).rowCount(); ++row) {
            // The check box of a row lives in its column 0 item.
            checks.push_back(List(dialog).item(row, 0)->checkState() == Qt::Checked);
        }
        return checks;
    }
    static void Click(TemplateDialog& dialog, int id) { dialog.GetDlgItem<QAbstractButton>(id)->click(); }
    static bool Enabled(const TemplateDialog& dialog, int id) { return dialog.GetDlgItem(id)->isEnabled(); }

    // Every message box; `answer` is the button position given back (1 = OK).
    int answer = 1;
    std::vector<MsgBoxRequest> boxes;
    // Answers every message box without showing it: the request is kept in boxes and the current
    // answer is returned. answer and boxes are declared first, so they are built before the
    // responder and destroyed after it.
    ScopedMsgBoxResponder responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return answer;
    }};
    Catalogue catalogue;
};

} // namespace

TEST_F(StoredDataDialogsTest, TheListShowsEveryRecordOrOnlyUnsavedOnesAsTheSwitchSays)
{
    const struct {
        const wchar_t* setting;
        QString caption;
        int rows;
    } cases[] = {
        {L"", QStringLiteral("Device Stored Data(Not received)"), 3},
        {L"1", QStringLiteral("Device Stored Data(Not received)"), 2},
        {L"0", QStringLiteral("Device Stored Data"), 3},
    };
    for (const auto& c : cases) {
        SetSwitch(IniName::OnlyShowUnreceiveSaveData, c.setting);
        CDlgSendSaveData dialog;
        Fill(dialog, catalogue);
        std::vector<std::pair<int, int>> asked;
        dialog.SetSavedRecordTest([&asked](int user, int segment) {
            asked.emplace_back(user, segment);
            // Marks user 0's second record as saved, which the "1" setting must drop.
            return user == 0 && segment == 1;
        });
        dialog.InitDialog();
        EXPECT_EQ(dialog.windowTitle(), c.caption) << c.setting;
        EXPECT_EQ(List(dialog).rowCount(), c.rows) << c.setting;
        // With the filter on, the saved-test is asked once for each of the three records; without
        // it, never.
        EXPECT_EQ(asked.size(), c.rows == 2 ? 3u : 0u) << "the saved test is asked only with the filter on";
    }
    CDlgSendSaveData dialog;
    Fill(dialog, catalogue);
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_send_save_data"));
    const QTableWidget& list = List(dialog);
    ASSERT_EQ(list.columnCount(), 5);
    const QString headings[] = {"User Index", "User Name", "Data Index", "Data Length", "Start Time"};
    // The widths add up to 95 + 3 x 80 + 115 = 450, which the layout test checks against the list
    // width.
    const int widths[] = {95, 80, 80, 80, 115};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list.horizontalHeaderItem(column)->text(), headings[column]);
        EXPECT_EQ(list.columnWidth(column), widths[column]);
    }
    EXPECT_EQ(list.item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(list.item(2, 3)->text(), QStringLiteral("23:59:59"));
    EXPECT_EQ(list.item(0, 4)->text(), QStringLiteral("2024-03-05 22:05:09"));
    // On a device without segments Delete All stays off while Delete is on.
    EXPECT_FALSE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE_ALL));
    EXPECT_TRUE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(CDlgSendSaveData::IDC_BUTTON_RECEIVE)->text(), QStringLiteral("Receive Data"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(CDlgSendSaveData::IDC_BUTTON_DELETE_USER)->text(),
              QStringLiteral("Clear User Data"));
}

TEST_F(StoredDataDialogsTest, TheLayoutFollowsTheWidth)
{
    CDlgSendSaveData dialog;
    Fill(dialog, catalogue);
    dialog.InitDialog();
    const int w = dialog.width();
    // g is the gap between the three button columns: 30-pixel margins on both sides take 60 and
    // three 135-pixel buttons take 405, and the remainder is split into two gaps.
    const int g = (w - 60 - 405) / 2;
    const std::pair<int, QRect> expected[] = {
        {CDlgSendSaveData::IDC_LIST_DATA, QRect(20, 20, w - 40, 195)},
        {CDlgSendSaveData::IDC_BUTTON_RECEIVE, QRect(30, 245, 135, 25)},
        {CDlgSendSaveData::IDC_BUTTON_USER_INFO, QRect(30 + 135 + g, 245, 135, 25)},
        {IDCANCEL, QRect(w - 30 - 135, 245, 135, 25)},
        {CDlgSendSaveData::IDC_BUTTON_DELETE, QRect(30, 285, 135, 25)},
        {CDlgSendSaveData::IDC_BUTTON_DELETE_USER, QRect(30 + 135 + g, 285, 135, 25)},
        {CDlgSendSaveData::IDC_BUTTON_DELETE_ALL, QRect(w - 30 - 135, 285, 135, 25)},
    };
    for (const auto& [id, rect] : expected) {
        EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), rect) << id;
        // The static ControlRect must agree with the geometry the dialog actually sets, for the
        // same width.
        EXPECT_EQ(CDlgSendSaveData::ControlRect(id, w), rect) << id;
    }
    EXPECT_GE(w - 40, 95 + 3 * 80 + 115) << "the five columns fit";
    EXPECT_GT(g, 0);
}

TEST_F(StoredDataDialogsTest, ARowClickTogglesItsBoxAndReceiveTakesTheCheckedRecords)
{
    CDlgSendSaveData dialog;
    Fill(dialog, catalogue);
    dialog.InitDialog();
    dialog.show();
    // Receive with nothing checked shows an Asterisk box and leaves the dialog open.
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_RECEIVE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Please select data!");
    EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Asterisk);
    EXPECT_TRUE(dialog.isVisible());

    ClickRow(dialog, 2);
    ClickRow(dialog, 1);
    ClickRow(dialog, 0);
    // Clicking row 1 a second time clears it again, so rows 0 and 2 stay checked.
    ClickRow(dialog, 1);
    EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, false, true}));
    // Only the last clicked row, row 1, stays selected and current, whatever its check state.
    EXPECT_EQ(List(dialog).selectionModel()->selectedRows().size(), 1) << "the clicked row alone is selected";
    EXPECT_EQ(List(dialog).currentRow(), 1);
    SaveShot(dialog, QStringLiteral("dlg_send_save_data_checked"));
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_RECEIVE);
    // A successful Receive ends the dialog with the button's own id as its result.
    EXPECT_EQ(dialog.result(), CDlgSendSaveData::IDC_BUTTON_RECEIVE);
    EXPECT_EQ(dialog.GetCheckedRecords(), (Records{{1, 1}, {3, 1}}));
}

TEST_F(StoredDataDialogsTest, DeletesAskFirstAndADeclinedOneKeepsTheDialogOpen)
{
    const struct {
        int button;
        const wchar_t* question;
    } cases[] = {
        {CDlgSendSaveData::IDC_BUTTON_DELETE, L"Delete the selected data?"},
        {CDlgSendSaveData::IDC_BUTTON_DELETE_USER, L"Delete the selected user data?"},
    };
    for (const auto& c : cases) {
        boxes.clear();
        CDlgSendSaveData dialog;
        Fill(dialog, catalogue);
        dialog.InitDialog();
        dialog.show();
        ClickRow(dialog, 1);
        // Answer 2 declines the question: the dialog must stay open and hand back nothing yet.
        answer = 2;
        Click(dialog, c.button);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.question);
        EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Question);
        EXPECT_EQ(boxes[0].buttons.size(), 2u);
        EXPECT_TRUE(dialog.isVisible());
        answer = 1;
        // Answer 1 confirms: the dialog ends with the button id and row 1's record, counted from 1
        // as (1, 2).
        Click(dialog, c.button);
        EXPECT_EQ(dialog.result(), c.button);
        EXPECT_EQ(dialog.GetCheckedRecords(), (Records{{1, 2}}));
    }
}

TEST_F(StoredDataDialogsTest, ASegmentedDeviceReceivesEverythingAndDeletesAllOnlyWhenAllowed)
{
    Segmented();
    SetSwitch(IniName::ManualDeleteSegmentSaveData, L"1");
    CDlgSendSaveData dialog;
    Fill(dialog, catalogue);
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_send_save_data_segmented"));
    EXPECT_FALSE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE));
    EXPECT_FALSE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE_USER));
    EXPECT_TRUE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE_ALL));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(CDlgSendSaveData::IDC_BUTTON_RECEIVE)->text(),
              QStringLiteral("Receive All Data"));
    // On a segmented device every row starts checked and Receive takes all of them.
    EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, true, true}));

    // A row unchecked by hand is checked again by the command.
    ClickRow(dialog, 1);
    EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, false, true}));
    answer = 2;
    // The user-information command checks every row again even though its question is declined
    // here by answer 2.
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_USER_INFO);
    EXPECT_EQ(Checks(dialog), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(dialog.GetCheckedRecords(), (Records{{1, 1}, {1, 2}, {3, 1}}));

    // Delete All needs no checked row and hands back only its own pair.
    answer = 1;
    boxes.clear();
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_DELETE_ALL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Delete all data?");
    EXPECT_EQ(dialog.result(), CDlgSendSaveData::IDC_BUTTON_DELETE_ALL);
    // The single pair handed back by Delete All replaces the checked records rather than adding to
    // them.
    EXPECT_EQ(dialog.GetCheckedRecords(), (Records{{127, 127}}));

    // With manual delete switched off, the same segmented device gets no Delete All.
    SetSwitch(IniName::ManualDeleteSegmentSaveData, L"0");
    CDlgSendSaveData locked;
    Fill(locked, catalogue);
    locked.InitDialog();
    EXPECT_FALSE(Enabled(locked, CDlgSendSaveData::IDC_BUTTON_DELETE_ALL));
}

TEST_F(StoredDataDialogsTest, AnEmptyListOffersNeitherReceiveNorUserInformation)
{
    for (const int flag : {0, 1}) {
        CDlgSendSaveData dialog;
        Fill(dialog, catalogue);
        if (flag == 1) {
            // Two ways to an empty list: every user without records, or SetFlag(0) with the full
            // catalogue.
            dialog.SetRecordIndices({{}, {}});
        } else {
            dialog.SetFlag(0);
        }
        dialog.InitDialog();
        dialog.show();
        if (flag == 1) {
            SaveShot(dialog, QStringLiteral("dlg_send_save_data_empty"));
        }
        EXPECT_EQ(List(dialog).rowCount(), 0);
        EXPECT_FALSE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_RECEIVE)) << flag;
        EXPECT_FALSE(Enabled(dialog, CDlgSendSaveData::IDC_BUTTON_USER_INFO)) << flag;
        EXPECT_TRUE(Enabled(dialog, IDCANCEL));
        // Cancel stays usable on an empty list and ends the dialog with IDCANCEL.
        Click(dialog, IDCANCEL);
        EXPECT_EQ(dialog.result(), IDCANCEL);
    }
}

namespace {

// The user dialog answered in place of a person: what it showed, then the typed values.
class ScriptedSendSaveData : public CDlgSendSaveData {
public:
    QString shownName, shownHeight, shownWeight, shownAge;
    int shownSex = -1;
    int shownMode = -1;
    bool run = false;

protected:
    int RunUserInfo(CDlgUserInfo& dialog) override
    {
        run = true;
        // InitDialog fills the fields from the records, so the shown values are read only after
        // it.
        dialog.InitDialog();
        const auto field = [&dialog](int id) { return dialog.GetDlgItem<QLineEdit>(id)->text(); };
        shownName = field(CDlgUserInfo::IDC_EDIT_NAME);
        shownHeight = field(CDlgUserInfo::IDC_EDIT_HEIGHT);
        shownWeight = field(CDlgUserInfo::IDC_EDIT_WEIGHT);
        shownAge = field(CDlgUserInfo::IDC_EDIT_AGE);
        shownSex = dialog.GetSex();
        shownMode = dialog.GetMode();
        // Name, height and age are typed over; the weight field keeps what was shown.
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_NAME)->setText(QStringLiteral("Eve"));
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_HEIGHT)->setText(QStringLiteral("180.5"));
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_AGE)->setText(QStringLiteral("30"));
        dialog.accept();
        // Accepting makes the result the accepted code, which the caller takes as confirmation to
        // apply the values.
        return dialog.result();
    }
};

} // namespace

TEST_F(StoredDataDialogsTest, UserInformationEditsEveryCheckedRecordAndRenamesItsRows)
{
    GetSpO2Ini().AddSection(IniName::General);
    ScriptedSendSaveData dialog;
    Fill(dialog, catalogue);
    dialog.InitDialog();
    dialog.show();
    ClickRow(dialog, 0);
    ClickRow(dialog, 2);

    // Declining the question must stop the user dialog from opening at all.
    answer = 2;  // "Set same user information on the selected data?" declined
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_USER_INFO);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Set same user information on the selected data?");
    EXPECT_FALSE(dialog.run);

    answer = 1;
    Click(dialog, CDlgSendSaveData::IDC_BUTTON_USER_INFO);
    ASSERT_TRUE(dialog.run);
    EXPECT_TRUE(dialog.isVisible()) << "the list stays open";
    EXPECT_EQ(dialog.shownMode, 0);
    EXPECT_EQ(dialog.shownName, QStringLiteral("Ann Lee"));
    // The first checked record's person is shown, with thousandths as units to two places: 170500
    // reads as 170.50 and 61250 as 61.25.
    EXPECT_EQ(dialog.shownHeight, QStringLiteral("170.50"));
    EXPECT_EQ(dialog.shownWeight, QStringLiteral("61.25"));
    EXPECT_EQ(dialog.shownAge, QStringLiteral("41"));
    EXPECT_EQ(dialog.shownSex, 2);

    const auto blocks = dialog.GetUserInfos();
    for (const auto& [u, s] : std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}) {
        EXPECT_EQ(blocks[u][s].GetNameText(), L"Eve");
        // The typed 180.5 comes back as 180500 thousandths.
        EXPECT_EQ(blocks[u][s].GetHeight(), 180500);
        EXPECT_EQ(blocks[u][s].GetWeight(), 61250) << "the weight shown goes to every checked record";
        EXPECT_EQ(blocks[u][s].GetAge(), 30);
    }
    // Record (0,1) was not checked, so its block keeps the empty name.
    EXPECT_EQ(blocks[0][1].GetNameText(), L"");
    // A checked row's name cell becomes the user name, an underscore and the entered name;
    // unchecked row 1 keeps plain ANN.
    EXPECT_EQ(List(dialog).item(0, 1)->text(), QStringLiteral("ANN_Eve"));
    EXPECT_EQ(List(dialog).item(1, 1)->text(), QStringLiteral("ANN"));
    EXPECT_EQ(List(dialog).item(2, 1)->text(), QStringLiteral("CID_Eve"));
}

TEST_F(StoredDataDialogsTest, TheKindChooserEndsWithTheChosenKindAndOffersOnlyHeldKinds)
{
    const struct {
        std::map<int, int> counts;
        int mode;
        const char* shot;
        QString caption;
    } cases[] = {
        {{{0, 2}, {1, 0}, {3, 4}, {6, 1}}, 0, "dlg_z4w_save_data_mode0", QStringLiteral("Device Stored Data")},
        {{{2, 9}}, 0, "dlg_z4w_save_data_mode0_empty", QStringLiteral("Device Stored Data")},
        {{}, 1, "dlg_z4w_save_data_mode1", QStringLiteral("Z4W Data Review")},
    };
    for (const auto& c : cases) {
        CDlgZ4WSaveData dialog;
        dialog.SetRecordCounts(c.counts);
        dialog.SetMode(c.mode);
        dialog.InitDialog();
        dialog.show();
        SaveShot(dialog, QString::fromLatin1(c.shot));
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        const int w = dialog.width();
        // The dialog's buttons must match the headless KindChooserButtons for the same counts and
        // mode, in visibility, enabled state and geometry.
        for (const KindButtonState& state : KindChooserButtons(c.counts, c.mode)) {
            EXPECT_EQ(dialog.GetDlgItem(state.id)->isVisible(), state.visible) << state.id;
            EXPECT_EQ(dialog.GetDlgItem(state.id)->isEnabled(), state.enabled) << state.id;
            EXPECT_EQ(dialog.GetDlgItem(state.id)->geometry(), CDlgZ4WSaveData::ControlRect(state.id, w));
        }
    }
    CDlgZ4WSaveData layout;
    layout.InitDialog();
    const int w = layout.width();
    // The Step button sits in the right column, a 20-pixel margin plus its 120-pixel width from
    // the right edge.
    EXPECT_EQ(CDlgZ4WSaveData::ControlRect(CDlgZ4WSaveData::IDC_BUTTON_STEP, w), QRect(w - 140, 20, 120, 25));
    EXPECT_EQ(CDlgZ4WSaveData::ControlRect(CDlgZ4WSaveData::IDC_BUTTON_ECG, w), QRect(20, 55, 120, 25));
    // All Data spans the width between the two 20-pixel margins.
    EXPECT_EQ(CDlgZ4WSaveData::ControlRect(CDlgZ4WSaveData::IDC_BUTTON_ALL, w), QRect(20, 90, w - 40, 25));
    EXPECT_GT(w - 140, 20 + 120) << "the two columns do not overlap";

    for (const int id : {1000, 1191, 1001, 1002, 1003}) {
        CDlgZ4WSaveData dialog;
        // Every kind has a count above zero, so every button is enabled and can be clicked.
        dialog.SetRecordCounts({{0, 1}, {1, 1}, {3, 1}, {6, 1}});
        dialog.InitDialog();
        dialog.show();
        EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(1003)->text(), QStringLiteral("All Data"));
        Click(dialog, id);
        // Each button ends the chooser with its own id as the result.
        EXPECT_EQ(dialog.result(), id);
    }
    CDlgZ4WSaveData closed;
    closed.SetMode(0);
    closed.InitDialog();
    closed.show();
    // close() returns true because the close is accepted, and closing without a choice leaves
    // IDCANCEL as the result.
    EXPECT_TRUE(closed.close());
    EXPECT_EQ(closed.result(), IDCANCEL);
}
