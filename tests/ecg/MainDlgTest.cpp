// Talvix's main window in the test process: the skinned frame, its pages and their slots, its
// page button, its texts in three languages (shots for a person to look at).
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"
#include "ecg/MainDlg.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/SkinLayout.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/DialogCodes.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/HelpOpener.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/support/DatabaseRows.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/WhenModal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QPointer>

#include <cstdlib>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shots of Talvix go into their own sub-folder.
void MakeShotFolder(const char* name)
{
    // Shot folders are made only when SUITE_SHOTS is set; mkpath also makes any missing parent
    // folders and succeeds if the folder already exists.
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir(QString::fromLocal8Bit(folder)).mkpath(QString::fromLatin1(name));
    }
}

// The language's name is both the test name and, widened, the value of g_strLanguage; manage is
// the text that language's table must give the page tab.
struct LanguageCase {
    const char* language;
    const wchar_t* manage;
};

// Test names print the case name, not the bytes.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.language;
}

// Each test loads the parameter's language table from the source tree before it builds a window,
// so every text check reads the chosen language.
class MainDialog : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        // The close message is registered and handed to CResizableDialog before any window exists;
        // CloseMessageEndsItAsCancel later sends this same id, which RegisteredMessage shows is
        // the same on every call.
        m_app.m_uCloseMsg = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
        CResizableDialog::SetCloseMessage(m_app.m_uCloseMsg);
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        // CodePageName widens byte by byte, so only plain ASCII names such as "Russian" come out
        // right.
        g_strLanguage = CodePageName(GetParam().language);
        LoadCurrentLanguage();
        // The title picture as the program folder holds it.
        Paths::SetProgramFolder(SourceFolder() / "res/talvix");
    }
    // The program folder is reset so a later test does not find the title picture in the source
    // tree.
    void TearDown() override { Paths::SetProgramFolder({}); }
    static std::wstring CodePageName(const char* name) { return std::wstring(name, name + std::strlen(name)); }
    CEcgAppState m_app;
};

TEST_P(MainDialog, ShowsTheReviewPageAndItsButton)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    dialog.resize(1000, 680);
    ASSERT_TRUE(dialog.IsInitialised());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_TRUE(dialog.HasTitleImage());
    EXPECT_TRUE(dialog.ReviewPage()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.ReviewPage()->isEnabled());
    EXPECT_FALSE(dialog.DevicePage()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.DevicePage()->isEnabled());
    // The page fills the rectangle PageRect gives, converted to a QRect whose width and height are
    // right minus left and bottom minus top.
    const RECT page = dialog.PageRect();
    EXPECT_EQ(dialog.ReviewPage()->geometry(), QRect(page.left, page.top, page.right - page.left, page.bottom - page.top));
    EXPECT_EQ(page.top, 91);
    EXPECT_EQ(dialog.CurrentPage(), 0);

    // One page tab, checked, with the icon above "Manage".
    CImageButton& manage = dialog.GetPageButton(0);
    EXPECT_EQ(manage.text().toStdWString(), GetParam().manage);
    EXPECT_EQ(manage.GetCheck(), 1);
    // The tab is 64 by 56 at x 24 and y 90 - 56 = 34, so its rows run from 34 to 89 and end just
    // above row 90.
    EXPECT_EQ(manage.geometry(), QRect(24, 90 - 56, 64, 56));
    EXPECT_EQ(dialog.PageCount(), 1);

    // Minimise, settings, help and close; no maximise; right to left from the right edge.
    struct Caption {
        CaptionButton which;
        bool shown;
    };
    // The enum is streamed as an int so a failure names the caption button that broke.
    for (const Caption c : {Caption{CaptionButton::Close, true}, Caption{CaptionButton::Minimise, true},
                            Caption{CaptionButton::Settings, true}, Caption{CaptionButton::Help, true},
                            Caption{CaptionButton::Maximise, false}}) {
        EXPECT_EQ(dialog.GetCaptionButton(c.which).isVisibleTo(&dialog), c.shown) << static_cast<int>(c.which);
    }
    // Close sits 29 pixels in from the right edge of the 1000-pixel window, at x 971, 24 pixels
    // square.
    EXPECT_EQ(dialog.GetCaptionButton(CaptionButton::Close).geometry(), QRect(1000 - 29, 0, 24, 24));
    // Help sits three 24-pixel steps left of close, at x 1000 - 29 - 72 = 899, so two caption
    // buttons lie between them.
    EXPECT_EQ(dialog.GetCaptionButton(CaptionButton::Help).geometry(), QRect(1000 - 29 - 3 * 24, 0, 24, 24));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Talvix"));

    // A click on the current tab changes nothing; a page number without a tab neither.
    manage.click();
    EXPECT_EQ(manage.GetCheck(), 1);
    EXPECT_TRUE(dialog.ReviewPage()->isVisibleTo(&dialog));
    // SwitchPage still returns true for page numbers that have no tab, and the current page stays
    // 0 after both calls.
    EXPECT_TRUE(dialog.SwitchPage(1000));
    EXPECT_TRUE(dialog.SwitchPage(1005));
    EXPECT_EQ(dialog.CurrentPage(), 0);
    MakeShotFolder("talvix");
    // For the Chinese case the shot is named talvix/main-Chinese, in the folder made just above.
    SaveShot(dialog, QStringLiteral("talvix/main-%1").arg(QString::fromLatin1(GetParam().language)));
}

TEST_P(MainDialog, PageSlotsTakeTheirPagesAndFollowTheSize)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    // The pages of the device and review helpers go into their slots.
    auto* review = new QLabel(QStringLiteral("review"));
    auto* device = new QLabel(QStringLiteral("device"));
    // The QPointer turns null once the old review placeholder is deleted, which is how the test
    // shows SetPageWidget replaces it rather than hiding it.
    QPointer<QWidget> placeholder = dialog.ReviewPage();
    dialog.SetPageWidget(CMainDlg::kReviewPage, review);
    dialog.SetPageWidget(CMainDlg::kDevicePage, device);
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_EQ(dialog.ReviewPage(), review);
    EXPECT_EQ(review->parentWidget(), &dialog);
    EXPECT_TRUE(review->isVisibleTo(&dialog));
    EXPECT_TRUE(review->isEnabled());
    EXPECT_FALSE(device->isVisibleTo(&dialog));
    EXPECT_FALSE(device->isEnabled());
    // After growing by 200 by 100 the page rectangle ends one pixel short of the width and height,
    // and both page widgets, even the hidden device page, take that geometry.
    dialog.resize(dialog.width() + 200, dialog.height() + 100);
    const RECT page = dialog.PageRect();
    EXPECT_EQ(page.right, dialog.width() - 1);
    EXPECT_EQ(page.bottom, dialog.height() - 1);
    for (QWidget* widget : {static_cast<QWidget*>(review), static_cast<QWidget*>(device)}) {
        EXPECT_EQ(widget->geometry(), QRect(page.left, page.top, page.right - page.left, page.bottom - page.top));
    }
    // Never smaller than it started.
    const QSize start = dialog.minimumSize();
    // Qt clamps a resize to the minimum size, so asking for 200 by 100 leaves the window at the
    // size it was given on start.
    dialog.resize(200, 100);
    EXPECT_EQ(dialog.size(), start);
}

TEST_P(MainDialog, EscapeAndEnterDoNotCloseIt)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    // Each key is sent directly to the dialog; the usual dialog handling would reject on Escape or
    // accept on Enter and hide the window.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
}

TEST_P(MainDialog, CloseMessageEndsItAsCancel)
{
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    // The registered close message ends the dialog with IDCANCEL and hides it.
    WindowMessage close(m_app.m_uCloseMsg, 0, 0);
    QCoreApplication::sendEvent(&dialog, &close);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
}

// What was typed in the trace panel goes to the case when the window closes from there,
// however it closes.
struct CloseWay {
    const char* what;
    bool closeMessage; // the program's close message, else the close box
};

// Test names print the case name, not the bytes.
void PrintTo(const CloseWay& c, std::ostream* os)
{
    *os << c.what;
}

class MainDialogClose : public ::testing::TestWithParam<CloseWay> {};

// A temporary program folder gets one stored case with remark 'Sinus rhythm'; the test opens it in
// the trace view, types a new remark and doctor, closes the window, and expects the row to hold
// what was typed.
TEST_P(MainDialogClose, FromTheTracePanelStoresWhatWasTyped)
{
    TestApp();
    RegisterDialogFonts();
    CEcgAppState app;
    const TempFolder folder;
    app.m_uCloseMsg = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
    CResizableDialog::SetCloseMessage(app.m_uCloseMsg);
    app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
    app.m_strDataDir = app.m_strExeDir + L"data/";
    app.m_nAnalyze = 1;
    CreateCaseStoreFile(folder / "CaseManage.mdb");
    {
        CppSQLite3DB db;
        db.Open((folder / "CaseManage.mdb").string().c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, "
                         "CaseType) VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', 'Sinus rhythm', 0)");
        db.Close();
    }
    // CaseFolderPath builds the case's folder from the data folder, its sampling time and ID 1; an
    // empty result ends the test before any folder is made.
    const auto caseFolder = CaseFolderPath(app.m_strDataDir, L"2013-05-06 10:20:30", 1);
    ASSERT_TRUE(caseFolder);
    fs::create_directories(*caseFolder);
    // 2500 flat samples match the CaseLength of '2500' written into the row above.
    ASSERT_TRUE(WriteEcgSamples(*caseFolder / "ecg.dat", std::vector<int16_t>(2500, 2048)));
    // The case store is opened before the window and its review page are made, and closed again at
    // the end of the test.
    ASSERT_TRUE(app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir)));

    CMainDlg dialog;
    dialog.InitDialog();
    dialog.show();
    // The static_cast holds because no page widget was replaced, so ReviewPage is still the
    // window's own CCaseReviewDlg.
    auto* page = static_cast<CCaseReviewDlg*>(dialog.ReviewPage());
    page->List().selectRow(0);
    page->OnCaseReview();
    ASSERT_TRUE(page->IsWaveMode());
    page->GetDlgItem<QPlainTextEdit>(1564)->setPlainText(QStringLiteral("Sinus rhythm, typed"));
    page->GetDlgItem<QLineEdit>(1613)->setText(QStringLiteral("Dr Z"));
    // The close box click goes through the caption button, the other case through the registered
    // message, so both routes must save the typed text.
    if (GetParam().closeMessage) {
        WindowMessage close(app.m_uCloseMsg, 0, 0);
        QCoreApplication::sendEvent(&dialog, &close);
    } else {
        dialog.GetCaptionButton(CaptionButton::Close).click();
    }
    EXPECT_FALSE(dialog.isVisible());
    // Closing also leaves the trace view, after the typed remark and doctor have been written
    // back.
    EXPECT_FALSE(page->IsWaveMode());
    EXPECT_EQ(DatabaseRows(folder / "CaseManage.mdb", "SELECT CaseRemark, Doctor FROM CaseManage"),
              "Sinus rhythm, typed|Dr Z\n");
    app.m_db.Close();
}

// The generator returns each case's what string, giving the test names CloseBox and CloseMessage.
INSTANTIATE_TEST_SUITE_P(Ways, MainDialogClose,
                         ::testing::Values(CloseWay{"CloseBox", false}, CloseWay{"CloseMessage", true}),
                         [](const ::testing::TestParamInfo<CloseWay>& info) { return info.param.what; });

INSTANTIATE_TEST_SUITE_P(Languages, MainDialog,
                         ::testing::Values(LanguageCase{"English", L"Case Management"},
                                           LanguageCase{"Chinese", L"病例管理"},
                                           LanguageCase{"Russian", L"Управление записями"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.language; });

// The help button opens the manual the build lays into Talvix's program folder, in both of
// the recorder's modes and every language; without it, it says there is none.
struct HelpCase {
    // noHelp is the exact message the language's table gives when the manual cannot be found.
    const char* language;
    const wchar_t* noHelp;
};

// Test names print the case name, not the bytes.
void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << c.language;
}

// Help tests take the language tables from the build output folder, where the manual also lies,
// not from the source tree.
class MainDialogHelp : public ::testing::TestWithParam<HelpCase> {
protected:
    void SetUp() override
    {
        TestApp();
        SetLanguageFolder(Paths::ToWide(m_built / "language"));
        ScanLanguages();
        const std::string language = GetParam().language;
        g_strLanguage = std::wstring(language.begin(), language.end());
        LoadCurrentLanguage();
    }
    void TearDown() override
    {
        g_strLanguage = L"English";
        LoadCurrentLanguage();
    }

    // TALVIX_BINARY names the built program; its parent folder is used as the program folder.
    const fs::path m_built = fs::path(TALVIX_BINARY).parent_path();
};

TEST_P(MainDialogHelp, OpensTheShippedManualInBothModes)
{
    CEcgAppState app;
    app.m_strExeDir = Paths::ToWide(m_built) + L"/";
    std::vector<QUrl> opened;
    const ScopedUrlOpener opener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1;
    });
    CMainDlg dialog;
    dialog.InitDialog();
    // Both modes are tried on one window; both clicks must open the same manual, and no message
    // box may appear.
    dialog.OnCommand(CMainDlg::kHelpButton); // FDA mode
    app.m_nAnalyze = 1;                      // automatic analysis
    dialog.OnCommand(CMainDlg::kHelpButton);
    EXPECT_TRUE(boxes.empty());
    // fs::canonical throws if the manual is missing from the build folder, so a missing file fails
    // this test by an exception.
    const fs::path manual = fs::canonical(m_built / "TalvixHelp.html");
    ASSERT_EQ(opened.size(), 2u);
    for (const QUrl& url : opened) {
        EXPECT_EQ(fs::path(url.toLocalFile().toStdString()), manual);
    }
    // The title check shows the opened file is the manual and not some other HTML page.
    const std::string text = ReadFileBytes(manual);
    EXPECT_NE(text.find("<title>Talvix user manual</title>"), std::string::npos);
}

TEST_P(MainDialogHelp, AMissingManualIsSaid)
{
    TempFolder folder;
    CEcgAppState app;
    // An empty temporary folder as program folder has no manual, so exactly one box with the
    // language's text is expected and no URL is opened.
    app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
    std::vector<QUrl> opened;
    const ScopedUrlOpener opener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1;
    });
    CMainDlg dialog;
    dialog.InitDialog();
    dialog.OnCommand(CMainDlg::kHelpButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes, std::vector<std::wstring>{GetParam().noHelp});
}

INSTANTIATE_TEST_SUITE_P(Languages, MainDialogHelp,
                         ::testing::Values(HelpCase{"English", L"Can't find help topics!"},
                                           HelpCase{"Chinese", L"找不到帮助主题！"},
                                           HelpCase{"Russian", L"Разделы справки не найдены!"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.language; });

// The About entry of the main window's menu and the box it opens, in every shipped language:
// every text from the language's table, none of them English outside English.
class MainDialogAbout : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        m_app.m_uCloseMsg = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
        CResizableDialog::SetCloseMessage(m_app.m_uCloseMsg);
        Paths::SetProgramFolder(SourceFolder() / "res/talvix");
    }
    void TearDown() override
    {
        // English is loaded again so later tests start from the default language table.
        UseLanguage("English");
        Paths::SetProgramFolder({});
    }

    // The folder is scanned again on each call, so switching language within one test reloads the
    // table from disk.
    static void UseLanguage(const std::string& language)
    {
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = std::wstring(language.begin(), language.end());
        LoadCurrentLanguage();
    }

    // What the main window's About entry says, and the box it opens: its caption, then every
    // text and button caption in it, in place order.
    struct Shown {
        std::string entry;
        std::vector<std::string> box;
    };
    // The handler is set with WhenModal before the entry is triggered; the box is modal, so
    // trigger only returns after the handler has read the box and rejected it.
    Shown OpenAbout(const QString& shot = {})
    {
        CMainDlg dialog;
        dialog.InitDialog();
        Shown shown;
        QAction* about = nullptr;
        // If more than one action had the name, the last one found would be used.
        for (QAction* action : dialog.actions()) {
            if (action->objectName() == QStringLiteral("AboutMenuEntry")) {
                about = action;
            }
        }
        if (!about) {
            // An empty Shown is returned, so the caller's comparisons fail as well and the test
            // goes on.
            ADD_FAILURE() << "no About entry";
            return shown;
        }
        shown.entry = about->text().toStdString();
        WhenModal<QDialog>([&](QDialog& box) {
            shown.box.push_back(box.windowTitle().toStdString());
            for (const QWidget* child : box.findChildren<QWidget*>()) {
                if (const auto* label = qobject_cast<const QLabel*>(child)) {
                    shown.box.push_back(label->text().toStdString());
                } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
                    shown.box.push_back(button->text().toStdString());
                }
            }
            // Only the second, non-English call passes a shot name; the English baseline saves
            // nothing.
            if (!shot.isEmpty()) {
                SaveShot(box, shot);
            }
            box.reject();
        });
        about->trigger();
        return shown;
    }

    CEcgAppState m_app;
};

TEST_P(MainDialogAbout, EntryAndBoxSpeakTheLanguage)
{
    UseLanguage("English");
    const Shown english = OpenAbout();
    UseLanguage(GetParam());
    // The English run comes first so its texts can be set against the chosen language's texts.
    const Shown shown = OpenAbout(QStringLiteral("Talvix_%1_About").arg(QString::fromStdString(GetParam())));

    const auto text = [](const wchar_t* key) { return CodePage::WideToUtf8(GetLanguageText(key)); };
    EXPECT_EQ(shown.entry, text(L"AboutItem"));
    const std::vector<std::string> expected = {text(L"AboutTitle"), text(L"AboutProgram"), text(L"AboutVersion"),
                                               text(L"ok")};
    EXPECT_EQ(shown.box, expected);
    for (const std::string& said : expected) {
        EXPECT_FALSE(said.empty());
    }
    if (GetParam() != "English") {
        // The size is asserted before box[0] and box[1] are read, so a short English box cannot be
        // read out of range.
        ASSERT_EQ(english.box.size(), 4u);
        // Only the entry, caption and program text must differ from English; the version line and
        // OK may be the same in every language, so they are not compared.
        EXPECT_NE(shown.entry, english.entry);
        EXPECT_NE(shown.box[0], english.box[0]); // the caption
        EXPECT_NE(shown.box[1], english.box[1]); // what the program is
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MainDialogAbout, ::testing::ValuesIn(TalvixLanguages()), LanguageTestName);

// Registered message ids lie in 0xC000 to 0xFFFF, as Windows gives them; one name keeps its id,
// and another name gets a different one.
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
