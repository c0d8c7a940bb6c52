// The Exclude Data dialog: its layout, the row preselected at the focus time, the extended
// selection collected for Undo Current, Undo All asked first, and the results the review
// applies.
#include "spo2/review/dialogs/DlgExData.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>

#include <deque>

namespace {

// The three vectors line up by index: row i shows Texts[i] and covers Starts[i] to Ends[i]. The
// ranges are ascending and do not overlap.
const std::vector<std::wstring> Texts{L"2019/05/03 08:00:10   -   2019/05/03 08:00:40",
                                      L"2019/05/03 08:01:40   -   2019/05/03 08:02:00",
                                      L"2019/05/03 08:05:00   -   2019/05/03 08:05:05"};
const std::vector<int> Starts{10, 100, 300};
const std::vector<int> Ends{40, 120, 305};

class DlgExDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
    }
    static void Click(TemplateDialog& dialog, int id) { dialog.GetDlgItem<QAbstractButton>(id)->click(); }
    static QListWidget& List(CDlgExData& dialog) { return *dialog.GetDlgItem<QListWidget>(CDlgExData::IDC_LIST_RANGES); }

    // m_shown keeps every box in order. m_answers is used up front first, and once it is empty
    // each box is answered with 1.
    std::vector<MsgBoxRequest> m_shown;
    std::deque<int> m_answers;
    // The responder is a member, so it is in place before each test body runs and catches every
    // box the dialogs show.
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_shown.push_back(request);
        if (m_answers.empty())
            return 1;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }};
};

TEST_F(DlgExDataTest, ListsTheRangesAndPreselectsTheFocusRow)
{
    // Pairs of focus time and expected row: 100 picks row 1 at its start, 110 and 302 fall inside
    // rows 1 and 2, and 50 lies in the gap after row 0 yet still selects row 0.
    const std::pair<int, int> cases[] = {{0, 0}, {100, 1}, {110, 1}, {302, 2}, {50, 0}};
    for (const auto& [focus, row] : cases) {
        SCOPED_TRACE(focus);
        CDlgExData dialog;
        ASSERT_TRUE(dialog.HasTemplate());
        dialog.SetLists(Texts, Starts, Ends);
        dialog.SetFocusTime(focus);
        dialog.InitDialog();
        QListWidget& list = List(dialog);
        ASSERT_EQ(list.count(), 3);
        EXPECT_EQ(list.item(1)->text().toStdWString(), Texts[1]);
        EXPECT_EQ(list.currentRow(), row);
        // Exactly one row is preselected even though the list allows extended selection.
        EXPECT_EQ(list.selectedItems().size(), 1);
        EXPECT_TRUE(list.item(row)->isSelected());
        EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
        if (focus == 110)
            SaveShot(dialog, QStringLiteral("review_exclude_data"));
    }
}

TEST_F(DlgExDataTest, PlacesItsControlsAndTexts)
{
    CDlgExData dialog;
    dialog.SetLists(Texts, Starts, Ends);
    dialog.InitDialog();
    const int w = dialog.width();
    // The list keeps 20 pixels of margin and ends at 204, and the buttons sit 20 below at 224. For
    // a width of 360 the Undo All, Undo Current and Close buttons start at x 30, 124 and 218.
    EXPECT_EQ(List(dialog).geometry(), QRect(20, 20, w - 40, 184));
    EXPECT_EQ(dialog.GetDlgItem(CDlgExData::IDC_BUTTON_UNDO_ALL)->geometry(), QRect(w / 12, 224, 112, 25));
    EXPECT_EQ(dialog.GetDlgItem(CDlgExData::IDC_BUTTON_UNDO_CURRENT)->geometry(), QRect(w / 2 - 56, 224, 112, 25));
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->geometry(), QRect(w * 11 / 12 - 112, 224, 112, 25));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Exclude Data"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(IDOK)->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(CDlgExData::IDC_BUTTON_UNDO_CURRENT)->text(), QStringLiteral("Undo Current"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(CDlgExData::IDC_BUTTON_UNDO_ALL)->text(), QStringLiteral("Undo All"));
    EXPECT_GE(dialog.height(), 224 + 25);
}

TEST_F(DlgExDataTest, WithoutRowsTheUndoButtonsAreOff)
{
    CDlgExData dialog;
    dialog.InitDialog();
    EXPECT_FALSE(dialog.GetDlgItem(CDlgExData::IDC_BUTTON_UNDO_ALL)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CDlgExData::IDC_BUTTON_UNDO_CURRENT)->isEnabled());
}

TEST_F(DlgExDataTest, UndoCurrentHandsBackEverySelectedRow)
{
    CDlgExData dialog;
    dialog.SetLists(Texts, Starts, Ends);
    dialog.InitDialog();
    // Row 0 is already selected from InitDialog, so this adds row 2, and the starts come back in
    // row order: 10 and then 300.
    List(dialog).item(2)->setSelected(true);
    Click(dialog, CDlgExData::IDC_BUTTON_UNDO_CURRENT);
    EXPECT_EQ(dialog.result(), CDlgExData::IDC_BUTTON_UNDO_CURRENT);
    EXPECT_EQ(dialog.GetSelectedStarts(), (std::vector<int>{10, 300}));

    CDlgExData none;
    none.SetLists(Texts, Starts, Ends);
    none.InitDialog();
    // With nothing selected Undo Current still ends the dialog with its id, and it hands back an
    // empty list.
    List(none).clearSelection();
    Click(none, CDlgExData::IDC_BUTTON_UNDO_CURRENT);
    EXPECT_EQ(none.result(), CDlgExData::IDC_BUTTON_UNDO_CURRENT);
    EXPECT_TRUE(none.GetSelectedStarts().empty());
}

TEST_F(DlgExDataTest, UndoAllAsksAndCancelKeepsTheDialogOpen)
{
    CDlgExData dialog;
    dialog.SetLists(Texts, Starts, Ends);
    dialog.InitDialog();
    // The first box is answered with 2 and leaves the dialog open, and the second is answered with
    // 1 and ends it with Undo All.
    m_answers = {2, 1};
    Click(dialog, CDlgExData::IDC_BUTTON_UNDO_ALL);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, L"Make sure of undoing all?");
    EXPECT_EQ(m_shown[0].caption, L"Venmora");
    EXPECT_EQ(dialog.result(), 0) << "Cancel keeps it open";
    Click(dialog, CDlgExData::IDC_BUTTON_UNDO_ALL);
    EXPECT_EQ(dialog.result(), CDlgExData::IDC_BUTTON_UNDO_ALL);

    CDlgExData closed;
    closed.InitDialog();
    Click(closed, IDOK);
    EXPECT_EQ(closed.result(), IDOK);
}

} // namespace
