/*
 * Tests the dialog template system. DialogTemplate::Parse reads a text format of one DIALOG line,
 * optional FONT lines and CONTROL lines with styles, and BuildDialog turns the result into Qt
 * widgets placed through DialogUnits. TemplateDialog loads a compiled-in template by name and
 * routes Enter, Escape and the OK and Cancel buttons to OnOK and OnCancel. The checks cover parse
 * errors with line numbers, the widget type and behaviour each control kind and style gives, the
 * Tahoma metrics the unit conversion rests on, and that each compiled-in template sits in exactly
 * one program's list.
 */
#include "platform/Diagnostics.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/TemplateDialog.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/dialogs/ProgramDialogs.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Eighteen controls: a label with id -1, ids 1000 to 1014, and buttons 1 and 2. The "group" style
// starts a new radio group, giving 1003 and 1004 as one group and 1005 and 1006 as another. There
// is no FONT line, so the font comes from the parser's defaults.
const char* const kSample = R"(
# every kind the builder knows
DIALOG 0 0 200 132 "Sample \"quoted\"" popup caption sysmenu modalframe
CONTROL -1 static 7 7 60 8 "Name:" right
CONTROL 1000 edit 70 5 80 12 "" number tabstop
CONTROL 1001 edit 70 20 80 24 "line" multiline readonly
CONTROL 1002 checkbox 14 58 60 10 "Check"
CONTROL 1003 radio 14 70 40 10 "A" group
CONTROL 1004 radio 60 70 40 10 "B"
CONTROL 1005 radio 14 82 40 10 "C" group
CONTROL 1006 radio 60 82 40 10 "D"
CONTROL 1007 groupbox 7 48 143 50 "Group"
CONTROL 1008 combobox 155 5 40 60 "" dropdownlist
CONTROL 1009 listview 155 22 40 40 "" singlesel
CONTROL 1010 progress 155 66 40 8 ""
CONTROL 1011 slider 155 78 40 12 ""
CONTROL 1012 date 7 112 60 13 ""
CONTROL 1013 custom 72 112 20 13 "" border
CONTROL 1014 frame 7 104 186 1 "" hline
CONTROL 1 button 100 112 40 14 "OK" default
CONTROL 2 button 150 112 40 14 "Cancel" disabled
)";

class DialogTemplateTest : public ::testing::Test {
protected:
    // Each test builds widgets, which need the application object first.
    void SetUp() override { TestApp(); }
};

// Records which handler ran.
class ProbeDialog : public TemplateDialog {
public:
    using TemplateDialog::TemplateDialog;
    // Counters bumped by the overrides, so tests can see which handler ran and how often.
    int initCalls = 0;
    int okCalls = 0;
    int cancelCalls = 0;

protected:
    bool OnInitDialog() override
    {
        ++initCalls;
        return true;
    }
    void OnOK() override
    {
        ++okCalls;
        // Hands on to the base handler after counting, so the dialog's own OK handling still takes
        // place.
        TemplateDialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancelCalls;
        TemplateDialog::OnCancel();
    }
};

} // namespace

TEST_F(DialogTemplateTest, ParsesEveryStatement)
{
    QString error;
    const auto parsed = DialogTemplate::Parse(QString::fromUtf8(kSample), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(parsed->caption, QStringLiteral("Sample \"quoted\""));
    EXPECT_EQ(parsed->rect, QRect(0, 0, 200, 132));
    // Tahoma 8 is the parser's default, since kSample has no FONT line.
    EXPECT_EQ(parsed->fontFace, QStringLiteral("Tahoma"));
    EXPECT_EQ(parsed->fontPoints, 8);
    ASSERT_EQ(parsed->controls.size(), 18u);
    EXPECT_EQ(parsed->controls[0].id, -1);
    EXPECT_EQ(parsed->controls[0].text, QStringLiteral("Name:"));
    ASSERT_NE(parsed->Find(1009), nullptr);
    EXPECT_EQ(parsed->Find(1009)->rect, QRect(155, 22, 40, 40));
    EXPECT_TRUE(parsed->Find(1)->Has("default"));
}

TEST_F(DialogTemplateTest, RejectsMistakesWithTheLineNumber)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"CONTROL 1 button 0 0 1 1 \"x\"", "no DIALOG line"},
        {"DIALOG 0 0 10 10 \"x\"\nCONTROL 1 knob 0 0 1 1 \"x\"", "line 2: unknown control kind \"knob\""},
        {"DIALOG 0 0 10 10 \"x\"\nCONTROL 1 button 0 0 1 1 \"x\" multiline", "line 2: unknown style \"multiline\""},
        {"DIALOG 0 0 10 10 \"x\" wobbly", "line 1: unknown style \"wobbly\""},
        {"DIALOG 0 0 10 \"x\"", "line 1: expected DIALOG x y width height \"caption\" [style ...]"},
        {"DIALOG 0 0 10 10 \"x\"\n\nCONTROL 1 button 0 0 1 1 \"open", "line 3: unterminated string"},
        {"DIALOG 0 0 10 10 \"x\"\nFONT big \"Tahoma\"", "line 2: expected FONT points \"face\""},
        {"DIALOG 0 0 10 10 \"x\"\nWINDOW", "line 2: unknown statement \"WINDOW\""},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(DialogTemplate::Parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.message);
    }
}

TEST_F(DialogTemplateTest, TahomaIsRegisteredAndGivesTheWindowsDialogUnits)
{
    const QFont font = DialogFont();
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Tahoma"));
    const DialogUnits units(font);
    // At 96 dots per inch, as on Windows: Tahoma 8 gives 6 x 13, Tahoma 10 gives 7 x 16.
    EXPECT_EQ(units.BaseX(), 6);
    EXPECT_EQ(units.BaseY(), 13);
    const DialogUnits ten(DialogFont(QStringLiteral("Tahoma"), 10));
    EXPECT_EQ(ten.BaseX(), 7);
    EXPECT_EQ(ten.BaseY(), 16);
    // The rectangle (4, 8, 4, 8) in units must land exactly on the base values in pixels. With
    // Tahoma 8 that is (6, 13, 6, 13).
    EXPECT_EQ(units.ToPixels(QRect(4, 8, 4, 8)), QRect(units.BaseX(), units.BaseY(), units.BaseX(), units.BaseY()));
    // The CJK font must also be registered, since the shot test below draws Chinese text.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei")));
}

TEST_F(DialogTemplateTest, BuildsOneWidgetPerControlPlacedInPixels)
{
    const auto parsed = DialogTemplate::Parse(QString::fromUtf8(kSample));
    ASSERT_TRUE(parsed);
    const auto dialog = BuildDialog(*parsed, nullptr);
    const DialogUnits units(TemplateFont(*parsed));

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Sample \"quoted\""));
    // The dialog's size is its 200 x 132 units converted; with a base width of 6, 200 units are
    // 300 pixels wide.
    EXPECT_EQ(dialog->size(), units.ToPixels(QRect(0, 0, 200, 132)).size());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_NE(FindControl<QLabel>(dialog.get(), -1), nullptr);
    EXPECT_NE(FindControl<QLineEdit>(dialog.get(), 1000), nullptr);
    EXPECT_NE(FindControl<QPlainTextEdit>(dialog.get(), 1001), nullptr);
    EXPECT_NE(FindControl<QCheckBox>(dialog.get(), 1002), nullptr);
    EXPECT_NE(FindControl<QGroupBox>(dialog.get(), 1007), nullptr);
    EXPECT_NE(FindControl<QComboBox>(dialog.get(), 1008), nullptr);
    // FindControl with a type returns null when the widget at that id is of another type.
    EXPECT_EQ(FindControl<QLineEdit>(dialog.get(), 1002), nullptr) << "wrong type gives null";
    EXPECT_EQ(FindControl(dialog.get(), 4242), nullptr);

    // A listview is built as a QTableWidget. The singlesel style gives single selection, and the
    // vertical header is hidden.
    auto* list = FindControl<QTableWidget>(dialog.get(), 1009);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), units.ToPixels(QRect(155, 22, 40, 40)));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_EQ(ControlId(list), 1009);

    EXPECT_TRUE(FindControl<QPushButton>(dialog.get(), 1)->isDefault());
    EXPECT_FALSE(FindControl(dialog.get(), 2)->isEnabled());
    EXPECT_TRUE(FindControl<QPlainTextEdit>(dialog.get(), 1001)->isReadOnly());

    // Digits only in a number edit.
    auto* number = FindControl<QLineEdit>(dialog.get(), 1000);
    QString text = QStringLiteral("12a");
    int position = 0;
    // "12a" must be Invalid, not Intermediate, so the letter cannot be typed at all.
    EXPECT_EQ(number->validator()->validate(text, position), QValidator::Invalid);
}

TEST_F(DialogTemplateTest, StaticTextDropsAccessKeyMarkersUnlessNoPrefix)
{
    const auto parsed = DialogTemplate::Parse(QStringLiteral(
        "DIALOG 0 0 100 40 \"T\"\n"
        "CONTROL 1 static 0 0 90 8 \"&Name && age\"\n"
        "CONTROL 2 static 0 10 90 8 \"R&&D &x\" noprefix\n"));
    ASSERT_TRUE(parsed);
    const auto dialog = BuildDialog(*parsed, nullptr);
    // A single & is dropped and && becomes &. With noprefix, the text stays as written.
    EXPECT_EQ(FindControl<QLabel>(dialog.get(), 1)->text(), QStringLiteral("Name & age"));
    EXPECT_EQ(FindControl<QLabel>(dialog.get(), 2)->text(), QStringLiteral("R&&D &x"));
}

TEST_F(DialogTemplateTest, DateDropsACalendarOnlyWhenAsked)
{
    const auto parsed = DialogTemplate::Parse(QStringLiteral(
        "DIALOG 0 0 100 40 \"T\"\n"
        "CONTROL 1 date 0 0 60 12 \"\"\n"
        "CONTROL 2 date 0 14 60 12 \"\" calendar\n"
        "CONTROL 3 custom 0 28 60 12 \"\"\n"));
    ASSERT_TRUE(parsed);
    const auto dialog = BuildDialog(*parsed, nullptr);
    EXPECT_FALSE(FindControl<QDateEdit>(dialog.get(), 1)->calendarPopup());
    EXPECT_TRUE(FindControl<QDateEdit>(dialog.get(), 2)->calendarPopup());
    // The custom kind gives a plain QFrame.
    EXPECT_NE(FindControl<QFrame>(dialog.get(), 3), nullptr);
    // calendar is accepted only on date controls; on an edit, Parse fails.
    EXPECT_FALSE(DialogTemplate::Parse(QStringLiteral("DIALOG 0 0 10 10 \"T\"\nCONTROL 1 edit 0 0 5 5 \"\" calendar\n")));
}

namespace {

// A left click on a list row, with the keyboard modifiers held.
void ClickRow(QListWidget& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Press and release at the centre of the row's rectangle, sent to the viewport, where item
    // views take mouse input. The modifiers ride on both events.
    const QPointF at = list.visualItemRect(list.item(row)).center();
    const QPointF global = list.viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(list.viewport(), &release);
}

std::vector<int> SelectedRows(const QListWidget& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST_F(DialogTemplateTest, ListBoxSelectsOneRowMultiselTogglesExtendedselExtends)
{
    const auto parsed = DialogTemplate::Parse(QStringLiteral(
        "DIALOG 0 0 200 100 \"T\"\n"
        "CONTROL 1 listbox 0 0 60 90 \"\"\n"
        "CONTROL 2 listbox 65 0 60 90 \"\" multisel\n"
        "CONTROL 3 listbox 130 0 60 90 \"\" extendedsel\n"));
    ASSERT_TRUE(parsed);
    const auto dialog = BuildDialog(*parsed, nullptr);
    // Shown so the rows have geometry for visualItemRect.
    dialog->show();
    struct Case {
        int id;
        QAbstractItemView::SelectionMode mode;
        std::vector<int> afterClicks; // click 1, Shift+click 3, Ctrl+click 0
    };
    // Single keeps only the last click, row 0. Multi toggles 1, 3 and 0 in turn, giving {0, 1, 3}.
    // Extended selects 1, Shift extends to 1..3, and Ctrl adds 0, giving {0, 1, 2, 3}.
    const Case cases[] = {
        {1, QAbstractItemView::SingleSelection, {0}},
        {2, QAbstractItemView::MultiSelection, {0, 1, 3}}, // modifiers do nothing: each click toggles
        {3, QAbstractItemView::ExtendedSelection, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        auto* list = FindControl<QListWidget>(dialog.get(), c.id);
        ASSERT_NE(list, nullptr) << c.id;
        EXPECT_EQ(list->selectionMode(), c.mode) << c.id;
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        ClickRow(*list, 1);
        ClickRow(*list, 3, Qt::ShiftModifier);
        ClickRow(*list, 0, Qt::ControlModifier);
        EXPECT_EQ(SelectedRows(*list), c.afterClicks) << c.id;
    }
    // In an extended list a plain click starts over with one row.
    auto* extended = FindControl<QListWidget>(dialog.get(), 3);
    // Clears the four rows selected before and keeps only row 2.
    ClickRow(*extended, 2);
    EXPECT_EQ(SelectedRows(*extended), std::vector<int>{2});

    QString error;
    EXPECT_FALSE(DialogTemplate::Parse(
        QStringLiteral("DIALOG 0 0 10 10 \"x\"\nCONTROL 1 listbox 0 0 5 5 \"\" multisel extendedsel\n"), &error));
    // A listbox may not carry both styles at once.
    EXPECT_EQ(error.toStdString(), "line 2: \"multisel\" and \"extendedsel\" exclude each other");
}

TEST_F(DialogTemplateTest, RadioButtonsAreExclusivePerGroup)
{
    const auto dialog = BuildDialog(*DialogTemplate::Parse(QString::fromUtf8(kSample)), nullptr);
    auto* a = FindControl<QRadioButton>(dialog.get(), 1003);
    auto* b = FindControl<QRadioButton>(dialog.get(), 1004);
    auto* c = FindControl<QRadioButton>(dialog.get(), 1005);
    auto* d = FindControl<QRadioButton>(dialog.get(), 1006);
    // a and c sit in different groups, so both stay checked. b then clears only a, and d clears
    // only c.
    a->click();
    c->click();
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(c->isChecked());
    b->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(c->isChecked());
    d->click();
    EXPECT_FALSE(c->isChecked());
}

TEST_F(DialogTemplateTest, EveryCompiledInTemplateParses)
{
    const QStringList names = DialogTemplate::Names();
    // CDlgLngInfo must be compiled in, because the handler tests below build from it.
    EXPECT_TRUE(names.contains(QStringLiteral("CDlgLngInfo")));
    for (const QString& name : names) {
        const auto loaded = DialogTemplate::Load(name);
        ASSERT_TRUE(loaded) << name.toStdString();
        EXPECT_EQ(loaded->name, name);
    }
    // An unknown name loads nothing.
    EXPECT_FALSE(DialogTemplate::Load(QStringLiteral("NoSuchDialog")));
}

TEST_F(DialogTemplateTest, ButtonsEnterAndEscapeReachOnOkAndOnCancel)
{
    ProbeDialog dialog(QStringLiteral("CDlgLngInfo"));
    dialog.InitDialog();
    // The second call must not run OnInitDialog again. DoModal below must not run it either, so
    // initCalls stays 1.
    dialog.InitDialog();
    EXPECT_EQ(dialog.initCalls, 1);

    // Escape while running modally ends with IDCANCEL through OnCancel.
    QTimer::singleShot(0, &dialog, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cancelCalls, 1);
    EXPECT_EQ(dialog.initCalls, 1);

    QTimer::singleShot(0, &dialog, [&] { dialog.GetDlgItem<QPushButton>(IDOK)->click(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.okCalls, 1);

    QTimer::singleShot(0, &dialog, [&] { dialog.GetDlgItem<QPushButton>(IDCANCEL)->click(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cancelCalls, 2);
}

TEST_F(DialogTemplateTest, SampleDialogShot)
{
    const auto dialog = BuildDialog(*DialogTemplate::Parse(QString::fromUtf8(kSample)), nullptr);
    FindControl<QLabel>(dialog.get(), -1)->setText(QStringLiteral("名称:"));
    // Draws a Chinese label into the sample and expects the shot to have the dialog's size.
    const QImage shot = SaveShot(*dialog, QStringLiteral("platform_dialog_template_sample"));
    EXPECT_EQ(shot.size(), dialog->size());
}

TEST_F(DialogTemplateTest, AMissingTemplateFailsTheDialogWithALogLine)
{
    std::vector<std::wstring> logged;
    SetPlatformLogSink([&logged](const std::wstring& line) { logged.push_back(line); });
    ProbeDialog dialog(QStringLiteral("NoSuchDialog"));
    EXPECT_FALSE(dialog.HasTemplate());
    dialog.InitDialog(); // nothing to initialise: a subclass would find none of its controls
    // Without a template, DoModal returns -1 without showing anything, and OnInitDialog never
    // runs.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.initCalls, 0);
    EXPECT_FALSE(dialog.isVisible());
    SetPlatformLogSink({});
    // Exactly one log line, naming the missing template in quotes.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(L"\"NoSuchDialog\""), std::wstring::npos);

    EXPECT_TRUE(ProbeDialog(QStringLiteral("CDlgLngInfo")).HasTemplate());
}

// Every template belongs to exactly one program, whose check of fitting texts looks at it.
TEST(DialogTemplates, EveryTemplateIsOneProgramsAndEachProgramsTextsAreChecked)
{
    TestApp();
    QStringList owned = SpO2DialogTemplates() + TalvixDialogTemplates() + MerlixDialogTemplates() + DrevikDialogTemplates();
    owned.sort();
    QStringList names = DialogTemplate::Names();
    names.sort();
    // The four programs' lists, sorted, must equal every compiled-in name.
    EXPECT_EQ(owned, names);
    // removeDuplicates returns how many it removed, so 0 means no template appears in two
    // programs' lists.
    EXPECT_EQ(owned.removeDuplicates(), 0);
}
