// The user information dialog (checks, modes, layout, proposed file name) and the user file
// query dialog (listing, narrowing, choosing), with shots of each.
#include "spo2/recording/dialogs/DlgUserHisFile.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Every message box, answered with its first button.
struct ShownBoxes {
    // Requests are kept in the order the boxes appeared. The tests read their count, caption, text
    // and icon from this list.
    std::vector<MsgBoxRequest> shown;
    // The responder stays installed for as long as the fixture lives. Because every box is
    // answered at once without waiting, a click that raises a box returns straight away, and the
    // dialog's state can be checked right after it.
    ScopedMsgBoxResponder responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        shown.push_back(request);
        return 1;
    }};
};

class UserDialogsTest : public ::testing::Test {
protected:
    // The constructor sets up everything before any dialog is built: the application, the language
    // texts, the General section that the unit values go into, and units 0. It also fixes the
    // clock at 2024-03-05 13:14:15, which produces the stamp "_20240305131415" that the file name
    // tests expect.
    UserDialogsTest()
    {
        TestApp();
        LoadLanguage(L"");
        GetSpO2Ini().AddSection(IniName::General);
        SetUnits(L"0", L"0");
        const auto now = LocalTimePoint(2024, 3, 5, 13, 14, 15);
        Clock::SetNowSource([now] { return now; });
    }
    // The clock source and the unit settings are shared by the whole process. Restoring them stops
    // a later test from seeing the fixed time, or the feet and pounds set in
    // ValuesAreShownAndReadInTheChosenUnits.
    ~UserDialogsTest() override
    {
        Clock::SetNowSource({});
        SetUnits(L"0", L"0");
    }

    static void SetUnits(const wchar_t* height, const wchar_t* weight)
    {
        GetSpO2Ini().SetValue(IniName::General, IniName::HeightUnit, height, true);
        GetSpO2Ini().SetValue(IniName::General, IniName::WeightUnit, weight, true);
    }
    // The id must name either a line edit or a plain text edit, because the else branch looks up
    // the second kind without a check. Setting the text emits the change signal the dialogs listen
    // to, which is how the file name follows the name field and the query narrows the list.
    static void Type(TemplateDialog& dialog, int id, const QString& text)
    {
        if (auto* edit = dialog.GetDlgItem<QLineEdit>(id)) {
            edit->setText(text);
        } else {
            dialog.GetDlgItem<QPlainTextEdit>(id)->setPlainText(text);
        }
    }
    static QString Field(const TemplateDialog& dialog, int id) { return dialog.GetDlgItem<QLineEdit>(id)->text(); }
    static void Click(TemplateDialog& dialog, int id) { dialog.GetDlgItem<QAbstractButton>(id)->click(); }
    // sendEvent delivers the key at once to the dialog's own key handling, so the dialog's
    // visibility can be read on the next line.
    static void PressEscape(QWidget& dialog)
    {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
    }

    // As a fixture member, the box catcher is in place from construction, before any dialog can
    // show a box.
    ShownBoxes boxes;
};

using Info = CDlgUserInfo;

} // namespace

// Validate runs every check instead of stopping at the first failure. It joins the messages in a
// fixed order: height, age, weight, file name, comment. Age must lie strictly between 0 and 150,
// so "0" and "150" fail and "149" passes. A leading minus makes a number text fail the number
// check rather than the range check.
TEST_F(UserDialogsTest, ValidateCollectsEveryMessageAndEndsOnTheLastInvalidField)
{
    const std::wstring heightNumber = L"Height must be number!\n";
    const std::wstring heightRange = L"Height is beyond range!\n";
    const std::wstring ageNumber = L"Age must be number!\n";
    const std::wstring ageRange = L"Age must be between 0 and 150!\n";
    const std::wstring weightNumber = L"Weight must be number!\n";
    const std::wstring weightRange = L"Weight is beyond range!\n";
    const std::wstring fileName = L"Filename can not contain / \\ : * ? \" < > | Special Characters!\n";
    const std::wstring comment = L"Comments should not exceed 255 characters!";
    const std::wstring longComment(256, L'c');
    const struct {
        // An entry holds height, age, weight, file name and comment. Next comes a flag that, when
        // false, lets an empty file name pass, and then the height and weight unit codes.
        Info::Entry entry;
        std::wstring messages;
        // The focus is the last invalid edit, and 0 means none. A comment that is too long never
        // sets the focus, so a case failing only on the comment has 0, and the all-wrong case ends
        // on the file name.
        int focus;
        // Heights are in centimetres and weights in kilograms after conversion, and they are
        // reported even when rejected. For example, 14 ft becomes 426.72 and 1200 lb becomes
        // 544.8, and both fail the range check.
        double height, weight;
        int age;
    } cases[] = {
        {{L"abc", L"200", L"", L"f", L""}, heightNumber + ageRange, Info::IDC_EDIT_AGE, 0, 0, 0},
        {{L"", L"", L"", L"f", L""}, L"", 0, 0, 0, 0},
        {{L"", L"0", L"", L"f", L""}, ageRange, Info::IDC_EDIT_AGE, 0, 0, 0},
        {{L"", L"149", L"", L"f", L""}, L"", 0, 0, 0, 149},
        {{L"", L"150", L"", L"f", L""}, ageRange, Info::IDC_EDIT_AGE, 0, 0, 0},
        {{L"", L"4x", L"", L"f", L""}, ageNumber, Info::IDC_EDIT_AGE, 0, 0, 0},
        {{L"175.5", L"40", L"70", L"f", L""}, L"", 0, 175.5, 70, 40},
        {{L"400", L"", L"500", L"f", L""}, heightRange + weightRange, Info::IDC_EDIT_WEIGHT, 400, 500, 0},
        {{L"0", L"", L"", L"f", L""}, heightRange, Info::IDC_EDIT_HEIGHT, 0, 0, 0},
        {{L"", L"", L"-3", L"f", L""}, weightNumber, Info::IDC_EDIT_WEIGHT, 0, 0, 0},
        {{L"", L"", L"", L"what?", L""}, fileName, Info::IDC_EDIT_FILENAME, 0, 0, 0},
        {{L"", L"", L"", L"", L""}, fileName, Info::IDC_EDIT_FILENAME, 0, 0, 0},
        {{L"", L"", L"", L"a\"b", L""}, fileName, Info::IDC_EDIT_FILENAME, 0, 0, 0},
        {{L"", L"", L"", L"", L"", false}, L"", 0, 0, 0, 0},
        {{L"", L"", L"", L"f", longComment}, comment, 0, 0, 0, 0},
        {{L"", L"", L"", L"f", std::wstring(255, L'c')}, L"", 0, 0, 0, 0},
        {{L"x", L"x", L"x", L"?", longComment}, heightNumber + ageNumber + weightNumber + fileName + comment,
         Info::IDC_EDIT_FILENAME, 0, 0, 0},
        // Feet and pounds are converted before the range checks.
        {{L"6", L"", L"100", L"f", L"", true, 2, 1}, L"", 0, 182.88, 45.4, 0},
        {{L"14", L"", L"1200", L"f", L"", true, 2, 1}, heightRange + weightRange, Info::IDC_EDIT_WEIGHT, 426.72, 544.8, 0},
    };
    for (const auto& c : cases) {
        const Info::Verdict verdict = Info::Validate(c.entry);
        const std::string label(c.entry.height.begin(), c.entry.height.end());
        EXPECT_EQ(verdict.messages, c.messages) << label;
        // Whether the entry is accepted depends only on whether any message was collected.
        EXPECT_EQ(verdict.Accepted(), c.messages.empty()) << label;
        EXPECT_EQ(verdict.focusId, c.focus) << label;
        EXPECT_NEAR(verdict.height, c.height, 1e-9) << label;
        EXPECT_NEAR(verdict.weight, c.weight, 1e-9) << label;
        // Age is compared only for accepted entries, because a rejected verdict's age is not
        // pinned down.
        if (verdict.Accepted()) {
            EXPECT_EQ(verdict.age, c.age) << label;
        }
    }
}

// Mode 0 hides the file row and the No button. Mode 1 shows the file row, No and Cancel. Mode 2
// drops Cancel. Every mode labels the buttons Save and No.
TEST_F(UserDialogsTest, EachModeShowsItsTitleRowsAndButtonsInTheirPlaces)
{
    const struct {
        int mode;
        QString title;
        bool fileRow, no, cancel;
    } cases[] = {
        {0, QStringLiteral("User Information"), false, false, true},
        {1, QStringLiteral("Save To File"), true, true, true},
        {2, QStringLiteral("Save To File"), true, true, false},
    };
    for (const auto& c : cases) {
        CDlgUserInfo dialog;
        dialog.SetMode(c.mode);
        dialog.SetName(L"Ann");
        dialog.InitDialog();
        dialog.show();
        SaveShot(dialog, QStringLiteral("dlg_user_info_mode%1").arg(c.mode));
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(dialog.GetDlgItem(Info::IDC_EDIT_FILENAME)->isVisible(), c.fileRow) << c.mode;
        EXPECT_EQ(dialog.GetDlgItem(Info::IDC_STATIC_FILENAME)->isVisible(), c.fileRow) << c.mode;
        EXPECT_EQ(dialog.GetDlgItem(Info::IDC_BUTTON_NO)->isVisible(), c.no) << c.mode;
        EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->isVisible(), c.cancel) << c.mode;
        EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(IDOK)->text(), QStringLiteral("Save"));
        EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(Info::IDC_BUTTON_NO)->text(), QStringLiteral("No"));

        // The width is read after show(), so each expected rect is worked out for the width the
        // dialog actually got.
        const int w = dialog.width();
        for (const int id : {Info::IDC_EDIT_NAME, Info::IDC_EDIT_HEIGHT, Info::IDC_EDIT_WEIGHT, Info::IDC_COMBO_SEX,
                             Info::IDC_EDIT_COMMENT, Info::IDC_EDIT_FILENAME, int{IDOK}, Info::IDC_BUTTON_NO}) {
            // Each control's real geometry must equal what the static ControlRect gives for the
            // same width and mode.
            EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), Info::ControlRect(id, w, c.mode)) << id;
        }
        // The grid: rows 33 apart from 30, the right column 210 from the edge, buttons
        // centred on quarters.
        EXPECT_EQ(Info::ControlRect(Info::IDC_EDIT_WEIGHT, w, c.mode), QRect(w - 130, 63, 100, 23));
        EXPECT_EQ(Info::ControlRect(Info::IDC_STATIC_NATIONALITY, w, c.mode), QRect(w - 210, 96, 80, 23));
        EXPECT_EQ(Info::ControlRect(Info::IDC_EDIT_COMMENT, w, c.mode), QRect(30, 162, w - 60, 92));
        EXPECT_EQ(Info::ControlRect(Info::IDC_EDIT_FILENAME, w, c.mode), QRect(120, 264, w - 150, 23));
        // Save is 90 wide at w/4-45, so it is centred on the first quarter. No is centred on the
        // half, but in mode 2, where Cancel is hidden, it takes Cancel's place on the third
        // quarter.
        EXPECT_EQ(Info::ControlRect(IDOK, w, c.mode), QRect(w / 4 - 45, 317, 90, 25));
        EXPECT_EQ(Info::ControlRect(Info::IDC_BUTTON_NO, w, c.mode).left(), (c.mode == 2 ? 3 * w / 4 : w / 2) - 45);
        EXPECT_EQ(Info::ControlRect(IDCANCEL, w, c.mode).left(), 3 * w / 4 - 45);
        // right() is left plus width minus 1, so this keeps Cancel inside the dialog.
        EXPECT_LE(Info::ControlRect(IDCANCEL, w, c.mode).right(), w - 1);
        EXPECT_GE(Info::ControlRect(Info::IDC_STATIC_HEIGHT, w, c.mode).left(),
                  Info::ControlRect(Info::IDC_EDIT_NAME, w, c.mode).right()) << "the columns do not overlap";
    }
}

// In mode 2 the dialog ignores both Escape and the close box, and its result stays 0 until No ends
// it with IDNO. In mode 1 Escape ends it with IDCANCEL.
TEST_F(UserDialogsTest, InModeTwoOnlySaveAndNoEndTheDialog)
{
    CDlgUserInfo dialog;
    dialog.SetMode(2);
    dialog.InitDialog();
    dialog.show();
    PressEscape(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // QWidget::close returns false when the close event is ignored, which is how the refusal shows
    // here.
    EXPECT_FALSE(dialog.close()) << "the close box is refused";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    Click(dialog, Info::IDC_BUTTON_NO);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDNO);

    CDlgUserInfo plain;
    plain.SetMode(1);
    plain.InitDialog();
    plain.show();
    PressEscape(plain);
    EXPECT_FALSE(plain.isVisible());
    EXPECT_EQ(plain.result(), IDCANCEL);
}

// The proposed name is the person's name with each refused character swapped for a hyphen,
// followed by the stamp. The stamp is "_" plus the fixed clock time written as year, month, day,
// hour, minute and second.
TEST_F(UserDialogsTest, TheProposedFileNameFollowsTheNameWithHyphensAndTheStamp)
{
    EXPECT_EQ(Info::ProposedFileName(L"a/b:c", L"_1"), L"a-b-c_1");
    CDlgUserInfo dialog;
    dialog.SetMode(1);
    dialog.SetName(L"Ann/Lee");
    dialog.InitDialog();
    EXPECT_EQ(dialog.GetStamp(), L"_20240305131415");
    EXPECT_EQ(Field(dialog, Info::IDC_EDIT_FILENAME), QStringLiteral("Ann-Lee_20240305131415"));
    // Editing the name proposes a new file name at once, so "Bo:b" becomes "Bo-b" with the same
    // stamp.
    Type(dialog, Info::IDC_EDIT_NAME, QStringLiteral("Bo:b"));
    EXPECT_EQ(Field(dialog, Info::IDC_EDIT_FILENAME), QStringLiteral("Bo-b_20240305131415"));

    // A typed name with a question mark is refused; the dialog stays open.
    dialog.show();
    Type(dialog, Info::IDC_EDIT_FILENAME, QStringLiteral("who?"));
    Click(dialog, IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The refusal box takes its caption from the language table, with an exclamation icon.
    EXPECT_EQ(boxes.shown[0].caption, GetLngText(STR_Venmora));
    EXPECT_EQ(boxes.shown[0].icon, MsgBoxIcon::Exclamation);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.GetFileName().empty()) << "nothing changes for the caller before Save succeeds";
    Type(dialog, Info::IDC_EDIT_FILENAME, QStringLiteral("who"));
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), L"who");
    // Only the file name is cleaned; the person's name keeps its colon.
    EXPECT_EQ(dialog.GetName(), L"Bo:b");
}

// Unit codes 2 and 1 show feet and pounds. Stored centimetres and kilograms appear converted with
// two decimals, so 182.88 shows as "6.00" and 45.4 as "100.00".
TEST_F(UserDialogsTest, ValuesAreShownAndReadInTheChosenUnits)
{
    SetUnits(L"2", L"1");
    CDlgUserInfo dialog;
    dialog.SetHeight(182.88);
    dialog.SetWeight(45.4);
    dialog.SetAge(33);
    dialog.SetSex(2);
    dialog.SetNationality(L"NL");
    dialog.SetComment(L"first night");
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_user_info_units"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Info::IDC_STATIC_HEIGHT)->text(), QStringLiteral("Height /ft"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Info::IDC_STATIC_WEIGHT)->text(), QStringLiteral("Weight /lb"));
    EXPECT_EQ(Field(dialog, Info::IDC_EDIT_HEIGHT), QStringLiteral("6.00"));
    EXPECT_EQ(Field(dialog, Info::IDC_EDIT_WEIGHT), QStringLiteral("100.00"));
    EXPECT_EQ(Field(dialog, Info::IDC_EDIT_AGE), QStringLiteral("33"));
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(Info::IDC_COMBO_SEX)->currentText(), QStringLiteral("female"));
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(Info::IDC_COMBO_SEX)->count(), 3);

    // On Save the typed values are converted back: 5 ft becomes 152.4 cm and 200 lb becomes 90.8
    // kg. An empty age reads as 0, and the sex is the combo's current index.
    Type(dialog, Info::IDC_EDIT_HEIGHT, QStringLiteral("5"));
    Type(dialog, Info::IDC_EDIT_WEIGHT, QStringLiteral("200"));
    Type(dialog, Info::IDC_EDIT_AGE, QStringLiteral(""));
    dialog.GetDlgItem<QComboBox>(Info::IDC_COMBO_SEX)->setCurrentIndex(1);
    Click(dialog, IDOK);
    // The default mode is 0, where the hidden file name field takes no part in validation.
    ASSERT_TRUE(boxes.shown.empty()) << "mode 0 does not check the hidden file name";
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_NEAR(dialog.GetHeight(), 152.4, 1e-9);
    EXPECT_NEAR(dialog.GetWeight(), 90.8, 1e-9);
    EXPECT_EQ(dialog.GetAge(), 0);
    EXPECT_EQ(dialog.GetSex(), 1);
    EXPECT_EQ(dialog.GetNationality(), L"NL");
    EXPECT_EQ(dialog.GetComment(), L"first night");
}

// ---- Query User File ----

class UserHisFileTest : public UserDialogsTest {
protected:
    // The four files give two recordings, the live recording and a file with another extension,
    // which the listing drops.
    UserHisFileTest()
    {
        for (const char* name : {"Ann_2024_1.SpO2", "Bob_2024_2.SpO2", "_20240305131415.SpO2", "Ann_2024_1.part"}) {
            WriteFileBytes(folder / name, "x");
        }
    }
    // Returns the row texts in list order, which is the order the dialog shows them.
    static QStringList Listed(const CDlgUserHisFile& dialog)
    {
        QStringList names;
        const auto* list = dialog.GetDlgItem<QListWidget>(CDlgUserHisFile::IDC_LIST_FILES);
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
        }
        return names;
    }

    TempFolder folder;
};

// The name given to the constructor is the live recording, and it is left out of the list. Each
// typed query narrows from the full set of names, not from the last result, so "   " brings back
// both names after "ann bob" emptied the list.
TEST_F(UserHisFileTest, ListsTheRecordingsButTheLiveOneAndNarrowsByTerms)
{
    CDlgUserHisFile dialog(L"_20240305131415.SpO2");
    dialog.SetDataFolder(folder.Path());
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_user_his_file"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Query User File"));
    EXPECT_EQ(Listed(dialog), (QStringList{"Ann_2024_1.SpO2", "Bob_2024_2.SpO2"}));
    for (const int id : {CDlgUserHisFile::IDC_CHECK_AND, CDlgUserHisFile::IDC_CHECK_OR, CDlgUserHisFile::IDC_CHECK_CASE}) {
        EXPECT_FALSE(dialog.GetDlgItem(id)->isVisible());
    }
    const int w = dialog.width();
    for (const int id : {CDlgUserHisFile::IDC_GROUP_QUERY, CDlgUserHisFile::IDC_EDIT_QUERY,
                         CDlgUserHisFile::IDC_LIST_FILES, CDlgUserHisFile::IDC_BUTTON_OPEN, int{IDCANCEL}}) {
        EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), CDlgUserHisFile::ControlRect(id, w)) << id;
    }
    // The list keeps a 15-pixel margin on each side. Open starts at one fifth of the width, and
    // Cancel ends at four fifths.
    EXPECT_EQ(CDlgUserHisFile::ControlRect(CDlgUserHisFile::IDC_LIST_FILES, w), QRect(15, 85, w - 30, 180));
    EXPECT_EQ(CDlgUserHisFile::ControlRect(CDlgUserHisFile::IDC_BUTTON_OPEN, w), QRect(w / 5, 305, 90, 25));
    EXPECT_EQ(CDlgUserHisFile::ControlRect(IDCANCEL, w), QRect(4 * w / 5 - 90, 305, 90, 25));

    const struct {
        QString query;
        QStringList listed;
    } steps[] = {
        {QStringLiteral("ann 2024"), {"Ann_2024_1.SpO2"}},
        {QStringLiteral("2024 ANN"), {"Ann_2024_1.SpO2"}},
        {QStringLiteral("ann bob"), {}},
        {QStringLiteral("   "), {"Ann_2024_1.SpO2", "Bob_2024_2.SpO2"}},
        {QStringLiteral("2024"), {"Ann_2024_1.SpO2", "Bob_2024_2.SpO2"}},
    };
    for (const auto& step : steps) {
        Type(dialog, CDlgUserHisFile::IDC_EDIT_QUERY, step.query);
        EXPECT_EQ(Listed(dialog), step.listed) << step.query.toStdString();
    }
}

// Files are removed and added after InitDialog. Once the query changes, FileNames shows Bob gone
// and Cid present, so the names being searched are not the ones read at InitDialog. With an empty
// live name, the stamped file is listed too, sorted after the letters.
TEST_F(UserHisFileTest, ANewListingReplacesTheNamesItSearches)
{
    CDlgUserHisFile dialog(L"");
    dialog.SetDataFolder(folder.Path());
    dialog.InitDialog();
    std::filesystem::remove(folder / "Bob_2024_2.SpO2");
    WriteFileBytes(folder / "Cid_2024.SpO2", "x");
    Type(dialog, CDlgUserHisFile::IDC_EDIT_QUERY, QStringLiteral(" "));
    EXPECT_EQ(dialog.FileNames(), (std::vector<std::wstring>{L"Ann_2024_1.SpO2", L"Cid_2024.SpO2", L"_20240305131415.SpO2"}));
    Type(dialog, CDlgUserHisFile::IDC_EDIT_QUERY, QStringLiteral("2024"));
    EXPECT_EQ(Listed(dialog), (QStringList{"Ann_2024_1.SpO2", "Cid_2024.SpO2", "_20240305131415.SpO2"}));
}

// Open with no selection shows an asterisk box and the dialog stays open. With a row selected, the
// dialog ends with the Open button's id as its result, not IDOK, and hands back that row's name.
TEST_F(UserHisFileTest, OpenFileNeedsASelectionAndHandsBackTheName)
{
    CDlgUserHisFile dialog(L"");
    dialog.SetDataFolder(folder.Path());
    dialog.InitDialog();
    dialog.show();
    Click(dialog, CDlgUserHisFile::IDC_BUTTON_OPEN);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"Please select a file!");
    EXPECT_EQ(boxes.shown[0].icon, MsgBoxIcon::Asterisk);
    EXPECT_TRUE(dialog.isVisible());

    auto* list = dialog.GetDlgItem<QListWidget>(CDlgUserHisFile::IDC_LIST_FILES);
    list->setCurrentRow(1);
    Click(dialog, CDlgUserHisFile::IDC_BUTTON_OPEN);
    EXPECT_EQ(dialog.result(), CDlgUserHisFile::IDC_BUTTON_OPEN);
    EXPECT_EQ(dialog.GetSelectedName(), L"Bob_2024_2.SpO2");

    CDlgUserHisFile twice(L"");
    twice.SetDataFolder(folder.Path());
    twice.InitDialog();
    twice.show();
    auto* other = twice.GetDlgItem<QListWidget>(CDlgUserHisFile::IDC_LIST_FILES);
    other->setCurrentRow(0);
    // Emitting itemDoubleClicked directly takes the same path as a real double click, and it ends
    // the dialog with the list's id as the result.
    emit other->itemDoubleClicked(other->item(0));
    EXPECT_EQ(twice.result(), CDlgUserHisFile::IDC_LIST_FILES);
    EXPECT_EQ(twice.GetSelectedName(), L"Ann_2024_1.SpO2");
}
