// Talvix's settings dialog over a program folder of the test's own, and the menu translation.
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Restart.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "ecg/shell/dialogs/TranslateMenu.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/support/dialogs/ToldBoxes.h"
#include "tests/support/FileRights.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Shots of Talvix go into their own sub-folder.
void MakeShotFolder(const char* name)
{
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir(QString::fromLocal8Bit(folder)).mkpath(QString::fromLatin1(name));
    }
}

namespace fs = std::filesystem;

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        fs::create_directories(m_folder / "language");
        for (const char* language : {"English", "French", "Russian"}) {
            fs::copy_file(SourceFolder() / "res/talvix/language" / (std::string(language) + ".ini"),
                          m_folder / "language" / (std::string(language) + ".ini"));
        }
        WriteFileBytes(m_folder / "Settings.ini", "[PAMA]\r\nLANGUAGE=English\r\nCSVPATH=/old/csv\r\n");
        // The title picture beside the program.
        fs::copy_file(SourceFolder() / "res/talvix/title.png", m_folder / "title.png");
        Paths::SetProgramFolder(m_folder.Path());
        LoadSettings(ExeDir());
        LoadCurrentLanguage();
    }
    void TearDown() override { Paths::SetProgramFolder({}); }
    std::wstring ExeDir() const { return Paths::ToWide(m_folder.Path()) + L"/"; }
    std::string Settings() const { return ReadFileBytes(m_folder / "Settings.ini"); }

    // What OK did: the restarts tried (none starts, so nothing quits) and the boxes shown.
    struct Ok {
        int starts = 0;
        std::vector<std::wstring> told;
    };

    // Opens the dialog, lets the test change it, presses OK.
    Ok RunOk(const std::function<void(CSettingsDlg&)>& change)
    {
        ToldBoxes boxes;
        CSettingsDlg dialog(ExeDir());
        int starts = 0;
        dialog.SetRestarter([&starts](const std::wstring&) {
            ++starts;
            return std::wstring(L"not started");
        });
        dialog.SetFolderChooser([](QWidget*, const std::wstring&) { return std::wstring(L"/media/usb/"); });
        dialog.InitDialog();
        change(dialog);
        dialog.GetDlgItem<QAbstractButton>(1504)->click();
        return {starts, boxes.texts};
    }

    TempFolder m_folder;
};

TEST_F(SettingsDialog, ShowsTheCurrentValuesInTheLanguage)
{
    CSettingsDlg dialog(ExeDir());
    dialog.InitDialog();
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()));
    auto* languages = dialog.GetDlgItem<QComboBox>(1552);
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(1553)->currentText(), QStringLiteral("Not uploaded"));
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(1554)->currentText(), QStringLiteral("4"));
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(1555)->count(), 2);
    EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(1634)->text(), QStringLiteral("/old/csv"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    // A skinned dialog under a 30-pixel band with only its close button; skinned buttons.
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.HasTitleImage());
    EXPECT_EQ(dialog.TitleRect().bottom, 30);
    EXPECT_EQ(dialog.PageCount(), 0);
    for (CaptionButton hidden : {CaptionButton::Minimise, CaptionButton::Maximise, CaptionButton::Settings,
                                 CaptionButton::Help}) {
        EXPECT_TRUE(dialog.GetCaptionButton(hidden).isHidden()) << static_cast<int>(hidden);
    }
    EXPECT_FALSE(dialog.GetCaptionButton(CaptionButton::Close).isHidden());
    for (int id : {1504, 1547, 1548}) {
        EXPECT_NE(dynamic_cast<CSkinButton*>(dialog.GetDlgItem(id)), nullptr) << id;
    }
    // Every control lies below the band.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ControlId(child) >= 1500 && ControlId(child) < 2000) {
            EXPECT_GE(child->geometry().top(), 30) << ControlId(child);
        }
    }
    MakeShotFolder("talvix");
    SaveShot(dialog, QStringLiteral("talvix/settings-english"));
}

// The recorder's mode, which decides whether the review page has its trace view, is shown in
// every language, whole within its line.
TEST_F(SettingsDialog, ShowsTheRecorderModeThatDecidesTheTraceView)
{
    fs::copy_file(SourceFolder() / "res/talvix/language/Chinese.ini", m_folder / "language" / "Chinese.ini");
    ScanLanguages();
    MakeShotFolder("talvix");
    for (const char* language : {"English", "Chinese", "Russian"}) {
        g_strLanguage = std::wstring(language, language + std::strlen(language));
        LoadCurrentLanguage();
        for (const int analyze : {0, 1}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(analyze));
            CSettingsDlg dialog(ExeDir());
            dialog.SetAnalyze(analyze);
            dialog.InitDialog();
            dialog.show();
            auto* mode = dialog.GetDlgItem<QLabel>(1639);
            ASSERT_NE(mode, nullptr);
            EXPECT_TRUE(mode->isVisible());
            EXPECT_EQ(mode->text().toStdWString(), GetLanguageText(analyze ? L"AnalyzeMode1" : L"AnalyzeMode0"));
            EXPECT_FALSE(mode->text().isEmpty());
            EXPECT_LE(mode->heightForWidth(mode->width()), mode->height()) << mode->text().toStdString();
            // Between the folder and the buttons.
            EXPECT_GT(mode->geometry().top(), dialog.GetDlgItem(1635)->geometry().bottom());
            EXPECT_LT(mode->geometry().bottom(), dialog.GetDlgItem(1504)->geometry().top());
            SaveShot(dialog, QStringLiteral("talvix/settings-mode%1-%2").arg(analyze).arg(QString::fromLatin1(language)));
        }
    }
}

TEST_F(SettingsDialog, OnlyTheCsvFolderWritesAllKeysWithoutRestart)
{
    const int starts = RunOk([](CSettingsDlg& dialog) { dialog.GetDlgItem<QAbstractButton>(1548)->click(); }).starts;
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(g_strCsvPath, L"/media/usb"); // one trailing separator taken off
    const std::string text = Settings();
    for (const char* line : {"LANGUAGE=English", "DefChkType=1", "DefWaveLines=2", "ListSortType=1", "CSVPATH=/media/usb"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// The program folder renamed while Talvix runs, and another folder put under its old name: the
// CSV folder, which defaults to the program folder, is shown and kept by the name it has now, in
// the Settings.ini of the folder Talvix started in; a box names that file by its name now too.
TEST_F(SettingsDialog, TheProgramFolderRenamedIsShownAndKeptByItsNameNow)
{
    WriteFileBytes(m_folder / "Settings.ini", "[PAMA]\r\nLANGUAGE=English\r\n");
    LoadSettings(ExeDir());
    ASSERT_EQ(g_strCsvPath, ExeDir());
    const fs::path started = m_folder.Path();
    const fs::path moved = started.string() + " moved";
    fs::rename(started, moved);
    fs::create_directory(started);
    // The folders go back where the test's folder is removed from, however the test ends.
    struct Back {
        fs::path started;
        fs::path moved;
        ~Back()
        {
            std::error_code error;
            fs::remove_all(started, error);
            fs::rename(moved, started, error);
        }
    } back{started, moved};
    const std::wstring now = Paths::ToWide(moved) + L"/";

    RunOk([&](CSettingsDlg& dialog) {
        EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(1634)->text().toStdWString(), now);
    });
    EXPECT_NE(ReadFileBytes(moved / "Settings.ini").find("CSVPATH=" + Paths::FromWide(now).string() + "\r\n"), std::string::npos)
        << ReadFileBytes(moved / "Settings.ini");
    EXPECT_EQ(FileNamesIn(started), std::vector<std::string>{});
    // Left as shown, the folder stays the one reached through the folder held.
    EXPECT_EQ(g_strCsvPath, ExeDir());

    // Settings.ini in the started folder cannot be written: the box names it by its name now.
    fs::remove(moved / "Settings.ini");
    fs::create_directory(moved / "Settings.ini");
    const std::vector<std::wstring> told = RunOk([](CSettingsDlg&) {}).told;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find(now + L"Settings.ini"), std::wstring::npos) << CodePage::WideToUtf8(told.front());
}

TEST_F(SettingsDialog, LanguageOrDefaultChangesRestart)
{
    EXPECT_EQ(RunOk([](CSettingsDlg& dialog) { dialog.GetDlgItem<QComboBox>(1552)->setCurrentText("Russian"); }).starts, 1);
    EXPECT_NE(Settings().find("LANGUAGE=Russian"), std::string::npos);
    EXPECT_EQ(g_strLanguage, L"English"); // the new copy reads it again
    LoadSettings(ExeDir());
    g_strLanguage = L"English";
    EXPECT_EQ(RunOk([](CSettingsDlg& dialog) { dialog.GetDlgItem<QComboBox>(1554)->setCurrentIndex(0); }).starts, 1);
    EXPECT_EQ(RunOk([](CSettingsDlg&) {}).starts, 0);
}

TEST_F(SettingsDialog, EmptyLanguageFolderWritesAnEmptyLanguageAndRestarts)
{
    fs::remove_all(m_folder / "language");
    EXPECT_EQ(RunOk([](CSettingsDlg& dialog) { EXPECT_EQ(dialog.GetDlgItem<QComboBox>(1552)->count(), 0); }).starts, 1);
    EXPECT_NE(Settings().find("LANGUAGE=\r\n"), std::string::npos);
}

TEST_F(SettingsDialog, FailedWriteShowsOneBoxAndDoesNotRestart)
{
    fs::permissions(m_folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    Ok ok;
    {
        const OrdinaryFileRights rights;
        ok = RunOk([](CSettingsDlg& dialog) { dialog.GetDlgItem<QComboBox>(1552)->setCurrentText("French"); });
    }
    fs::permissions(m_folder.Path(), fs::perms::owner_all);
    EXPECT_EQ(ok.starts, 0);
    const std::vector<std::wstring>& boxes = ok.told;
    ASSERT_EQ(boxes.size(), 1u);
    // The file and why.
    EXPECT_EQ(boxes[0], L"The settings could not be saved to " + ExeDir() + L"Settings.ini: Permission denied");
    EXPECT_EQ(Settings().find("French"), std::string::npos);
}

// A fresh copy that could not be started is said, as the restarter words it; the settings are
// kept for the next start and the run goes on.
TEST_F(SettingsDialog, ACopyThatCouldNotStartIsSaidAndTheRunGoesOn)
{
    const Ok ok = RunOk([](CSettingsDlg& dialog) { dialog.GetDlgItem<QComboBox>(1552)->setCurrentText("French"); });
    EXPECT_EQ(ok.starts, 1);
    EXPECT_EQ(ok.told, std::vector<std::wstring>{L"not started"});
    EXPECT_NE(Settings().find("French"), std::string::npos);
}

TEST_F(SettingsDialog, RestartEndsTheRunWithCode16)
{
    CSettingsDlg dialog(ExeDir());
    dialog.SetRestarter([](const std::wstring&) { return std::wstring(); });
    dialog.InitDialog();
    dialog.GetDlgItem<QComboBox>(1552)->setCurrentText("French");
    dialog.GetDlgItem<QAbstractButton>(1504)->click();
    EXPECT_EQ(PostedQuitCode(), kRestartExitCode);
}

TEST(TranslateMenuTest, ItemsTakeTheTextsOfTheirIds)
{
    TestApp();
    const std::optional<MenuTemplate> menu = MenuTemplate::Parse(QStringLiteral(
        "MENU 160\nPOPUP \"x\"\nITEM 32773 \"Modify\"\nSEPARATOR\nITEM 32774 \"Delete\"\nITEM 40000 \"Other\"\nEND\n"));
    ASSERT_TRUE(menu);
    const std::unique_ptr<QMenu> built = BuildMenu(*menu);
    TempFolder folder;
    fs::create_directories(folder / "language");
    fs::copy_file(SourceFolder() / "res/talvix/language/German.ini", folder / "language/German.ini");
    SetLanguageFolder(Paths::ToWide(folder / "language"));
    ScanLanguages();
    g_strLanguage = L"German";
    LoadCurrentLanguage();
    TranslateMenu(*built);
    EXPECT_EQ(FindMenuItem(*built, 32773)->text(), QStringLiteral("Patient bearbeiten..."));
    EXPECT_EQ(FindMenuItem(*built, 32774)->text(), QStringLiteral("Löschen"));
    EXPECT_EQ(FindMenuItem(*built, 40000)->text(), QString()); // no key: an empty caption

    // By position: an id that two items carry translates both; a menu whose item 0 opens no
    // pop-up is left as it is.
    const std::optional<MenuTemplate> twice = MenuTemplate::Parse(QStringLiteral(
        "MENU 161\nPOPUP \"x\"\nITEM 32774 \"a\"\nITEM 32774 \"b\"\nEND\nPOPUP \"y\"\nITEM 32773 \"c\"\nEND\n"));
    ASSERT_TRUE(twice);
    const std::unique_ptr<QMenu> built2 = BuildMenu(*twice);
    TranslateMenu(*built2);
    const QList<QAction*> first = built2->actions().front()->menu()->actions();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->text(), QStringLiteral("Löschen"));
    EXPECT_EQ(first[1]->text(), QStringLiteral("Löschen"));
    EXPECT_EQ(FindMenuItem(*built2, 32773)->text(), QStringLiteral("c")); // the second pop-up is not item 0
    QMenu flat;
    QAction* plain = flat.addAction(QStringLiteral("plain"));
    QMenu* sub = flat.addMenu(QStringLiteral("sub"));
    sub->addAction(QStringLiteral("inner"));
    TranslateMenu(flat);
    EXPECT_EQ(plain->text(), QStringLiteral("plain"));
    EXPECT_EQ(sub->actions().front()->text(), QStringLiteral("inner"));
}

} // namespace
