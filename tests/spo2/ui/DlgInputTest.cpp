// The validating input dialog and the device unique ID rules.
#include "spo2/ui/dialogs/DlgInput.h"

#include "platform/dialogs/MessageBox.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace {

// Records every message box instead of showing it.
struct MessageRecorder {
    // Both members share the fixture's lifetime, and responder is built after shown in declaration
    // order. Each test records only its own boxes, and returning 1 stands in for the button
    // pressed.
    std::vector<MsgBoxRequest> shown;
    ScopedMsgBoxResponder responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        shown.push_back(request);
        return 1;
    }};
};

class DlgInputTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    static void Type(CDlgInput& dialog, const QString& text)
    {
        dialog.GetDlgItem<QLineEdit>(CDlgInput::IDC_EDIT_TEXT)->setText(text);
    }
    // A real click goes through the dialog's own OK or Cancel handler rather than calling accept
    // directly.
    static void Click(CDlgInput& dialog, int id) { dialog.GetDlgItem<QAbstractButton>(id)->click(); }

    MessageRecorder messages;
};

} // namespace

TEST_F(DlgInputTest, DeviceUniqueIdRules)
{
    struct Case {
        std::wstring text;
        bool accepted;
        const wchar_t* message;
    };
    // Up to 12 digits pass, the empty text included, while 13 fail with the length message. A
    // space, a sign, a point or digits of another script each fail the character rule. Thirteen
    // letters get only the length message, so length is checked before characters.
    const Case cases[] = {
        {L"123456789012", true, nullptr},
        {L"", true, nullptr},
        {L"0", true, nullptr},
        {L"1234567890123", false, L"input should <= 12 digits!"},
        {L"12a", false, L"only numbers are allowed"},
        {L"12 3", false, L"only numbers are allowed"},
        {L" 12", false, L"only numbers are allowed"},
        {L"+12", false, L"only numbers are allowed"},
        {L"-12", false, L"only numbers are allowed"},
        {L"1.5", false, L"only numbers are allowed"},
        {L"١٢", false, L"only numbers are allowed"},   // digits of another script
        {L"abcdefghijklm", false, L"input should <= 12 digits!"},  // the length comes first
    };
    // Each failing text must raise exactly one box, captioned "input error", with a single button
    // and no icon, from IsValidDeviceUniqueId itself.
    for (const Case& c : cases) {
        messages.shown.clear();
        // The text is narrowed to std::string only to label a failure.
        EXPECT_EQ(IsValidDeviceUniqueId(c.text), c.accepted) << std::string(c.text.begin(), c.text.end());
        if (c.message) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, c.message);
            EXPECT_EQ(messages.shown[0].caption, L"input error");
            EXPECT_EQ(messages.shown[0].buttons.size(), 1u);  // OK only
            EXPECT_EQ(messages.shown[0].icon, MsgBoxIcon::None);
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
    }
}

TEST_F(DlgInputTest, ShowsTitlePromptAndText)
{
    // The initial text given here must appear unchanged in the edit.
    auto dialog = MakeDeviceUniqueIdDialog(nullptr, L"20240101");
    dialog->show();
    dialog->InitDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set device unique ID"));
    EXPECT_EQ(dialog->GetDlgItem<QLabel>(CDlgInput::IDC_STATIC_PROMPT)->text(),
              QStringLiteral("ID should be a number of less than 12 digits."));
    auto* edit = dialog->GetDlgItem<QLineEdit>(CDlgInput::IDC_EDIT_TEXT);
    EXPECT_EQ(edit->text(), QStringLiteral("20240101"));

    // The prompt sits above the edit, the buttons below it; everything inside the dialog.
    auto* prompt = dialog->GetDlgItem<QLabel>(CDlgInput::IDC_STATIC_PROMPT);
    auto* ok = dialog->GetDlgItem<QAbstractButton>(IDOK);
    auto* cancel = dialog->GetDlgItem<QAbstractButton>(IDCANCEL);
    EXPECT_LT(prompt->geometry().bottom(), edit->geometry().top());
    EXPECT_LT(edit->geometry().bottom(), ok->geometry().top());
    EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
    EXPECT_TRUE(dialog->rect().contains(cancel->geometry()));
    // The prompt's width must hold its whole text in its own font, so no part of it is clipped.
    EXPECT_GE(prompt->width(), prompt->fontMetrics().horizontalAdvance(prompt->text()));

    // A non-null image shows that the dialog actually rendered.
    const QImage shot = SaveShot(*dialog, QStringLiteral("CDlgInput_DeviceUniqueId"));
    EXPECT_FALSE(shot.isNull());
    dialog->close();
}

TEST_F(DlgInputTest, ARejectedTextKeepsTheDialogOpenAsTyped)
{
    auto dialog = MakeDeviceUniqueIdDialog(nullptr, L"");
    dialog->show();
    dialog->InitDialog();
    // A rejected text keeps the dialog visible and the edit as typed. A valid text typed
    // afterwards closes it with IDOK, and GetText returns that text.
    Type(*dialog, QStringLiteral("12a4"));
    Click(*dialog, IDOK);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->GetDlgItem<QLineEdit>(CDlgInput::IDC_EDIT_TEXT)->text(), QStringLiteral("12a4"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"only numbers are allowed");

    Type(*dialog, QStringLiteral("1234"));
    Click(*dialog, IDOK);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(dialog->GetText(), L"1234");
}

TEST_F(DlgInputTest, AnEmptyTextIsAccepted)
{
    auto dialog = MakeDeviceUniqueIdDialog(nullptr, L"777");
    dialog->show();
    dialog->InitDialog();
    // An empty text replaces the initial "777" and is accepted.
    Type(*dialog, QString());
    Click(*dialog, IDOK);
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(dialog->GetText(), L"");
}

TEST_F(DlgInputTest, WithoutAValidatorOnlyCancelCloses)
{
    // Without a checker, OK neither closes the dialog nor raises a box. Only Cancel ends it.
    CDlgInput dialog(nullptr, L"Title", L"Prompt", L"text", nullptr);
    dialog.show();
    dialog.InitDialog();
    Click(dialog, IDOK);
    EXPECT_TRUE(dialog.isVisible());
    Click(dialog, IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DlgInputTest, CancelSkipsTheValidator)
{
    int calls = 0;
    // Counts every check call through a reference. calls is declared before the dialog, so it
    // outlives the checker the dialog holds, and Cancel must leave the count at 0.
    struct Counting : Checker_base<std::wstring> {
        explicit Counting(int& n) : m_calls(n) {}
        bool check(const std::wstring&) override
        {
            ++m_calls;
            return true;
        }
        int& m_calls;
    };
    CDlgInput dialog(nullptr, L"T", L"P", L"x", std::make_shared<Counting>(calls));
    dialog.show();
    dialog.InitDialog();
    Type(dialog, QStringLiteral("anything"));
    Click(dialog, IDCANCEL);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dialog.result(), IDCANCEL);
}
