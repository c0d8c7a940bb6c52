// Without their templates (a build that lost its resources, say) the chooser and the
// password dialog fail as a dialog without its resource does: a log line naming the
// template, and DoModal answering -1. Nothing crashes.
#include "spo2/app/dialogs/DlgLngInfo.h"
#include "spo2/app/dialogs/DlgPassword.h"

#include "platform/Diagnostics.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The compiled-in templates are one resource; these take it away and give it back. They
// live outside any namespace, as the resource functions do.
void RemoveDialogTemplates()
{
    Q_CLEANUP_RESOURCE(dialog_templates);
}

void RestoreDialogTemplates()
{
    Q_INIT_RESOURCE(dialog_templates);
}

namespace {

class WithoutDialogTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RemoveDialogTemplates();
        SetPlatformLogSink([this](const std::wstring& line) { m_logged.push_back(line); });
    }
    void TearDown() override
    {
        SetPlatformLogSink({});
        RestoreDialogTemplates();
    }

    bool Logged(const std::wstring& part) const
    {
        for (const std::wstring& line : m_logged) {
            if (line.find(part) != std::wstring::npos) {
                return true;
            }
        }
        return false;
    }

    TempProgramFolder m_folder;
    std::vector<std::wstring> m_logged;
};

} // namespace

TEST_F(WithoutDialogTemplates, ChooserAndPasswordDialogFailWithALogLine)
{
    std::filesystem::create_directories(m_folder / "Language");
    std::filesystem::copy_file(SourceFolder() / "res/spo2/Language/English.lng", m_folder / "Language/English.lng");
    GetSpO2Ini().Parse(); // this test's (missing) SpO2.ini
    GetSpO2Ini().AddSection(IniName::General);

    CDlgLngInfo chooser;
    EXPECT_FALSE(chooser.HasTemplate());
    EXPECT_EQ(chooser.ScanLanguageFiles(), 1);
    EXPECT_EQ(chooser.DoModal(), -1);
    EXPECT_TRUE(Logged(L"\"CDlgLngInfo\" is missing")) << m_logged.size();

    // The chooser through its entry point: nothing chosen, nothing stored.
    EXPECT_EQ(SelectLanguage(), 0);
    std::wstring stored;
    EXPECT_FALSE(GetSpO2Ini().GetValue(IniName::General, IniName::Language, stored));

    CDlgPassword password;
    EXPECT_EQ(password.DoModal(), -1); // start-up reads anything but IDOK as "leave"
    EXPECT_TRUE(Logged(L"\"CDlgPassword\" is missing"));
    EXPECT_FALSE(password.isVisible());
}
