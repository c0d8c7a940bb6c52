// The chart dialog over Qt Charts: start-up from the command line, the handlers, the resize
// rule, and a shot of every chart kind checked through the Qt Charts objects.
#include "chart/dialogs/ChartApp.h"
#include "chart/dialogs/ChartDlg.h"

#include "common/language/dialogs/QtLanguage.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/chart/ChartFixture.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAbstractButton>
#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>

#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Qt's table of hooks for tools that trace objects.
extern quintptr qtHookData[];

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

QString Q(const wchar_t* text)
{
    return QString::fromWCharArray(text);
}

// Records every message box instead of showing it; a shot of the first one.
struct MessageRecorder {
    std::vector<std::wstring> texts;
    std::vector<std::wstring> captions;
    std::vector<QWidget*> owners;
    std::function<void(QMessageBox&)> onBox;
    ScopedMsgBoxResponder responder{[this](const MsgBoxRequest& request, QMessageBox& box) {
        texts.push_back(request.text);
        captions.push_back(request.caption);
        owners.push_back(request.owner);
        if (onBox) {
            onBox(box);
        }
        return 1;
    }};
};

// What the screen shows of a widget: the first picture whole, then only the parts that each
// later paint covers, as the window system keeps a window's pixels between paints.
class ScreenCopy : public QObject {
public:
    explicit ScreenCopy(QWidget* widget)
        : m_widget(widget)
    {
        Settle();
        m_image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        widget->installEventFilter(this);
    }

    // Brings the copy up to date; returns what was repainted since the last call.
    QRegion Update()
    {
        Settle();
        const QRegion dirty = m_dirty;
        m_dirty = QRegion();
        if (!dirty.isEmpty()) {
            m_rendering = true;
            m_widget->render(&m_image, dirty.boundingRect().topLeft(), dirty);
            m_rendering = false;
        }
        return dirty;
    }

    const QImage& Image() const { return m_image; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_rendering) {
            m_dirty += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QWidget* m_widget;
    QImage m_image;
    QRegion m_dirty;
    bool m_rendering = false;
};

class ChartDlgTest : public ChartFolder {
protected:
    void SetUp() override
    {
        ChartFolder::SetUp();
        TestApp();
        std::filesystem::remove(m_folder / "english.ini");
        CopyShippedLanguages();
    }

    // A year of daily totals ending today, a day of five-minute values today, and spot
    // checks: six today and one every third day over the last year.
    void AddYearOfData()
    {
        const year_month_day today = ChartDrawing::Today();
        std::vector<Row> stepDays;
        for (int i = 365; i >= 0; --i) {
            const year_month_day date{sys_days(today) - days(i)};
            const int steps = 4000 + (i * 7919) % 9000 + (i % 7 == 0 ? 6000 : 0);
            stepDays.push_back({Paths::ToWide(ChartDrawing::DayText(date)), steps / 50, steps});
        }
        AddStepDays(stepDays);
        StepFileBuilder day = StepFileBuilder::Day(0);
        for (int i = 1; i <= 288; ++i) {
            const double hour = i / 12.0;
            const bool awake = hour > 7 && hour < 22.5;
            const int steps = awake ? static_cast<int>(250 + 220 * std::sin(i * 0.37) + (i % 23 == 0 ? 900 : 0)) : 0;
            day.values.push_back(StepFileBuilder::Value(static_cast<uint16_t>(steps), static_cast<uint16_t>(steps / 30)));
        }
        day.count = 288;
        WriteStepFile(ChartDrawing::DayDigits(today) + "000000_" + ChartDrawing::DayDigits(today) + "235900.step", day);
        const std::string todayText = ChartDrawing::DayText(today);
        std::vector<Row> readings;
        for (const auto& [time, spo2, pulse] : {std::tuple{"08:15:00", 97, 70}, std::tuple{"08:50:00", 98, 75},
                                                std::tuple{"10:05:00", 96, 88}, std::tuple{"13:40:00", 95, 82},
                                                std::tuple{"18:20:00", 93, 91}, std::tuple{"21:00:00", 97, 64}}) {
            readings.push_back({Paths::ToWide(todayText + " " + time), spo2, pulse});
        }
        for (int i = 365; i >= 1; i -= 3) {
            const year_month_day date{sys_days(today) - days(i)};
            readings.push_back({Paths::ToWide(ChartDrawing::DayText(date) + " 09:30:00"), 90 + i % 9, 60 + i % 25});
        }
        AddReadings(readings);
    }

    std::unique_ptr<CChartDlg> OpenDialog(bool spo2Kinds, int language)
    {
        GetChartOptions().spo2 = spo2Kinds;
        SetChartLanguage(language);
        auto dialog = std::make_unique<CChartDlg>();
        dialog->InitDialog();
        return dialog;
    }

    static void Choose(QComboBox* list, int entry, const std::function<void()>& handler)
    {
        list->setCurrentIndex(entry);
        handler();
    }

    static QImage Shot(CChartDlg& dialog, const QString& name)
    {
        dialog.show();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return SaveShot(dialog, name);
    }

    MessageRecorder messages;
};

// What a chart kind must show.
struct KindCase {
    const char* name;
    bool spo2Kinds;
    int language;
    int kind; // 1 steps, 2 calories, 3 SpO2, 4 pulse
    int range;
    bool fiveMinutes;
    const wchar_t* title;
    const wchar_t* valueTitle;
    double minimum;
    double maximum;
    int rows;
    const wchar_t* firstLabel; // of row 1
    int labels;                // labels shown on the category axis
    int dataPointSetting;      // 1: values at the points, 0: none
    bool valuesShown;          // where they fit side by side
};

// Test names print the case name, not the bytes.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChartKinds : public ChartDlgTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ChartKinds, ShowTheirDataTitlesAndScales)
{
    const KindCase& c = GetParam();
    AddYearOfData();
    auto dialog = OpenDialog(c.spo2Kinds, c.language);
    if (c.spo2Kinds) {
        Choose(dialog->GetDlgItem<QComboBox>(CChartDlg::IDC_SPO2_RANGE), c.range, [&] { dialog->OnSelchangeSpo2Range(); });
    } else if (c.fiveMinutes) {
        dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_FIVE_MINUTE)->click();
    } else {
        Choose(dialog->GetDlgItem<QComboBox>(CChartDlg::IDC_STEP_RANGE), c.range, [&] { dialog->OnSelchangeStepRange(); });
    }
    if (c.kind == 2 || c.kind == 4) {
        dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_KIND)->click();
    }
    const QImage image = Shot(*dialog, QStringLiteral("Drevik-%1").arg(QString::fromLatin1(c.name)));
    EXPECT_TRUE(messages.texts.empty());

    QtChartControl& control = dialog->ChartControlItem();
    const year_month_day today = ChartDrawing::Today();
    const QString day = QString::fromStdString(ChartDrawing::DayText(today));
    EXPECT_EQ(control.Chart()->title(), Q(c.title).replace(QStringLiteral("%s"), day));
    EXPECT_FALSE(control.Chart()->legend()->isVisible());
    EXPECT_EQ(control.CategoryAxisItem()->titleText(), QString::fromStdWString(LoadChartText(L"time")));
    EXPECT_EQ(control.ValueAxisItem()->titleText(), Q(c.valueTitle));
    EXPECT_EQ(control.ValueAxisItem()->min(), c.minimum);
    EXPECT_EQ(control.ValueAxisItem()->max(), c.maximum);
    EXPECT_EQ(control.ValueAxisItem()->tickCount(), 6);
    QLineSeries* series = control.Series(1);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->count(), c.rows);
    EXPECT_EQ(series->pen().color(), QColor(44, 129, 0));
    EXPECT_EQ(control.DataPointSetting(1), c.dataPointSetting);
    EXPECT_EQ(control.PointValuesShown(1), c.valuesShown);
    const QStringList labels = control.CategoryAxisItem()->categoriesLabels();
    EXPECT_EQ(labels.size(), c.labels);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), Q(c.firstLabel).replace(QStringLiteral("%s"), day));
    for (const QPointF& point : series->points()) {
        EXPECT_GE(point.y(), c.minimum);
        EXPECT_LE(point.y(), c.maximum);
    }
    // The plot is drawn: the series' colour is in the picture.
    bool coloured = false;
    for (int y = 0; y < image.height() && !coloured; ++y) {
        for (int x = 0; x < image.width() && !coloured; ++x) {
            coloured = QColor(image.pixel(x, y)) == QColor(44, 129, 0);
        }
    }
    EXPECT_TRUE(coloured);
}

// Today is 2021-06-03: the week starts 2021-05-27, the month 2021-05-04, the year 2020-06-03.
// The step maxima are below 20,000 in every range, the calories between 200 and 400.
// Spot checks fall on today and every third day before it from the second.
INSTANTIATE_TEST_SUITE_P(
    Shots, ChartKinds,
    ::testing::Values(
        KindCase{"StepsWeek", false, 0, 1, 0, false, L"Last week", L"Steps", 0, 20000, 8, L"2021-05-27", 8, 1, true},
        KindCase{"StepsMonth", false, 0, 1, 1, false, L"Last month", L"Steps", 0, 20000, 31, L"2021-05-04", 31, 1, false},
        KindCase{"StepsYearRussian", false, 7, 1, 2, false, L"Последний год", L"Шаги", 0, 20000, 366, L"2020-06-03", 31, 1, false},
        KindCase{"CaloriesWeekChinese", false, 1, 2, 0, false, L"最近一周", L"卡路里", 0, 400, 8, L"2021-05-27", 8, 1, true},
        KindCase{"CaloriesMonth", false, 0, 2, 1, false, L"Last month", L"Calories", 0, 400, 31, L"2021-05-04", 31, 1, false},
        KindCase{"CaloriesYear", false, 0, 2, 2, false, L"Last year", L"Calories", 0, 400, 366, L"2020-06-03", 31, 1, false},
        KindCase{"StepsFiveMinutes", false, 0, 1, 0, true, L"Five-minute chart of %s", L"Steps", 0, 2000, 288, L"0:5",
                 29, 0, false},
        KindCase{"CaloriesFiveMinutesChinese", false, 1, 2, 0, true, L"%s 五分钟图表", L"卡路里", 0, 100, 288, L"0:5",
                 29, 0, false},
        KindCase{"Spo2Day", true, 0, 3, 0, false, L"Day chart of %s", L"SpO2 (%)", 50, 100, 5, L"08:00", 5, 1, true},
        KindCase{"Spo2WeekRussian", true, 7, 3, 1, false, L"Последняя неделя", L"SpO2 (%)", 50, 100, 3, L"2021-05-29",
                 3, 1, true},
        KindCase{"Spo2Month", true, 0, 3, 2, false, L"Last month", L"SpO2 (%)", 50, 100, 11, L"2021-05-05", 11, 1, true},
        KindCase{"Spo2Year", true, 0, 3, 3, false, L"Last year", L"SpO2 (%)", 50, 100, 123, L"2020-06-03", 31, 1, false},
        KindCase{"PulseDayChinese", true, 1, 4, 0, false, L"%s 日图表", L"脉率 (次/分)", 0, 255, 5, L"08时", 5, 1, true},
        KindCase{"PulseWeek", true, 0, 4, 1, false, L"Last week", L"Pulse rate (bpm)", 0, 255, 3, L"2021-05-29", 3, 1, true},
        KindCase{"PulseMonthRussian", true, 7, 4, 2, false, L"Последний месяц", L"Пульс (уд/мин)", 0, 255, 11,
                 L"2021-05-05", 11, 1, true},
        KindCase{"PulseYear", true, 0, 4, 3, false, L"Last year", L"Pulse rate (bpm)", 0, 255, 123, L"2020-06-03", 31, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartDlgTest, NoDataBoxAndAboutBox)
{
    messages.onBox = [](QMessageBox& box) { SaveShot(box, QStringLiteral("Drevik-NoDataRussian")); };
    auto dialog = OpenDialog(false, 7); // no step.db
    EXPECT_EQ(messages.texts, std::vector<std::wstring>{L"Данные не найдены."});
    EXPECT_EQ(messages.captions, std::vector<std::wstring>{L"Drevik"});
    Shot(*dialog, QStringLiteral("Drevik-EmptyStepsRussian"));
    // The box of the first chart comes before the window: it is nobody's, centred on the
    // screen. Once the window shows, a box is the window's (a day without step files).
    dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_FIVE_MINUTE)->click();
    EXPECT_EQ(messages.owners, (std::vector<QWidget*>{nullptr, dialog.get()}));
    // The empty chart keeps its axes and titles.
    QtChartControl& control = dialog->ChartControlItem();
    EXPECT_EQ(control.Chart()->title(), QStringLiteral("Последняя неделя"));
    EXPECT_EQ(control.CategoryAxisItem()->titleText(), QStringLiteral("Время"));
    EXPECT_EQ(control.ValueAxisItem()->titleText(), QStringLiteral("Шаги"));
    EXPECT_EQ(control.Series(1)->count(), 0);

    CChartAboutDlg about;
    about.InitDialog();
    about.show();
    SaveShot(about, QStringLiteral("Drevik-About"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Drevik"));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Drevik 1.0 版")));
    EXPECT_EQ(about.GetDlgItem<QPushButton>(IDOK)->text(), QStringLiteral("确定"));
}

// A box's button speaks the language of the run, in every language Drevik ships.
TEST_F(ChartDlgTest, TheBoxButtonIsInTheRunsLanguage)
{
    const std::pair<int, const wchar_t*> cases[] = {{0, L"OK"}, {1, L"确定"}, {2, L"OK"},      {3, L"OK"},
                                                    {4, L"OK"}, {5, L"OK"},  {6, L"Aceptar"}, {7, L"ОК"}};
    for (const auto& [language, ok] : cases) {
        SCOPED_TRACE(Paths::FromWide(ChartLanguageFor(language).file).string());
        std::vector<std::wstring> shown;
        messages.onBox = [&](QMessageBox& box) {
            for (QAbstractButton* button : MsgBoxButtons(box)) {
                shown.push_back(button->text().toStdWString());
            }
        };
        OpenDialog(false, language); // no step.db: the no-data box
        EXPECT_EQ(shown, std::vector<std::wstring>{ok});
    }
}

TEST_F(ChartDlgTest, AboutEntryOpensTheAboutBox)
{
    AddYearOfData();
    auto dialog = OpenDialog(false, 0);
    QAction* entry = dialog->findChild<QAction*>(QStringLiteral("AboutMenuEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("关于 Drevik(&A)..."));
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CChartAboutDlg*>(QApplication::activeModalWidget())) {
            shown = about->windowTitle();
            about->EndDialog(IDOK);
        }
    });
    entry->trigger();
    EXPECT_EQ(shown, QStringLiteral("关于 Drevik"));
}

struct StartCase {
    const char* name;
    std::vector<std::wstring> parameters;
    bool spo2Kinds;
    const wchar_t* title; // "%s" is today
    QLocale::Language locale; // of Qt's own texts and the date picker
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartUp : public ChartDlgTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, CommandLineChoosesChartsAndTexts)
{
    const StartCase& c = GetParam();
    AddYearOfData();
    CChartApp app(c.parameters);
    QString title;
    bool pickerShown = false;
    bool stepListShown = false;
    QLocale::Language pickerLocale = QLocale::AnyLanguage;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CChartDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog, app.m_pMainWnd);
        title = dialog->ChartControlItem().Chart()->title();
        pickerShown = dialog->GetDlgItem(CChartDlg::IDC_DATE)->isVisible();
        stepListShown = dialog->GetDlgItem(CChartDlg::IDC_STEP_RANGE)->isVisible();
        pickerLocale = dialog->GetDlgItem(CChartDlg::IDC_DATE)->locale().language();
        dialog->EndDialog(IDCANCEL);
    });
    EXPECT_FALSE(app.InitInstance());
    if (c.title) {
        EXPECT_EQ(title, Q(c.title).replace(QStringLiteral("%s"), QStringLiteral("2021-06-03")));
    }
    EXPECT_EQ(pickerShown, c.spo2Kinds);
    EXPECT_EQ(stepListShown, !c.spo2Kinds);
    EXPECT_EQ(pickerLocale, c.locale);
    EXPECT_EQ(QLocale().language(), c.locale);
    UseQtLanguage(LocaleForLanguage(L""));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, StartUp,
    ::testing::Values(StartCase{"SpO2TodayEnglish", {L"0", L"0"}, true, L"Day chart of %s", QLocale::English},
                      StartCase{"StepsWeekFrench", {L"1", L"3"}, false, L"Dernière semaine", QLocale::French},
                      StartCase{"KindXIsSpO2Dutch", {L"x", L"2"}, true, L"Dagoverzicht van %s", QLocale::Dutch},
                      StartCase{"NoParametersStepsChinese", {}, false, L"最近一周", QLocale::Chinese},
                      StartCase{"ThreeParametersStepsChinese", {L"0", L"0", L"0"}, false, L"最近一周", QLocale::Chinese},
                      StartCase{"IndexNineChinese", {L"0", L"9"}, true, L"%s 日图表", QLocale::Chinese},
                      StartCase{"SpO2TodayRussian", {L"0", L"7"}, true, nullptr, QLocale::Russian}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartDlgTest, InitialControlsOfBothFamilies)
{
    AddYearOfData();
    auto steps = OpenDialog(false, 0);
    steps->show();
    EXPECT_EQ(steps->GetDlgItem<QPushButton>(CChartDlg::IDC_DAILY)->text(), QStringLiteral("Daily"));
    EXPECT_EQ(steps->GetDlgItem<QPushButton>(CChartDlg::IDC_FIVE_MINUTE)->text(), QStringLiteral("Five minutes"));
    EXPECT_EQ(steps->GetDlgItem<QPushButton>(CChartDlg::IDC_KIND)->text(), QStringLiteral("Calories"));
    auto* stepList = steps->GetDlgItem<QComboBox>(CChartDlg::IDC_STEP_RANGE);
    EXPECT_EQ(stepList->count(), 3);
    EXPECT_EQ(stepList->itemText(2), QStringLiteral("Year"));
    EXPECT_EQ(stepList->currentIndex(), 0);
    EXPECT_FALSE(steps->GetDlgItem(CChartDlg::IDC_SPO2_RANGE)->isVisible());
    EXPECT_FALSE(steps->GetDlgItem(CChartDlg::IDC_DATE)->isVisible());
    EXPECT_FALSE(steps->GetDlgItem(IDOK)->isVisible());

    auto spo2 = OpenDialog(true, 0);
    spo2->show();
    auto* spo2List = spo2->GetDlgItem<QComboBox>(CChartDlg::IDC_SPO2_RANGE);
    EXPECT_EQ(spo2List->count(), 4);
    EXPECT_EQ(spo2List->itemText(0), QStringLiteral("Day"));
    EXPECT_EQ(spo2->GetDlgItem<QPushButton>(CChartDlg::IDC_KIND)->text(), QStringLiteral("Pulse rate"));
    for (int id : {CChartDlg::IDC_DAILY, CChartDlg::IDC_FIVE_MINUTE, CChartDlg::IDC_STEP_RANGE}) {
        EXPECT_FALSE(spo2->GetDlgItem(id)->isVisible()) << id;
    }
    // The picker sits 5 pixels right of the SpO2 list, at its top, with its size.
    const QRect list = spo2List->geometry();
    const QRect picker = spo2->GetDlgItem(CChartDlg::IDC_DATE)->geometry();
    EXPECT_TRUE(spo2->GetDlgItem(CChartDlg::IDC_DATE)->isVisible());
    EXPECT_EQ(picker, QRect(list.right() + 6, list.top(), list.width(), list.height()));
    EXPECT_TRUE(spo2->GetDlgItem<QDateEdit>(CChartDlg::IDC_DATE)->calendarPopup());
    EXPECT_EQ(spo2->GetDlgItem<QDateEdit>(CChartDlg::IDC_DATE)->date(), QDate(2021, 6, 3));
}

TEST_F(ChartDlgTest, ToggleTwiceReturnsToTheFirstKind)
{
    AddYearOfData();
    for (bool spo2Kinds : {false, true}) {
        auto dialog = OpenDialog(spo2Kinds, 0);
        auto* toggle = dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_KIND);
        const QString caption = toggle->text();
        const QString title = dialog->ChartControlItem().ValueAxisItem()->titleText();
        toggle->click();
        EXPECT_NE(toggle->text(), caption);
        EXPECT_EQ(toggle->text(), spo2Kinds ? QStringLiteral("SpO2") : QStringLiteral("Steps"));
        EXPECT_EQ(dialog->ChartControlItem().ValueAxisItem()->titleText(), spo2Kinds ? "Pulse rate (bpm)" : "Calories");
        toggle->click();
        EXPECT_EQ(toggle->text(), caption);
        EXPECT_EQ(dialog->ChartControlItem().ValueAxisItem()->titleText(), title);
        EXPECT_EQ(dialog->Drawing().m_nKind, spo2Kinds ? ChartDrawing::Spo2 : ChartDrawing::Steps);
    }
}

// Every change of the day redraws once, in the calendar or typed; the same day does not.
TEST_F(ChartDlgTest, PickingADayRedrawsTheFiveMinuteChart)
{
    AddYearOfData();
    WriteStepFile("20210601000000_20210601120000.step", StepFileBuilder::Day(40));
    auto dialog = OpenDialog(false, 0);
    dialog->show();
    dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_FIVE_MINUTE)->click();
    auto* picker = dialog->GetDlgItem<QDateEdit>(CChartDlg::IDC_DATE);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(dialog->GetDlgItem(CChartDlg::IDC_STEP_RANGE)->isVisible());
    EXPECT_EQ(dialog->ChartControlItem().Series(1)->count(), 288);

    picker->setDate(QDate(2021, 6, 1));
    EXPECT_EQ(dialog->ChartControlItem().Series(1)->count(), 40);
    EXPECT_EQ(dialog->ChartControlItem().Chart()->title(), QStringLiteral("Five-minute chart of 2021-06-01"));
    picker->setDate(QDate(2021, 6, 2)); // no file: the box, the chart stays
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(dialog->ChartControlItem().Series(1)->count(), 40);
    picker->setDate(QDate(2021, 6, 2));
    EXPECT_EQ(messages.texts.size(), 1u);
    picker->setDate(QDate(2021, 5, 31));
    EXPECT_EQ(messages.texts.size(), 2u);
    picker->setDate(QDate(2021, 6, 3));
    EXPECT_EQ(dialog->ChartControlItem().Series(1)->count(), 288);
    EXPECT_EQ(messages.texts.size(), 2u);

    dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_DAILY)->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(dialog->GetDlgItem(CChartDlg::IDC_STEP_RANGE)->isVisible());
    EXPECT_EQ(dialog->ChartControlItem().Series(1)->count(), 8);
}

TEST_F(ChartDlgTest, Spo2RangesHideAndShowThePicker)
{
    AddYearOfData();
    auto dialog = OpenDialog(true, 0);
    dialog->show();
    auto* list = dialog->GetDlgItem<QComboBox>(CChartDlg::IDC_SPO2_RANGE);
    auto* picker = dialog->GetDlgItem<QDateEdit>(CChartDlg::IDC_DATE);
    Choose(list, 1, [&] { dialog->OnSelchangeSpo2Range(); });
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(dialog->ChartControlItem().Chart()->title(), QStringLiteral("Last week"));
    Choose(list, 0, [&] { dialog->OnSelchangeSpo2Range(); });
    EXPECT_TRUE(picker->isVisible());
    picker->setDate(QDate(2021, 6, 1)); // a reading at 09:30 that day
    EXPECT_EQ(dialog->ChartControlItem().Chart()->title(), QStringLiteral("Day chart of 2021-06-01"));
    EXPECT_EQ(dialog->ChartControlItem().CategoryAxisItem()->categoriesLabels(), QStringList{QStringLiteral("09:00")});
}

// Week, year, week again and both kinds: each drawing repaints the whole plot, so what the
// screen keeps is the new chart alone, without labels of the one before.
TEST_F(ChartDlgTest, EveryDrawingRepaintsTheWholePlot)
{
    AddYearOfData();
    auto dialog = OpenDialog(false, 0);
    dialog->show();
    QWidget* viewport = dialog->ChartControlItem().View()->viewport();
    ScreenCopy screen(viewport);
    auto* list = dialog->GetDlgItem<QComboBox>(CChartDlg::IDC_STEP_RANGE);
    auto* toggle = dialog->GetDlgItem<QPushButton>(CChartDlg::IDC_KIND);
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"Year", [&] { Choose(list, 2, [&] { dialog->OnSelchangeStepRange(); }); }},
        {"WeekAgain", [&] { Choose(list, 0, [&] { dialog->OnSelchangeStepRange(); }); }},
        {"Calories", [&] { toggle->click(); }},
        {"StepsAgain", [&] { toggle->click(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QRegion dirty = screen.Update();
        EXPECT_TRUE((QRegion(viewport->rect()) - dirty).isEmpty());
        const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(screen.Image(), fresh);
        if (const char* folder = std::getenv("SUITE_SHOTS")) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            screen.Image().save(QDir(QString::fromLocal8Bit(folder)).filePath(
                QStringLiteral("Drevik-Screen-%1.png").arg(QString::fromLatin1(step.name))));
        }
    }
}

// A week whose best day reaches the top of the scale: its value stands whole above the plot,
// below the title, and the values of the first and last days stay inside the chart.
TEST_F(ChartDlgTest, TheHighestValueShowsWhole)
{
    const year_month_day today = ChartDrawing::Today();
    std::vector<Row> week;
    for (int i = 7; i >= 0; --i) {
        const year_month_day date{sys_days(today) - days(i)};
        const int steps = i == 3 ? 20000 : i == 0 ? 19500 : 6000 + 900 * i;
        week.push_back({Paths::ToWide(ChartDrawing::DayText(date)), steps / 50, steps});
    }
    AddStepDays(week);
    auto dialog = OpenDialog(false, 0);
    const QImage image = Shot(*dialog, QStringLiteral("Drevik-StepsWeekAtTheTop"));
    QtChartControl& control = dialog->ChartControlItem();
    QChart* chart = control.Chart();
    QLineSeries* series = control.Series(1);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->count(), 8);
    EXPECT_EQ(control.ValueAxisItem()->max(), 20000);
    ASSERT_TRUE(control.PointValuesShown(1));
    EXPECT_TRUE(control.LabelRoomKept());
    EXPECT_FALSE(series->pointLabelsClipping());

    QRectF title;
    for (QGraphicsItem* item : chart->scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText() == chart->title()) {
            title = text->sceneBoundingRect();
        }
    }
    ASSERT_FALSE(title.isEmpty());
    const QFontMetricsF metrics(series->pointLabelsFont());
    const QRectF chartRect = chart->sceneBoundingRect();
    for (const QPointF& point : series->points()) {
        SCOPED_TRACE(point.x());
        const QPointF at = chart->mapToPosition(point, series) + chart->pos();
        const QString text = QString::number(point.y());
        // Labels stand a few pixels above their point, centred on it.
        const QRectF label(at.x() - metrics.horizontalAdvance(text) / 2, at.y() - 3 - metrics.ascent(),
                           metrics.horizontalAdvance(text), metrics.ascent());
        EXPECT_GE(label.top(), title.bottom() - 4); // the text item's own margin is empty
        EXPECT_TRUE(chartRect.contains(label));
    }
    EXPECT_FALSE(image.isNull());
}

TEST_F(ChartDlgTest, ResizePlacesTheChartBelowTheControls)
{
    AddYearOfData();
    auto dialog = OpenDialog(false, 0);
    dialog->show();
    // Shown and framed: from here on its size is the user's, also where it leaves the screen.
    QCoreApplication::processEvents();
    QWidget* place = dialog->GetDlgItem(CChartDlg::IDC_CHART);
    const DialogUnits& units = dialog->Units();
    EXPECT_EQ(place->geometry(), units.ToPixels(QRect(13, 49, 481, 331))); // the template's place at first
    dialog->resize(1000, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(place->geometry(), QRect(5, 80, 990, 610));
    EXPECT_EQ(dialog->ChartControlItem().View()->size(), QSize(990, 610));
    Shot(*dialog, QStringLiteral("Drevik-StepsWeekResized"));
}

// Follows the objects made on the test's thread while it lives, through the table of hooks Qt
// keeps for tools that trace objects: what was made and is still alive.
class ObjectCensus {
public:
    ObjectCensus()
    {
        // Slots of the table: its size at 1, Qt's version at 2, the hooks at 3 (made) and 4
        // (destroyed).
        m_usable = qtHookData[1] > 4 && qtHookData[2] == QT_VERSION && !qtHookData[3] && !qtHookData[4];
        if (m_usable) {
            s_thread = std::this_thread::get_id();
            s_live = &m_live;
            qtHookData[3] = reinterpret_cast<quintptr>(&Made);
            qtHookData[4] = reinterpret_cast<quintptr>(&Destroyed);
        }
    }
    ~ObjectCensus() { Stop(); }
    ObjectCensus(const ObjectCensus&) = delete;
    ObjectCensus& operator=(const ObjectCensus&) = delete;

    bool Usable() const { return m_usable; }

    // Ends the count of what is made; what is destroyed is still followed.
    void StopMaking()
    {
        std::lock_guard lock(s_mutex);
        qtHookData[3] = 0;
    }

    void Stop()
    {
        if (m_usable) {
            std::lock_guard lock(s_mutex);
            qtHookData[3] = 0;
            qtHookData[4] = 0;
            s_live = nullptr;
        }
    }

    template <class T>
    std::vector<T*> Live() const
    {
        std::lock_guard lock(s_mutex);
        std::vector<T*> found;
        for (QObject* object : m_live) {
            if (auto* t = qobject_cast<T*>(object)) {
                found.push_back(t);
            }
        }
        return found;
    }

    bool IsLive(QObject* object) const
    {
        std::lock_guard lock(s_mutex);
        return m_live.count(object) != 0;
    }

private:
    static void Made(QObject* object)
    {
        if (std::this_thread::get_id() != s_thread) {
            return;
        }
        std::lock_guard lock(s_mutex);
        if (s_live) {
            s_live->insert(object);
        }
    }
    static void Destroyed(QObject* object)
    {
        std::lock_guard lock(s_mutex);
        if (s_live) {
            s_live->erase(object);
        }
    }

    static inline std::mutex s_mutex;
    static inline std::set<QObject*>* s_live = nullptr;
    static inline std::thread::id s_thread;
    std::set<QObject*> m_live;
    bool m_usable = false;
};

// The chart view comes with a chart of its own, which the control's chart replaces: no chart
// but the control's stays alive while it is shown, and none at all once its window is gone
// (Drevik's dialog, as at its exit).
TEST_F(ChartDlgTest, TheControlKeepsOnlyItsOwnChart)
{
    ObjectCensus census;
    if (!census.Usable()) {
        GTEST_SKIP() << "Qt's object hooks are not there or in use";
    }
    auto window = std::make_unique<QWidget>();
    std::vector<QChart*> charts;
    {
        QtChartControl control(window.get());
        census.StopMaking();
        charts = census.Live<QChart>();
        EXPECT_EQ(charts, std::vector<QChart*>{control.Chart()});
        window.reset();
    }
    for (QChart* chart : charts) {
        EXPECT_FALSE(census.IsLive(chart));
    }
}

// Two charts whose labelled rows carry the same labels but whose row counts differ: the
// second's labels and points stand where its own rows are, not where the first's were.
TEST_F(ChartDlgTest, LabelsMoveWithTheRowCountEvenWhenTheyAreTheSame)
{
    auto window = std::make_unique<QWidget>();
    QtChartControl control(window.get());
    const auto draw = [&](int rows) {
        control.SetColumnCount(1);
        control.SetRowCount(rows);
        control.SetCategoryScaleAuto(false);
        control.SetDivisionsPerLabel(12);
        for (int row = 1; row <= rows; ++row) {
            control.SetRow(row);
            control.SetRowLabel(std::to_wstring(row));
            control.SetData(row, 1, row, false);
        }
        control.Refresh();
    };
    for (const int rows : {350, 355}) {
        SCOPED_TRACE(rows);
        draw(rows);
        QCategoryAxis* axis = control.CategoryAxisItem();
        const QStringList labels = axis->categoriesLabels();
        ASSERT_EQ(labels.size(), 30); // rows 1, 13, ... 349 in both
        const QList<QPointF> points = control.Series(1)->points();
        ASSERT_EQ(points.size(), rows);
        for (const QString& label : labels) {
            const int row = label.toInt();
            // A label stands at its row's point, in the middle of the row's slot.
            EXPECT_DOUBLE_EQ(axis->endValue(label), points[row - 1].x());
            EXPECT_DOUBLE_EQ((points[row - 1].x() - axis->min()) / (axis->max() - axis->min()),
                             (row - 0.5) / rows);
        }
    }
}

TEST_F(ChartDlgTest, EnterAndEscapeClose)
{
    AddYearOfData();
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, IDOK}, std::pair{Qt::Key_Escape, IDCANCEL}}) {
        auto dialog = OpenDialog(false, 0);
        dialog->show();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &press);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), result);
    }
}

} // namespace
