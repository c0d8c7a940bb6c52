// The colour schemes the build lays into SpO2's program folder: the chooser lists and accepts
// them, and the live view then paints its digits, bells and wave in the chosen scheme's
// colours (shots of the demo in each).
#include "common/base/Clock.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/draw/ColorScheme.h"
#include "spo2/live/dialogs/DlgManagerView.h"
#include "spo2/ui/ColorSchemeChoice.h"
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"
#include "tests/spo2/live/LiveCoreFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& BuiltProgram()
{
    static const fs::path folder = fs::path(SUITE_PROGRAM_ROOT) / "SpO2";
    return folder;
}

// How many pixels of the rectangle are near the colour (the digits are anti-aliased).
int Near(const QImage& image, const QRect& rect, QColor color)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                             std::abs(c.blue() - color.blue()) <
                         24
                     ? 1
                     : 0;
        }
    }
    return count;
}

// The program runs in its own folder: the chooser and the live view look there.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

TEST(ShippedColorSchemes, TheBuiltProgramFolderHoldsTwoCompleteSchemes)
{
    TestApp();
    EXPECT_EQ(ListColorSchemes(BuiltProgram()), (std::vector<std::wstring>{L"Standard", L"Warm"}));
    for (const char* name : {"Standard", "Warm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CheckColorSchemeFolder(BuiltProgram() / "colorscheme" / name).result, ColorSchemeCheck::Result::Ok);
    }
}

class ChosenScheme : public ::testing::Test {
protected:
    ChosenScheme()
    {
        fs::copy(BuiltProgram() / "colorscheme", m_folder / "colorscheme", fs::copy_options::recursive);
        GetSpO2Ini().Parse();
        GetSpO2Ini().AddSection(IniName::General);
        ResetLiveCoreGlobals();
        m_mainWindow.resize(720, 480);
    }
    ~ChosenScheme() override
    {
        ResetLiveCoreGlobals();
        GetSpO2Ini().SetValue(IniName::General, IniName::ColorScheme, L"", true);
        GetSpO2Ini().Save();
    }

    // Picks the row in the chooser and presses OK, as the user would.
    bool Choose(const QString& name)
    {
        CDlgChooseColorScheme dialog;
        dialog.InitDialog();
        const QList<QListWidgetItem*> rows = dialog.List()->findItems(name, Qt::MatchExactly);
        if (rows.size() != 1) {
            return false;
        }
        dialog.List()->setCurrentItem(rows[0]);
        return dialog.CheckAndApplyScheme();
    }

    // The live view of the demo after some seconds of its replay.
    QImage LiveShot(const QString& name)
    {
        std::shared_ptr<CDlgManagerView> view = CreateLiveView(&m_mainWindow, &m_host, &m_links);
        view->Session().Connect(ConnectCode::Demo);
        for (int ms = 0; ms < 20000; ms += 15) {
            m_timers.Advance(15);
        }
        QCoreApplication::processEvents();
        const QImage image = SaveShot(*view, name);
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return image;
    }

    const bool m_appReady = (TestApp(), true);
    TempProgramFolder m_folder;
    InFolder m_inFolder{m_folder.Path()};
    RecordingSoundOutput m_sound;
    ManualTimerService m_timers{1000};
    RecordingLiveViewHost m_host;
    FakeSessionLinks m_links;
    QWidget m_mainWindow;
    WallClockOnTimers m_wallClock{m_timers, LiveTestBaseTime()};
};

TEST_F(ChosenScheme, TheChooserListsBothAndTheLiveViewPaintsWithTheChosenOne)
{
    {
        CDlgChooseColorScheme dialog;
        dialog.InitDialog();
        ASSERT_EQ(dialog.List()->count(), 2);
        EXPECT_EQ(dialog.List()->item(0)->text(), QStringLiteral("Standard"));
        EXPECT_EQ(dialog.List()->item(1)->text(), QStringLiteral("Warm"));
    }
    // The SpO2 digits, the pulse-rate digits and the sweep wave.
    const QRect spo2Digits(560, 90, 123, 44);
    const QRect prDigits(560, 244, 123, 44);
    const QRect wave(5, 313, 465, 125);

    ASSERT_TRUE(Choose(QStringLiteral("Warm")));
    std::wstring stored;
    GetSpO2Ini().GetValue(IniName::General, IniName::ColorScheme, stored);
    EXPECT_EQ(stored, L"Warm");
    const QImage warm = LiveShot(QStringLiteral("live_panel_scheme_warm"));
    EXPECT_GT(Near(warm, spo2Digits, QColor(110, 255, 110)), 50) << "green SpO2 digits";
    EXPECT_GT(Near(warm, prDigits, QColor(255, 150, 40)), 50) << "orange pulse-rate digits";
    EXPECT_GT(Near(warm, wave, QColor(255, 150, 40)), 20) << "an orange wave";
    EXPECT_EQ(Near(warm, spo2Digits, QColor(0, 255, 255)), 0);

    ASSERT_TRUE(Choose(QStringLiteral("Standard")));
    const QImage standard = LiveShot(QStringLiteral("live_panel_scheme_standard"));
    EXPECT_GT(Near(standard, spo2Digits, QColor(0, 255, 255)), 50) << "cyan SpO2 digits";
    EXPECT_GT(Near(standard, prDigits, QColor(255, 255, 0)), 50) << "yellow pulse-rate digits";
    EXPECT_GT(Near(standard, wave, QColor(255, 255, 0)), 20) << "a yellow wave";
    EXPECT_EQ(Near(standard, spo2Digits, QColor(110, 255, 110)), 0);
}

} // namespace
