// Talvix's main window in the test process: its pages, its page button, its texts in three
// languages (shots for a person to look at).
#include "common/files/Paths.h"
#include "ecg/MainDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "platform/DialogCodes.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/HelpOpener.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shots of Talvix go into their own sub-folder.
void MakeShotFolder(const char* name)
{
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir(QString::fromLocal8Bit(folder)).mkpath(QString::fromLatin1(name));
    }
}

struct LanguageCase {
    const char* language;
    const wchar_t* manage;
};

class MainDialog : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        m_app.m_uCloseMsg = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = CodePageName(GetParam().language);
        LoadCurrentLanguage();
    }
    static std::wstring CodePageName(const char* name) { return std::wstring(name, name + std::strlen(name)); }
    CEcgAppState m_app;
};

TEST_P(MainDialog, ShowsTheReviewPageAndItsButton)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.resize(900, 560);
    ASSERT_TRUE(dialog.IsInitialised());
    EXPECT_TRUE(dialog.ReviewPage()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.ReviewPage()->isEnabled());
    EXPECT_FALSE(dialog.DevicePage()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.DevicePage()->isEnabled());
    EXPECT_EQ(dialog.CurrentPage(), 0);
    auto* manage = dialog.findChild<QToolButton*>(QStringLiteral("pageButton1000"));
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->text().toStdWString(), GetParam().manage);
    EXPECT_TRUE(manage->isChecked());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Talvix"));
    EXPECT_TRUE(dialog.SwitchPage(1000));
    EXPECT_TRUE(dialog.SwitchPage(1005)); // no such page: nothing changes
    EXPECT_EQ(dialog.CurrentPage(), 0);
    MakeShotFolder("talvix");
    SaveShot(dialog, QStringLiteral("talvix/main-%1").arg(QString::fromLatin1(GetParam().language)));
}

TEST_P(MainDialog, CloseMessageEndsItAsCancel)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    WindowMessage close(m_app.m_uCloseMsg, 0, 0);
    QCoreApplication::sendEvent(&dialog, &close);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, MainDialog,
                         ::testing::Values(LanguageCase{"English", L"Case Management"},
                                           LanguageCase{"Chinese", L"病例管理"},
                                           LanguageCase{"Russian", L"Управление записями"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.language; });

TEST(MainDialogHelp, OpensTheManualOfTheRecordersModeInsideTheProgramFolder)
{
    TestApp();
    TempFolder folder;
    CEcgAppState app;
    app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
    SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
    ScanLanguages();
    g_strLanguage = L"English";
    LoadCurrentLanguage();
    WriteFileBytes(folder / "TalvixHelpFDA.pdf", "%PDF-1.4\n");
    std::vector<QUrl> opened;
    const ScopedUrlOpener opener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.OnCommand(CMainDlg::kHelpButton); // FDA mode: the FDA manual
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0].toLocalFile().toStdString()), folder / "TalvixHelpFDA.pdf");
    app.m_nAnalyze = 1; // automatic analysis: its manual is not there, so nothing opens
    dialog.OnCommand(CMainDlg::kHelpButton);
    EXPECT_EQ(opened.size(), 1u);
}

TEST(RegisteredMessage, SameIdEveryTimeWithinTheRange)
{
    const unsigned id = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
    EXPECT_EQ(id, RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG"));
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_TRUE(WindowMessage::IsMessageId(id));
    EXPECT_NE(id, RegisterWindowMessage(L"OTHER"));
}

} // namespace
