/*
 * Tests the start-up password dialog against the built-in English texts. SetUp names a language
 * file that does not exist, stores the default digest through PrepareStartUpPassword, then builds,
 * initialises and shows a dialog. Each test types into the edit and clicks a button found by
 * control id. A ScopedMsgBoxResponder records or counts message boxes and answers each with button
 * 1, so a refused password never waits for a person. TearDown clears the language, saves the
 * settings and loads no language, so every test starts from the same state.
 */
#include "spo2/app/dialogs/DlgPassword.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/Md5.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/StartUp.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cwctype>
#include <vector>

namespace {

class DlgPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        CUnicodeIniFile& ini = GetSpO2Ini();
        ini.AddSection(IniName::General);
        ini.SetValue(IniName::General, IniName::Language, L"English.lng", true); // no such file: built-in texts
        ini.AddSection(IniName::PasswordSection);
        // The stored password starts empty; the call below leaves the default digest there, which
        // DefaultPasswordPasses matches by typing 280719.
        ini.SetValue(IniName::PasswordSection, IniName::PasswordKey, L"", true);
        PrepareStartUpPassword(ini, L"Chinese_Simplified.lng"); // stores the default digest
        m_dialog = std::make_unique<CDlgPassword>();
        m_dialog->InitDialog();
        m_dialog->show();
    }

    void TearDown() override
    {
        // The dialog is destroyed before the settings it was built from are reset and saved.
        m_dialog.reset();
        GetSpO2Ini().SetValue(IniName::General, IniName::Language, L"", true);
        GetSpO2Ini().Save(); // into the temporary folder
        LoadLanguage(L"");
    }

    QLineEdit* Edit() const { return m_dialog->GetDlgItem<QLineEdit>(CDlgPassword::IDC_EDIT_PASSWORD); }
    QPushButton* Button(int id) const { return m_dialog->GetDlgItem<QPushButton>(id); }

    TempProgramFolder m_folder;
    std::unique_ptr<CDlgPassword> m_dialog;
};

TEST_F(DlgPasswordTest, ShowsTheTranslatedTextsAndAHiddenEditOfTwentyCharacters)
{
    EXPECT_EQ(m_dialog->windowTitle(), "Venmora");
    ASSERT_NE(m_dialog->GetDlgItem<QLabel>(CDlgPassword::IDC_STATIC_PASSWORD), nullptr);
    EXPECT_EQ(m_dialog->GetDlgItem<QLabel>(CDlgPassword::IDC_STATIC_PASSWORD)->text(), "Password:");
    ASSERT_NE(Button(IDOK), nullptr);
    ASSERT_NE(Button(IDCANCEL), nullptr);
    EXPECT_EQ(Button(IDOK)->text(), "Ok");
    EXPECT_EQ(Button(IDCANCEL)->text(), "Cancel");
    EXPECT_TRUE(Button(IDOK)->isDefault());

    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Edit()->echoMode(), QLineEdit::Password);
    // Twenty-five characters are typed; the edit keeps only its first twenty.
    Edit()->setText(QString(25, QChar('7')));
    EXPECT_EQ(Edit()->text().size(), 20);

    Edit()->setText("secret");
    SaveShot(*m_dialog, "CDlgPassword");
}

TEST_F(DlgPasswordTest, WrongPasswordIsReportedAndTheDialogStaysOpen)
{
    std::vector<MsgBoxRequest> shown;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        shown.push_back(request);
        return 1;
    });
    // Three refused entries: one digit off the default, nothing at all, and the default with a
    // digit added. Each must raise exactly one box.
    for (const QString& typed : {QString("280718"), QString(""), QString("2807190")}) {
        Edit()->setText(typed);
        Button(IDOK)->click();
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"Password error, please re-enter!");
    EXPECT_EQ(shown[0].caption, L"Venmora");
    EXPECT_EQ(shown[0].icon, MsgBoxIcon::Asterisk);
    EXPECT_EQ(shown[0].buttons, std::vector<std::wstring>{L"Ok"});
    // Checked after the third try, so the edit is emptied after a refusal too.
    EXPECT_TRUE(Edit()->text().isEmpty()); // emptied for the next try
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(DlgPasswordTest, DefaultPasswordPasses)
{
    int boxes = 0;
    // The comma expression counts the box and then answers with button 1.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest&, QMessageBox&) { return ++boxes, 1; });
    Edit()->setText("280719");
    Button(IDOK)->click();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(m_dialog->result(), IDOK);
    EXPECT_FALSE(m_dialog->isVisible());
}

TEST_F(DlgPasswordTest, StoredUpperCaseDigestNeverMatches)
{
    // The right password's digest in upper case. The dialog still refuses it, so the comparison
    // with the stored text is case-sensitive.
    std::wstring upper = CodePage::Utf8ToWide(MD5(std::string_view("280719")).HexDigest());
    for (auto& c : upper) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    GetSpO2Ini().SetValue(IniName::PasswordSection, IniName::PasswordKey, upper, true);
    int boxes = 0;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest&, QMessageBox&) { return ++boxes, 1; });
    Edit()->setText("280719");
    Button(IDOK)->click();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(DlgPasswordTest, CancelEndsWithCancel)
{
    Button(IDCANCEL)->click();
    EXPECT_EQ(m_dialog->result(), IDCANCEL);
    EXPECT_FALSE(m_dialog->isVisible());
}

} // namespace
