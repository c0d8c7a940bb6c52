// The unit dialog: its rows and preselection from SpO2.ini, its computed layout, and the
// choice stored by OK (keys created, written even unchanged) and not by Cancel.
#include "spo2/ui/dialogs/DlgUnitSet.h"

#include "common/language/LngTable.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

namespace {

using Dlg = CDlgUnitSet;

// Fixture: each test gets a fresh TempProgramFolder, and Settings writes SpO2.ini there before any
// dialog is built.
class DlgUnitSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // An empty language name loads the built-in texts, which the caption and label
        // expectations below are written against.
        LoadLanguage(L"");
    }
    void Settings(const std::string& general)
    {
        // Callers pass only key lines, and this line adds the [General] header and CRLF ends, so
        // an empty argument yields a file with the section but no unit keys.
        WriteFileBytes(m_folder / "SpO2.ini", "[General]\r\n" + general);
        // Parse must follow the write so that GetSpO2Ini holds this file's values, not those of an
        // earlier case, when the dialog reads them.
        GetSpO2Ini().Parse();
    }
    static std::wstring Stored(const wchar_t* key)
    {
        std::wstring value;
        // An absent key reads as "<missing>", which lets a case tell a key that was never written
        // from one holding "0".
        return GetSpO2Ini().GetValue(IniName::General, key, value) ? value : L"<missing>";
    }
    static QComboBox* Combo(const Dlg& dialog, int id) { return dialog.GetDlgItem<QComboBox>(id); }

    TempProgramFolder m_folder;
};

TEST_F(DlgUnitSetTest, RowsTextsPreselectionAndLayout)
{
    // Stored numbers are row indexes: Height Unit=2 must preselect row 2 (feet), and Weight Unit=1
    // must preselect row 1 (pounds).
    Settings("Height Unit=2\r\nWeight Unit=1\r\n");
    Dlg dialog;
    dialog.InitDialog();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unit Setting"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Dlg::IDC_STATIC_HEIGHT)->text(), QStringLiteral("Height"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Dlg::IDC_STATIC_WEIGHT)->text(), QStringLiteral("Weight"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(IDOK)->text(), QStringLiteral("Ok"));
    const QStringList heights = {"cm(centimeter)", "m(meter)", "ft(foot)", "in(inch)"};
    const QStringList weights = {"kg(kilogram)", "lb(pound)"};
    ASSERT_EQ(Combo(dialog, Dlg::IDC_COMBO_HEIGHT)->count(), 4);
    ASSERT_EQ(Combo(dialog, Dlg::IDC_COMBO_WEIGHT)->count(), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Combo(dialog, Dlg::IDC_COMBO_HEIGHT)->itemText(i), heights[i]);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Combo(dialog, Dlg::IDC_COMBO_WEIGHT)->itemText(i), weights[i]);
    }
    EXPECT_EQ(Combo(dialog, Dlg::IDC_COMBO_HEIGHT)->currentIndex(), 2) << "feet";
    EXPECT_EQ(Combo(dialog, Dlg::IDC_COMBO_WEIGHT)->currentIndex(), 1) << "pounds";

    // Margin 30, gap 15, from the dialog's width.
    const int w = dialog.width();
    // Worked from the offsets: each row's label starts at x 30 and is w - 193 wide, and the
    // 130-wide combo starts at w - 160, 3 pixels past the label. Row two sits 15 below a 23-high
    // row, at y 68. The buttons sit at y 121 (30 + 23 + 15 + 23 + 30), with OK at the left margin
    // and Cancel ending at the right one.
    const std::pair<int, QRect> places[] = {
        {Dlg::IDC_STATIC_HEIGHT, QRect(30, 30, w - 60 - 133, 23)},
        {Dlg::IDC_COMBO_HEIGHT, QRect(w - 30 - 130, 30, 130, 23)},
        {Dlg::IDC_STATIC_WEIGHT, QRect(30, 30 + 15 + 23, w - 60 - 133, 23)},
        {Dlg::IDC_COMBO_WEIGHT, QRect(w - 30 - 130, 30 + 15 + 23, 130, 23)},
        {IDOK, QRect(30, 30 + 45 + 46, 90, 25)},
        {IDCANCEL, QRect(w - 30 - 90, 30 + 45 + 46, 90, 25)},
    };
    for (const auto& [id, rect] : places) {
        EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), rect) << id;
    }
    // The dialog must reach at least the buttons' bottom edge, 121 + 25 = 146.
    EXPECT_GE(dialog.height(), 30 + 45 + 46 + 25);
    SaveShot(dialog, QStringLiteral("ui_dlg_unit_set"));
    dialog.hide();
}

TEST_F(DlgUnitSetTest, OkStoresTheChoiceCancelNothing)
{
    struct Case {
        const char* name;
        std::string general;
        int height;  // chosen row, -1 unchanged
        int weight;
        bool ok;
        const wchar_t* storedHeight;
        const wchar_t* storedWeight;
    };
    // An empty file and an out-of-range 7 both show row 0, so OK writes "0". Cancel leaves the
    // height key at "1" and never creates the weight key.
    const Case cases[] = {
        {"unchanged OK creates both keys", "", -1, -1, true, L"0", L"0"},
        {"chosen rows", "Height Unit=0\r\nWeight Unit=0\r\n", 3, 1, true, L"3", L"1"},
        {"out-of-range stored value shows row 0", "Height Unit=7\r\n", -1, -1, true, L"0", L"0"},
        {"cancel", "Height Unit=1\r\n", 3, 1, false, L"1", L"<missing>"},
    };
    for (const Case& c : cases) {
        // The file is rewritten for each case, which drops keys written by an earlier case's OK;
        // that is why the Cancel case can expect the weight key to be missing.
        Settings(c.general);
        Dlg dialog;
        dialog.InitDialog();
        if (c.height >= 0) {
            Combo(dialog, Dlg::IDC_COMBO_HEIGHT)->setCurrentIndex(c.height);
        }
        if (c.weight >= 0) {
            Combo(dialog, Dlg::IDC_COMBO_WEIGHT)->setCurrentIndex(c.weight);
        }
        // accept and reject stand for the OK and Cancel buttons, and result is compared with IDOK
        // and IDCANCEL.
        if (c.ok) {
            dialog.accept();
            EXPECT_EQ(dialog.result(), IDOK) << c.name;
        } else {
            dialog.reject();
            EXPECT_EQ(dialog.result(), IDCANCEL) << c.name;
        }
        EXPECT_EQ(Stored(IniName::HeightUnit), c.storedHeight) << c.name;
        EXPECT_EQ(Stored(IniName::WeightUnit), c.storedWeight) << c.name;
    }
}

} // namespace
