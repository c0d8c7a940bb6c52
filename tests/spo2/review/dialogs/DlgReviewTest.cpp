// The review view on screen (offscreen): a short recording and a week with PI loaded into the
// view and shown as every kind, keys, wheel and a mouse drag sent as the user would, Enter
// and Escape leaving the view open, the page buffer following a larger window, and the
// notification reaching the parent after a page turned by key. Shots under $SUITE_SHOTS.
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/review/draw/ReviewPageBuffer.h"

#include "platform/PrivateMessages.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/ScrollBar.h"
#include "platform/painting/Dc.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/StripChartDisplay.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/LongRecording.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The main window as the view sees it: it keeps the messages posted to it and the keys that
// reach it past the view.
class ParentWindow : public QDialog {
public:
    std::vector<unsigned> messages;
    std::vector<int> keys;

protected:
    bool event(QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::From(event)) {
            messages.push_back(message->Message());
            return true;
        }
        return QDialog::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        QDialog::keyPressEvent(event);
    }
};

enum class File { Short, Week };

struct KindCase {
    File file;
    int kind;
    const char* name;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class DlgReviewTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestApp();
        LongRecordingOptions week; // seven days with PI
        s_week = new std::string(LongRecordingBytes(week));
    }
    static void TearDownTestSuite()
    {
        delete s_week;
        s_week = nullptr;
    }
    void SetUp() override
    {
        ResetReportState();
        m_parent.resize(1000, 700);
        m_view = new CDlgReview(&m_parent, WM_REVIEW_NOTIFY);
        m_view->setGeometry(0, 0, 1000, 700);
        m_parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
        m_view->setFocus();
    }
    void TearDown() override { ResetReportState(); }

    ReviewCore& Review() { return m_view->Review(); }

    void Open(File file, int kind)
    {
        const std::wstring path = file == File::Short ? m_folder.Write("short.SpO2", ReviewTestRecording(1800))
                                                      : m_folder.Write("week.SpO2", *s_week);
        ASSERT_TRUE(Review().LoadRecording(path));
        Show(kind);
    }
    void Show(int kind)
    {
        Review().SetReportKind(kind);
        Review().RefreshReport();
        QApplication::processEvents();
    }
    void Key(int key) { QTest::keyClick(m_view, static_cast<Qt::Key>(key)); }
    void Wheel(int delta)
    {
        const QPointF at(200, 200);
        QWheelEvent wheel(at, m_view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view, &wheel);
    }
    // A client point over the strip chart at the first column showing the second.
    QPoint ClientAtSecond(int second)
    {
        const int y = Review().UserBlockRect().bottom + 60;
        for (int x = 0; x < Review().ContentRect().right; ++x) {
            const POINT page = Review().ToPagePoint({x, y});
            if (m_view->Pages().HitTest(page) && m_view->Pages().PointToTime(page) >= second)
                return {x, y};
        }
        return {0, y};
    }
    // The view's pixels against the buffer's, the buffer read at the page's scroll origin.
    int PixelsLikeTheBuffer(const QImage& shot, int step = 9)
    {
        const QImage* buffer = m_view->PageBuffer().Buffer()->GetImage();
        const POINT origin = Review().GetReportKind() == ReportStripChart ? POINT{0, 0} : Review().ScrollOrigin();
        const QRect client = m_view->ClientArea();
        const int w = std::min(client.width(), ReviewCore::PageWidth - origin.x);
        const int h = std::min(client.height(), ReviewCore::PageHeight - origin.y);
        int same = 0;
        int all = 0;
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step) {
                ++all;
                same += shot.pixel(x, y) == buffer->pixel(x + origin.x, y + origin.y);
            }
        return all - same;
    }

    static std::string* s_week;
    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=1\r\nMinute=0\r\n"};
    ParentWindow m_parent;
    CDlgReview* m_view = nullptr; // the parent's child
};

std::string* DlgReviewTest::s_week = nullptr;

class DlgReviewKindTest : public DlgReviewTest, public testing::WithParamInterface<KindCase> {};

TEST_P(DlgReviewKindTest, ShowsTheKindAsTheBufferHoldsIt)
{
    const KindCase& c = GetParam();
    Open(c.file, c.kind);
    ASSERT_NE(m_view->PageBuffer().Buffer(), nullptr);
    const QImage shot = SaveShot(*m_view, QString::fromLatin1(c.name));
    // What the window shows is the buffer, copied at the scroll origin.
    EXPECT_EQ(PixelsLikeTheBuffer(shot), 0);
    // And the buffer holds a page: far more than a blank.
    const QImage* buffer = m_view->PageBuffer().Buffer()->GetImage();
    int ink = 0;
    for (int y = 0; y < 700; y += 3)
        for (int x = 0; x < 760; x += 3)
            ink += buffer->pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 500);
}

INSTANTIATE_TEST_SUITE_P(Files, DlgReviewKindTest,
                         testing::Values(KindCase{File::Short, ReportStripChart, "review_view_short_strip_chart"},
                                         KindCase{File::Short, ReportOximetry, "review_view_short_oximetry"},
                                         KindCase{File::Short, ReportFullStudy, "review_view_short_full_study"},
                                         KindCase{File::Short, ReportSummary, "review_view_short_summary"},
                                         KindCase{File::Week, ReportStripChart, "review_view_week_strip_chart"},
                                         KindCase{File::Week, ReportOximetry, "review_view_week_oximetry"},
                                         KindCase{File::Week, ReportFullStudy, "review_view_week_full_study"},
                                         KindCase{File::Week, ReportSummary, "review_view_week_summary"}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(DlgReviewTest, ArrowsScrollTheStripChartInTimeAndOtherKeysDoNothing)
{
    Open(File::Week, ReportStripChart);
    const int step = GetTimeTickStep(3600) / 4;
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Review().HorzBar().pos, 2 * step);
    EXPECT_EQ(m_view->HorzScrollBar().GetScrollPos(), 2 * step);
    Key(Qt::Key_Left);
    EXPECT_EQ(Review().HorzBar().pos, step);
    // The strip chart fills the window: nothing to scroll upwards or downwards.
    Key(Qt::Key_Down);
    EXPECT_EQ(Review().VertBar().pos, 0);
    // Home, End and the page keys leave the strip chart where it is; the wheel too.
    for (const int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp})
        Key(key);
    Wheel(-120);
    EXPECT_EQ(Review().HorzBar().pos, step);
    EXPECT_EQ(Review().VertBar().pos, 0);
    EXPECT_TRUE(m_parent.messages.empty());
    // No key is consumed on the way: the arrows went on to the window around the view.
    EXPECT_NE(std::count(m_parent.keys.begin(), m_parent.keys.end(), Qt::Key_Right), 0);
    // What shows is the page moved by the keys.
    EXPECT_EQ(PixelsLikeTheBuffer(m_view->grab().toImage()), 0);
}

TEST_F(DlgReviewTest, PageKindsScrollByKeysAndWheelAndTheWindowShowsTheBufferThere)
{
    m_view->resize(600, 500);
    Open(File::Short, ReportOximetry);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(Review().VertBar().pos, 40);
    Key(Qt::Key_Up);
    EXPECT_EQ(Review().VertBar().pos, 20);
    Wheel(-240);
    EXPECT_EQ(Review().VertBar().pos, 260);
    EXPECT_EQ(m_view->VertScrollBar().GetScrollPos(), 260);
    Key(Qt::Key_Right);
    EXPECT_GT(Review().HorzBar().pos, 0);
    // The wheel stops at the page's last position.
    for (int i = 0; i < 20; ++i)
        Wheel(-120);
    EXPECT_EQ(Review().VertBar().pos, ScrollLimit(Review().VertBar()));
    EXPECT_EQ(m_view->VertScrollBar().GetScrollPos(), ScrollLimit(Review().VertBar()));
    const QImage shot = SaveShot(*m_view, QStringLiteral("review_view_oximetry_scrolled"));
    EXPECT_EQ(PixelsLikeTheBuffer(shot), 0);
    // Page Up and Page Down do nothing on the oximetry page.
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_TRUE(m_parent.messages.empty());
}

TEST_F(DlgReviewTest, TheScrollBarsMoveThePage)
{
    m_view->resize(600, 500);
    Open(File::Short, ReportSummary);
    m_view->VertScrollBar().Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Review().VertBar().pos, m_view->ClientArea().height());
    m_view->HorzScrollBar().Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(Review().HorzBar().pos, ScrollLimit(Review().HorzBar()));
    EXPECT_EQ(PixelsLikeTheBuffer(m_view->grab().toImage()), 0);
}

TEST_F(DlgReviewTest, PageKeysTurnTheFullStudyAndTellTheParent)
{
    Open(File::Week, ReportFullStudy);
    ASSERT_GT(m_view->Pages().FullStudy().GetPageCount(), 2);
    // On the first page Page Up does nothing and tells nobody.
    Key(Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_TRUE(m_parent.messages.empty());
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(m_view->Pages().GetCurrentPage(), 3);
    SaveShot(*m_view, QStringLiteral("review_view_week_full_study_page3"));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(m_view->Pages().GetCurrentPage(), 2);
    QApplication::processEvents();
    EXPECT_EQ(m_parent.messages, (std::vector<unsigned>{WM_REVIEW_NOTIFY, WM_REVIEW_NOTIFY, WM_REVIEW_NOTIFY}));
    EXPECT_TRUE(Review().HasPrevPage());
}

TEST_F(DlgReviewTest, EnterAndEscapeLeaveTheViewOpen)
{
    Open(File::Short, ReportStripChart);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        Key(key);
        QApplication::processEvents();
        EXPECT_TRUE(m_parent.isVisible()) << key;
        EXPECT_TRUE(m_view->isVisible()) << key;
        EXPECT_EQ(m_parent.result(), 0) << key;
    }
    EXPECT_EQ(Review().GetReportKind(), ReportStripChart);
}

TEST_F(DlgReviewTest, ADragSelectsOnTheStripChartAndTheBandShowsOverThePage)
{
    Open(File::Week, ReportStripChart);
    const QPoint from = ClientAtSecond(600);
    const QPoint to = ClientAtSecond(1500);
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &move);
    }
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);
    EXPECT_EQ(Review().GetSelectMode(), 1);
    EXPECT_NEAR(Review().GetSelectionBegin(), 600, 5);
    EXPECT_NEAR(Review().GetSelectionEnd(), 1500, 5);

    const QImage shot = SaveShot(*m_view, QStringLiteral("review_view_strip_chart_selection"));
    const QImage* buffer = m_view->PageBuffer().Buffer()->GetImage();
    // The band (the trend graphs' dashed frame) marks the columns at and between its edges
    // and none beyond them.
    const QRect client = m_view->ClientArea();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < client.height(); ++y)
        for (int x = 0; x < client.width(); ++x) {
            const bool changed = shot.pixel(x, y) != buffer->pixel(x, y);
            (x >= from.x() - 3 && x <= to.x() + 3 ? inside : outside) += changed;
        }
    EXPECT_GT(inside, 2 * (to.x() - from.x()));
    EXPECT_EQ(outside, 0);

    // A double click ends it, and the window shows the bare page again.
    QTest::mouseDClick(m_view, Qt::LeftButton, {}, to);
    EXPECT_EQ(Review().GetSelectMode(), 0);
    EXPECT_EQ(PixelsLikeTheBuffer(m_view->grab().toImage(), 5), 0);
}

TEST_F(DlgReviewTest, TheRightButtonOnASelectionOffersExcludeAndTheViewShowsTheRangeExcluded)
{
    Open(File::Week, ReportStripChart);
    const QPoint from = ClientAtSecond(1200);
    const QPoint to = ClientAtSecond(2100);
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, m_view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &move);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);

    std::vector<bool> enabled;
    QPoint shownAt;
    ScopedMenuResponder responder([&](QMenu& menu, const QPoint& screenPos) {
        for (const int id : {ID_SHOW_EXCLUDED, ID_EXCLUDE, ID_UNDO_CURRENT, ID_UNDO_ALL})
            enabled.push_back(FindMenuItem(menu, id) && FindMenuItem(menu, id)->isEnabled());
        shownAt = screenPos;
        return static_cast<int>(ID_EXCLUDE);
    });
    const QPoint inside = (from + to) / 2;
    QTest::mouseClick(m_view, Qt::RightButton, {}, inside);
    // Inside a selection: Exclude only, at the click on the screen.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(shownAt, m_view->mapToGlobal(inside));
    ASSERT_EQ(Review().GetRecording()->GetExcludedRanges().size(), 1u);
    EXPECT_EQ(Review().GetSelectionBegin(), Review().GetSelectionEnd());
    const QImage shot = SaveShot(*m_view, QStringLiteral("review_view_strip_chart_excluded"));
    EXPECT_EQ(PixelsLikeTheBuffer(shot), 0);
}

TEST_F(DlgReviewTest, TheMainWindowsCopyDestroysTheViewWhenLetGo)
{
    std::shared_ptr<CDlgReview> view = CreateReviewView(&m_parent, WM_REVIEW_NOTIFY);
    const QPointer<CDlgReview> watch(view.get());
    view.reset();
    ASSERT_FALSE(watch.isNull()); // events under way may still reach it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// The main window lends its one page buffer to each review view it makes: the next view draws
// into the same bitmap, and until it has drawn, it shows nothing of the page the last view left
// there, just as a view with a buffer of its own shows nothing before its first draw.
TEST_F(DlgReviewTest, ViewsDrawIntoTheBufferTheyAreLentAndShowNothingOfAnEarlierViewsPage)
{
    m_view->hide();
    const auto lent = std::make_shared<ReviewPageBuffer>();
    const std::wstring path = m_folder.Write("short.SpO2", ReviewTestRecording(1800));
    const auto place = [&](CDlgReview& view) {
        view.setGeometry(0, 0, 1000, 700);
        view.show();
        QApplication::processEvents();
    };
    std::shared_ptr<CDlgReview> first = CreateReviewView(&m_parent, WM_REVIEW_NOTIFY, lent);
    place(*first);
    ASSERT_TRUE(first->Review().LoadRecording(path));
    first->Review().SetReportKind(ReportOximetry);
    first->Review().RefreshReport();
    ASSERT_NE(lent->Buffer(), nullptr);
    const CCompatibleDC* bitmap = lent->Buffer();
    first->hide();
    first.reset();

    // The next view, its kind chosen but nothing drawn yet, against one with its own buffer.
    std::shared_ptr<CDlgReview> next = CreateReviewView(&m_parent, WM_REVIEW_NOTIFY, lent);
    place(*next);
    next->Review().SetReportKind(ReportStripChart);
    const QImage nothingYet = next->grab(next->ClientArea()).toImage();
    next->hide();
    std::shared_ptr<CDlgReview> own = CreateReviewView(&m_parent, WM_REVIEW_NOTIFY);
    place(*own);
    own->Review().SetReportKind(ReportStripChart);
    EXPECT_EQ(nothingYet, own->grab(own->ClientArea()).toImage());
    own->hide();

    next->show();
    ASSERT_TRUE(next->Review().LoadRecording(path));
    next->Review().RefreshReport();
    QApplication::processEvents();
    EXPECT_EQ(lent->Buffer(), bitmap);
    EXPECT_EQ(&next->PageBuffer(), lent.get());
    const QImage shown = next->grab(next->ClientArea()).toImage();
    const QImage* buffer = lent->Buffer()->GetImage();
    int differ = 0;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7)
            differ += shown.pixel(x, y) != buffer->pixel(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(DlgReviewTest, AClickShowsTheValuesOfItsSecondUntilThePageIsCopiedAgain)
{
    Open(File::Short, ReportStripChart);
    const QPoint at = ClientAtSecond(900);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, at);
    const QImage shot = SaveShot(*m_view, QStringLiteral("review_view_strip_chart_values"));
    EXPECT_GT(PixelsLikeTheBuffer(shot, 3), 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(PixelsLikeTheBuffer(m_view->grab().toImage(), 3), 0);
}

TEST_F(DlgReviewTest, ALargerWindowGrowsTheBufferAndLaysTheStripChartOutAgain)
{
    Open(File::Short, ReportStripChart);
    const SIZE before = m_view->PageBuffer().Size();
    const int screenWidth = m_view->screen()->geometry().width();
    EXPECT_GE(before.cx, screenWidth);
    EXPECT_GE(before.cy, ReviewCore::PageHeight);
    m_view->resize(std::max(screenWidth, before.cx) + 300, ReviewCore::PageHeight + 200);
    QApplication::processEvents();
    const QRect client = m_view->ClientArea();
    const SIZE after = m_view->PageBuffer().Size();
    EXPECT_GE(after.cx, client.width());
    EXPECT_GE(after.cy, client.height());
    EXPECT_GT(after.cx, before.cx);
    EXPECT_EQ(Review().ContentRect().right, client.width());
    EXPECT_EQ(PixelsLikeTheBuffer(m_view->grab().toImage(), 11), 0);
}

} // namespace
