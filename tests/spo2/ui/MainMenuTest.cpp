// The main window's menu bar and toolbar as widgets, the About box and the logo dialog.
#include "spo2/ui/dialogs/AboutDlg.h"
#include "spo2/ui/dialogs/MainMenu.h"
#include "spo2/ui/dialogs/MyToolBar.h"

#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

using namespace MainMenuId;

namespace {

namespace fs = std::filesystem;

// The File menu's entries as "text" (separators as "-"), access-key marks dropped.
QStringList Entries(const QMenu* menu)
{
    QStringList entries;
    // text() returns a QString by value, so removing the '&' marks leaves the action's own text
    // intact.
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text().remove(QLatin1Char('&')));
    return entries;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        // The toolbar looks for logo.png in the program folder. Copying it from the source tree
        // makes HasLogo true for every test in this fixture, while ToolbarLogoTest covers a folder
        // without it.
        fs::copy_file(SourceFolder() / "res" / "spo2" / "logo.png", m_folder / "logo.png");
        // The window width is fixed at 708 because the logo check scans fixed columns measured
        // from that edge.
        m_window.resize(708, 300);
        // With zero margins and spacing, the menu bar and toolbar sit flush at the top, and the
        // stretch keeps them there when the window is taller.
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // MainMenu is given the window as its parent, and the test never deletes it.
        m_menu = new MainMenu(&m_window);
        layout->setMenuBar(m_menu->MenuBar());
        layout->addWidget(m_menu->ToolBar());
        layout->addStretch();
    }

    // The window with its menu bar and toolbar, and the pop-ups opened beside it.
    QImage Shot(const QString& name)
    {
        // The window is shown and events are processed before grabbing, so layout and painting
        // have happened. The height is cut to 70, which holds the bar and the toolbar.
        m_window.show();
        m_window.resize(708, 70);
        QCoreApplication::processEvents();
        const QImage bar = m_window.grab(QRect(0, 0, 708, 70)).toImage();
        std::vector<QImage> popups;
        int width = bar.width();
        int height = 0;
        // Four popups are grabbed, one per index, each resized to fit its items first.
        for (int index = 0; index < 4; ++index) {
            QMenu* popup = m_menu->Popup(index);
            popup->adjustSize();
            popups.push_back(popup->grab().toImage());
            height = std::max(height, popups.back().height());
        }
        int popupsWidth = 0;
        // The shot is as wide as the bar or as the popups laid side by side with 6 pixels after
        // each, whichever is wider. For example, popups 150, 120, 180 and 140 wide need 590 + 24 =
        // 614 pixels.
        for (const QImage& image : popups)
            popupsWidth += image.width() + 6;
        width = std::max(width, popupsWidth);
        QImage shot(width, bar.height() + 6 + height, QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawImage(0, 0, bar);
        int x = 0;
        for (const QImage& image : popups) {
            painter.drawImage(x, bar.height() + 6, image);
            x += image.width() + 6;
        }
        painter.end();
        // Files are written only when SUITE_SHOTS names a folder. The returned bar image is what
        // the logo check reads in either case.
        if (const char* folder = std::getenv("SUITE_SHOTS")) {
            const QString path = QString::fromLocal8Bit(folder) + QStringLiteral("/spo2/ui");
            QDir().mkpath(path);
            shot.save(path + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return bar;
    }

    // Members are built in declaration order, so this one goes first: m_window is a widget and
    // needs the application to exist when it is constructed.
    struct AppFirst {
        AppFirst() { TestApp(); } // widgets need the application
    } m_app;
    TempProgramFolder m_folder;
    QWidget m_window;
    MainMenu* m_menu = nullptr;
};

} // namespace

TEST_F(MainMenuTest, BuildsTheBarAndTheToolbar)
{
    ASSERT_TRUE(m_menu->IsBuilt());
    QStringList bar;
    for (const QAction* action : m_menu->MenuBar()->actions())
        bar << action->text();
    // The bar shows the raw captions with their '&' marks, since no ApplyMenuTexts call has run
    // yet.
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Options", "&Report", "&Help", "&About"}));
    EXPECT_EQ(Entries(m_menu->Popup(PopupEdit)), (QStringList{"Exclude Data", "-", "Freeze Wave", "Unfreeze Wave"}));

    // 11 buttons with three separators; menu and toolbar share one action per command.
    QStringList toolbar;
    for (QAction* action : m_menu->ToolBar()->actions())
        toolbar << (action->isSeparator() ? QStringLiteral("|") : QString::number(MenuItemId(action)));
    // Toolbar entries are printed as command ids, with "|" for separators: eleven buttons in four
    // groups.
    EXPECT_EQ(toolbar.join(' '), "32794 32777 32789 32792 | 32795 | 32831 32857 | 32833 32824 32834 32835");
    EXPECT_EQ(m_menu->ToolBar()->iconSize(), QSize(24, 24));
    // FindMenuItem finds in the File popup the same QAction the toolbar holds, so one enable call
    // changes both, as the Print check below shows.
    EXPECT_EQ(FindMenuItem(*m_menu->Popup(PopupFile), Close), m_menu->Action(Close));
    EXPECT_TRUE(m_menu->ToolBar()->actions().contains(m_menu->Action(Close)));
    EXPECT_TRUE(m_menu->ToolBar()->HasLogo());

    // Exclude Data and Print start disabled, in the menu and on the toolbar alike.
    for (int id : {ExcludeData, Print}) {
        EXPECT_FALSE(m_menu->IsEnabled(id));
        auto* button = qobject_cast<QToolButton*>(m_menu->ToolBar()->widgetForAction(m_menu->Action(id)));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
    }
    m_menu->SetEnabled(Print, true);
    EXPECT_TRUE(m_menu->ToolBar()->widgetForAction(m_menu->Action(Print))->isEnabled());

    // The magenta of the images is transparent: the normal and disabled pictures differ.
    const QIcon icon = m_menu->Action(Close)->icon();
    const QImage normal = icon.pixmap(24, 24, QIcon::Normal).toImage();
    // The corner of the Close picture has alpha 0 while its centre is drawn, and the disabled
    // pixmap must not equal the normal one.
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(normal.pixel(12, 12)), 0);
    EXPECT_NE(normal, icon.pixmap(24, 24, QIcon::Disabled).toImage());
}

TEST_F(MainMenuTest, OptionItemsInTheFileAndOptionsMenus)
{
    const QStringList plainFile = {"Connect Device", "Open File", "Save As...", "Export", "User His File", "Start DEMO", "-",
                                   "Device Stored Data", "Joint Review Data", "-", "Print", "-", "Z4W Data Review", "-",
                                   "Close", "Exit"};
    EXPECT_EQ(Entries(m_menu->Popup(PopupFile)), plainFile);
    EXPECT_EQ(Entries(m_menu->Popup(PopupOptions)).last(), "Color Scheme");

    OptionMap options;
    options.Set(L"EnableSetDevUID", L"true");
    options.Set(L"RTCmd", L"true");
    options.Set(L"FD&DTCmd", L"true");
    // With oldStream false, all three options take effect. Three File items go in at index 7,
    // ahead of Device Stored Data, and Options gains Device Time and Factory Default after Color
    // Scheme.
    m_menu->InsertOptionItems(options, false);
    QStringList file = plainFile;
    file.insert(7, "Set Device Unique ID");
    file.insert(8, "Receive RealTime Data");
    file.insert(9, "Stop RealTime Data");
    EXPECT_EQ(Entries(m_menu->Popup(PopupFile)), file);
    EXPECT_EQ(Entries(m_menu->Popup(PopupOptions)).mid(Entries(m_menu->Popup(PopupOptions)).size() - 3),
              (QStringList{"Color Scheme", "Device Time", "Factory Default"}));

    // Connect Device removes the real-time item for another device and puts it back for a
    // stream device, before Device Stored Data; a second insertion adds nothing.
    EXPECT_TRUE(m_menu->RemoveItem(ReceiveRealTime));
    EXPECT_FALSE(m_menu->RemoveItem(ReceiveRealTime));
    EXPECT_EQ(m_menu->Action(ReceiveRealTime), nullptr);
    ASSERT_NE(m_menu->InsertItem(StreamDeviceRealTimeInsertion()), nullptr);
    EXPECT_EQ(m_menu->InsertItem(StreamDeviceRealTimeInsertion()), nullptr);
    file.move(8, 9);
    EXPECT_EQ(Entries(m_menu->Popup(PopupFile)), file);
}

TEST_F(MainMenuTest, TextsKeepOrResetTheState)
{
    // SetDeviceUniqueId has no language key, so its inserted text must survive ApplyMenuTexts.
    m_menu->InsertItem({PopupFile, DeviceStoredData, SetDeviceUniqueId, L"Set Device &Unique ID"});
    // Mode 1 greys Z4WReview and ColorScheme. Exit is greyed by hand so that a second reset item
    // also starts disabled.
    m_menu->ApplyState(ComputeMainMenuState({1}));
    m_menu->SetChecked(PulseSound, true);
    ASSERT_FALSE(m_menu->IsEnabled(Z4WReview));
    ASSERT_FALSE(m_menu->IsEnabled(ColorScheme));
    m_menu->SetEnabled(Exit, false);

    // ApplyMenuTexts(30) puts 30 into the pause text and replaces the initial captions, such as
    // "Start DEMO", "User His File" and "&Help", with language texts. It re-enables the reset
    // items, while the kept ones keep their state and check.
    m_menu->ApplyMenuTexts(30);
    EXPECT_TRUE(m_menu->IsEnabled(Z4WReview)); // reset: enabled until the next state
    EXPECT_TRUE(m_menu->IsEnabled(Exit));
    EXPECT_FALSE(m_menu->IsEnabled(ColorScheme)); // kept
    EXPECT_TRUE(m_menu->IsChecked(PulseSound));  // kept with its check
    EXPECT_TRUE(m_menu->IsChecked(StripChartReport));
    EXPECT_EQ(m_menu->Action(PauseAlarmSound)->text(), "&Pause Alarm Sound (30s)");
    EXPECT_EQ(m_menu->Action(StartDemo)->text(), "&DEMO");
    EXPECT_EQ(m_menu->Action(QueryUserFile)->text(), "&Query User File");
    EXPECT_EQ(m_menu->Action(SetDeviceUniqueId)->text(), "Set Device &Unique ID"); // no key: as inserted
    EXPECT_EQ(m_menu->Popup(PopupOptions)->title(), "&Options");
    EXPECT_EQ(m_menu->Action(Help)->text(), "&Manual");
    EXPECT_EQ(m_menu->Tooltip(SelectLanguageButton), L"Select Language");
    EXPECT_EQ(m_menu->Tooltip(Exit), L""); // no button

    // The reset items are greyed again only by the next ApplyState.
    m_menu->ApplyState(ComputeMainMenuState({1}));
    EXPECT_FALSE(m_menu->IsEnabled(Z4WReview));
}

TEST_F(MainMenuTest, ALanguageChangeKeepsTheFrozenWaveAndThePagesUsable)
{
    // Frozen live wave: Unfreeze, Back and Forward are on; a new language and the state
    // that follows it leave them on.
    const MainMenuView frozen{.viewMode = 1, .waveReady = true, .waveFrozen = true};
    // This runs state, texts, then state again, as after a language change. The second state must
    // leave Unfreeze, Back and Forward on and Freeze off, despite the reset in between.
    m_menu->ApplyState(ComputeMainMenuState(frozen));
    m_menu->ApplyMenuTexts(10);
    m_menu->ApplyState(ComputeMainMenuState(frozen));
    for (int id : {UnfreezeWave, Back, Forward})
        EXPECT_TRUE(m_menu->IsEnabled(id)) << id;
    EXPECT_FALSE(m_menu->IsEnabled(FreezeWave));

    const MainMenuView paged{.viewMode = 2, .reportKind = 3, .hasPrevPage = true, .hasNextPage = true};
    m_menu->ApplyMenuTexts(10);
    m_menu->ApplyState(ComputeMainMenuState(paged));
    EXPECT_TRUE(m_menu->IsEnabled(Back));
    EXPECT_TRUE(m_menu->IsEnabled(Forward));
}

TEST_F(MainMenuTest, CommandsReachTheWindowAndChecksStayWithTheCommand)
{
    std::vector<int> chosen;
    // commandTriggered carries the id whether the action is triggered from the menu, only from the
    // toolbar (Back), or by clicking its tool button. Ids arrive in trigger order.
    QObject::connect(m_menu, &MainMenu::commandTriggered, [&chosen](int id) { chosen.push_back(id); });
    m_menu->Action(OpenFile)->trigger();
    m_menu->Action(Back)->trigger(); // toolbar only
    m_menu->SetChecked(PulseSound, true);
    // Triggering a checked command emits it but leaves the check as SetChecked set it.
    m_menu->Action(PulseSound)->trigger();
    EXPECT_TRUE(m_menu->IsChecked(PulseSound)); // the command, not the click, moves it
    auto* button = qobject_cast<QToolButton*>(m_menu->ToolBar()->widgetForAction(m_menu->Action(ConnectDevice)));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(chosen, (std::vector<int>{OpenFile, Back, PulseSound, ConnectDevice}));
}

TEST_F(MainMenuTest, ShotsPerViewMode)
{
    m_menu->ApplyMenuTexts(10);
    const struct {
        const char* name;
        MainMenuView view;
    } views[] = {
        {"MainMenu-mode0", {0}},
        {"MainMenu-mode1-frozen", {.viewMode = 1, .waveReady = true, .waveFrozen = true}},
        {"MainMenu-mode2-summary", {2, 4}},
    };
    for (const auto& v : views) {
        m_menu->ApplyState(ComputeMainMenuState(v.view));
        const QImage bar = Shot(QString::fromLatin1(v.name));
        // The logo sits at the right end of the toolbar, 10 pixels from it.
        const int toolbarTop = m_menu->ToolBar()->y();
        bool logoPainted = false;
        // Columns 585 to 697 of the row 16 pixels below the toolbar's top are scanned for a pixel
        // whose blue exceeds its red by more than 40.
        for (int x = 708 - 123; x < 708 - 10 && !logoPainted; ++x) {
            const QRgb pixel = bar.pixel(x, toolbarTop + 16);
            logoPainted = qBlue(pixel) > qRed(pixel) + 40;
        }
        EXPECT_TRUE(logoPainted) << v.name;
    }
}

TEST(ToolbarLogoTest, AMissingLogoOnlyLeavesItOut)
{
    TestApp();
    TempProgramFolder folder; // no logo.png
    CMyToolBar toolbar;
    // Without logo.png, the toolbar reports no logo but still paints, giving a non-null image.
    EXPECT_FALSE(toolbar.HasLogo());
    toolbar.resize(300, 34);
    const QImage image = toolbar.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

namespace {

class AboutDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        // The runner replaces what the key code starts and counts the calls, so no logo dialog
        // opens during the test.
        CAboutDlg::SetLogoRunner([this] { ++m_logos; });
    }
    void TearDown() override
    {
        // Clearing the runner drops the lambda that captured this fixture.
        CAboutDlg::SetLogoRunner({});
        // A byte-order mark alone leaves the shared custom ini empty, so no version set by one
        // test reaches the next.
        GetCustomIni().ParseBytes(std::string("\xFF\xFE", 2));
    }

    static void SetCustomIni(const std::wstring& text)
    {
        // The text follows a UTF-16 little-endian byte-order mark, the form ParseBytes is fed
        // here.
        GetCustomIni().ParseBytes(std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(text));
    }

    static void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent delivers the key press synchronously, so the counter can be checked right
        // after the loop.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    int m_logos = 0;
};

} // namespace

TEST_F(AboutDlgTest, VersionLineFromCustomIni)
{
    // The version is read from the version key in the [Other] section. An empty value, or the key
    // in another section, keeps the built-in line.
    const struct {
        std::wstring ini;
        QString expected;
    } cases[] = {
        {L"", "Venmora Version 3.1.0.4"},
        {L"[Other]\r\nversion=\r\n", "Venmora Version 3.1.0.4"},
        {L"[Other]\r\nversion=3.2.0.1\r\n", "Venmora Version 3.2.0.1"},
        {L"[Else]\r\nversion=9\r\n", "Venmora Version 3.1.0.4"},
    };
    for (const auto& c : cases) {
        SetCustomIni(c.ini);
        CAboutDlg about;
        about.InitDialog();
        EXPECT_EQ(about.GetDlgItem<QLabel>(CAboutDlg::IDC_STATIC_VERSION)->text(), c.expected);
        EXPECT_EQ(about.windowTitle(), "About Venmora");
        EXPECT_EQ(about.GetDlgItem<QAbstractButton>(IDOK)->text(), "Ok");
    }
}

TEST_F(AboutDlgTest, TheCodeOnTheMainKeyboardOpensTheLogo)
{
    CAboutDlg about;
    about.show();
    about.InitDialog();
    QWidget* ok = about.GetDlgItem(IDOK);
    // OK gets focus and events are processed so the presses reach the focused widget. The dialog
    // itself is the fallback when nothing has focus.
    ok->setFocus();
    QCoreApplication::processEvents();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &about;

    for (char digit : std::string_view("3649167"))
        Press(target, Qt::Key_0 + (digit - '0'), Qt::KeypadModifier);
    EXPECT_EQ(m_logos, 0) << "the keypad does not count";

    // The digits "3645" put a wrong digit before the full code, and the logo still runs exactly
    // once.
    for (char digit : std::string_view("364" "5" "3649167"))
        Press(target, Qt::Key_0 + (digit - '0'));
    EXPECT_EQ(m_logos, 1);
    EXPECT_TRUE(about.isVisible()) << "a digit never presses the button";

    const QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier);
    const QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier);
    const QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // VirtualKeyCode maps keypad 1 to 0x61 and main-keyboard 1 to '1', the same codes AboutKeyRing
    // is tested with; F1 gives 0xFF.
    EXPECT_EQ(VirtualKeyCode(keypadOne), 0x61);
    EXPECT_EQ(VirtualKeyCode(one), '1');
    EXPECT_EQ(VirtualKeyCode(f1), 0xFF);
}

TEST_F(AboutDlgTest, ShotsOfTheAboutBoxAndTheLogo)
{
    SetCustomIni(L"");
    CAboutDlg about;
    about.show();
    about.InitDialog();
    QCoreApplication::processEvents();
    const QImage aboutShot = about.grab().toImage();
    // The template's picture control shows the program's icon: its rectangle in the shot is
    // not the bare face of the box.
    const QLabel* icon = about.GetDlgItem<QLabel>(-1);
    ASSERT_NE(icon, nullptr);
    const QRect area = icon->geometry();
    ASSERT_FALSE(area.isEmpty());
    const QRgb face = about.palette().color(QPalette::Window).rgb();
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            drawn += aboutShot.pixel(x, y) != face ? 1 : 0;
    }
    EXPECT_GT(drawn, area.width() * area.height() / 4) << "the icon's area is empty";
    EXPECT_FALSE(about.windowIcon().isNull());

    CZVRLogo logo;
    logo.show();
    logo.InitDialog();
    QCoreApplication::processEvents();
    EXPECT_EQ(logo.windowTitle(), "Tolvek Medical Electronics Co., Ltd.");
    EXPECT_FALSE(logo.GetDlgItem<QLabel>(CZVRLogo::IDC_STATIC_NOTICE)->text().isEmpty());
    const QImage logoShot = logo.grab().toImage();
    // The stored picture at (2, 2): its frame colour at the corner, white trace inside.
    const QImage picture = CZVRLogo::LogoImage();
    EXPECT_EQ(picture.size(), QSize(70, 25));
    EXPECT_EQ(logoShot.pixel(2 + 35, 2 + 0), picture.pixel(35, 0));
    EXPECT_EQ(logoShot.pixel(2 + 10, 2 + 13), picture.pixel(10, 13));

    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        const QString path = QString::fromLocal8Bit(folder) + QStringLiteral("/spo2/ui");
        QDir().mkpath(path);
        aboutShot.save(path + QStringLiteral("/AboutDlg.png"));
        logoShot.save(path + QStringLiteral("/ZVRLogo.png"));
        // The picture is also saved four times larger, at 280 by 100.
        picture.scaled(280, 100).save(path + QStringLiteral("/ZVRLogo-picture-x4.png"));
    }
}
