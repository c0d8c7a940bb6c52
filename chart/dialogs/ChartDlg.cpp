#include "chart/dialogs/ChartDlg.h"

#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "platform/dialogs/AboutMenu.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/WindowPlace.h"

#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <chrono>

namespace {

std::chrono::year_month_day ToDay(const QDate& date)
{
    return std::chrono::year_month_day(std::chrono::year(date.year()),
                                       std::chrono::month(static_cast<unsigned>(date.month())),
                                       std::chrono::day(static_cast<unsigned>(date.day())));
}

QDate ToDate(const std::chrono::year_month_day& day)
{
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())));
}

QString Text(const wchar_t* key)
{
    return QString::fromStdWString(LoadChartText(key));
}

} // namespace

const wchar_t* const CChartDlg::AboutEntryText = L"关于 Drevik(&A)...";

CChartDlg::CChartDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CChartDlg"), parent)
    , m_chart(GetDlgItem(IDC_CHART) ? GetDlgItem(IDC_CHART) : this)
    , m_drawing(m_chart, [this](const std::wstring& text) { ShowMessage(text); })
{
    // A maximise box: the dialog may take any size, and the resize rule places the chart.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // In the units of its font the dialog is taller than a 1024 by 768 screen: where the screen
    // is too small, the window is fitted to it, frame and all, and the resize rule gives the
    // chart what is left, keeping its margin below.
    KeepWindowOnTheScreen(*this);

    m_chartPlace = GetDlgItem(IDC_CHART);
    if (m_chartPlace) {
        auto* layout = new QVBoxLayout(m_chartPlace);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_chart.View());
    }
    m_stepRange = GetDlgItem<QComboBox>(IDC_STEP_RANGE);
    m_spo2Range = GetDlgItem<QComboBox>(IDC_SPO2_RANGE);
    m_kindButton = GetDlgItem<QPushButton>(IDC_KIND);
    m_datePicker = GetDlgItem<QDateEdit>(IDC_DATE);
    if (m_datePicker) {
        m_datePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The picked day is the day the dialog is made.
        m_datePicker->setDate(ToDate(m_drawing.m_pickedDay));
        connect(m_datePicker, &QDateEdit::dateChanged, this, [this] { OnDateChanged(); });
    }
    if (m_stepRange) {
        connect(m_stepRange, &QComboBox::activated, this, [this] { OnSelchangeStepRange(); });
    }
    if (m_spo2Range) {
        connect(m_spo2Range, &QComboBox::activated, this, [this] { OnSelchangeSpo2Range(); });
    }
    if (m_kindButton) {
        connect(m_kindButton, &QPushButton::clicked, this, [this] { OnKindToggle(); });
    }
    if (auto* button = GetDlgItem<QPushButton>(IDC_FIVE_MINUTE)) {
        connect(button, &QPushButton::clicked, this, [this] { OnFiveMinuteView(); });
    }
    if (auto* button = GetDlgItem<QPushButton>(IDC_DAILY)) {
        connect(button, &QPushButton::clicked, this, [this] { OnDailyView(); });
    }
}

CChartDlg::~CChartDlg() = default;

void CChartDlg::ShowMessage(const std::wstring& text)
{
    // A box over a window not yet shown (the first chart is drawn before it is) would be
    // placed by where that window will come, not where it is: centred on the screen instead.
    MsgBoxW(text, L"Drevik", {LoadChartText(L"btn_ok")}, isVisible() ? this : nullptr, MsgBoxIcon::None);
}

void CChartDlg::SetCaption(int id, const wchar_t* key)
{
    if (auto* button = GetDlgItem<QPushButton>(id)) {
        button->setText(Text(key));
    }
}

QDate CChartDlg::PickerDate() const
{
    return m_datePicker ? m_datePicker->date() : ToDate(m_drawing.m_pickedDay);
}

bool CChartDlg::OnInitDialog()
{
    AddAboutMenuEntry(this, QString::fromWCharArray(AboutEntryText), [this] { OnAbout(); });

    SetCaption(IDC_DAILY, L"btn_day");
    SetCaption(IDC_FIVE_MINUTE, L"btn_min");
    if (m_stepRange) {
        m_stepRange->clear();
        m_stepRange->addItems({Text(L"cmbw"), Text(L"cmbm"), Text(L"cmby")});
    }
    if (m_spo2Range) {
        m_spo2Range->clear();
        m_spo2Range->addItems({Text(L"cmdd"), Text(L"cmbw"), Text(L"cmbm"), Text(L"cmby")});
    }

    if (!GetChartOptions().spo2) {
        if (m_spo2Range) {
            m_spo2Range->hide();
        }
        if (m_stepRange) {
            m_stepRange->setCurrentIndex(0);
        }
        m_drawing.m_nRange = 0;
        m_drawing.m_nKind = ChartDrawing::Steps;
        SetCaption(IDC_KIND, L"calorie");
        m_drawing.m_nView = ChartDrawing::DailyView;
        SetupChart();
        DrawStepChart();
    } else {
        for (int id : {IDC_DAILY, IDC_FIVE_MINUTE, IDC_STEP_RANGE}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->hide();
            }
        }
        if (m_datePicker && m_spo2Range) {
            // Beside the SpO2 range list: 5 pixels after its right edge, at its top, its size.
            const QRect list = m_spo2Range->geometry();
            m_datePicker->setGeometry(list.right() + 1 + 5, list.top(), list.width(), list.height());
            m_datePicker->show();
        }
        if (m_spo2Range) {
            m_spo2Range->setCurrentIndex(0);
        }
        m_drawing.m_nRange = 0;
        m_drawing.m_nKind = ChartDrawing::Spo2;
        SetCaption(IDC_KIND, L"pulse");
        SetupChart();
        DrawSpo2Chart();
    }
    return true;
}

void CChartDlg::DrawSpo2Chart()
{
    if (m_drawing.m_nRange == 0) {
        m_drawing.m_pickedDay = ToDay(PickerDate());
    }
    m_drawing.DrawSpo2Chart();
}

bool CChartDlg::ReadStepFile(const std::string& path, StepFileDay& day, int32_t& minute, int32_t& second,
                             std::vector<int32_t>& values)
{
    return ::ReadStepFile(path, day, minute, second, values, [this](const std::wstring& text) { ShowMessage(text); });
}

void CChartDlg::OnSelchangeStepRange()
{
    m_drawing.m_nRange = m_stepRange ? m_stepRange->currentIndex() : 0;
    DrawStepChart();
}

void CChartDlg::OnSelchangeSpo2Range()
{
    m_drawing.m_nRange = m_spo2Range ? m_spo2Range->currentIndex() : 0;
    if (m_datePicker) {
        m_datePicker->setVisible(m_drawing.m_nRange == 0);
    }
    DrawSpo2Chart();
}

void CChartDlg::OnKindToggle()
{
    struct Toggle {
        int from;
        int to;
        const wchar_t* caption; // names the kind the next press shows
    };
    static const Toggle toggles[] = {
        {ChartDrawing::Steps, ChartDrawing::Calories, L"step"},
        {ChartDrawing::Calories, ChartDrawing::Steps, L"calorie"},
        {ChartDrawing::Spo2, ChartDrawing::Pulse, L"spo2"},
        {ChartDrawing::Pulse, ChartDrawing::Spo2, L"pulse"},
    };
    for (const Toggle& toggle : toggles) {
        if (m_drawing.m_nKind == toggle.from) {
            m_drawing.m_nKind = toggle.to;
            SetCaption(IDC_KIND, toggle.caption);
            break;
        }
    }
    if (GetChartOptions().spo2) {
        DrawSpo2Chart();
    } else if (m_drawing.m_nView == ChartDrawing::DailyView) {
        DrawStepChart();
    } else {
        DrawFiveMinuteChart();
    }
}

void CChartDlg::OnFiveMinuteView()
{
    m_drawing.m_nView = ChartDrawing::FiveMinuteView;
    if (m_datePicker) {
        m_datePicker->show();
    }
    if (m_stepRange) {
        m_stepRange->hide();
    }
    DrawFiveMinuteChart();
}

void CChartDlg::OnDailyView()
{
    m_drawing.m_nView = ChartDrawing::DailyView;
    if (m_datePicker) {
        m_datePicker->hide();
    }
    if (m_stepRange) {
        m_stepRange->show();
    }
    DrawStepChart();
}

void CChartDlg::OnDateChanged()
{
    // One redraw per change of the day, whether picked in the calendar or typed.
    const std::chrono::year_month_day day = ToDay(PickerDate());
    if (day == m_drawing.m_pickedDay) {
        return;
    }
    m_drawing.m_pickedDay = day;
    if (GetChartOptions().spo2) {
        DrawSpo2Chart();
    } else {
        DrawFiveMinuteChart();
    }
}

void CChartDlg::OnAbout()
{
    CChartAboutDlg about(this);
    about.DoModal();
}

void CChartDlg::resizeEvent(QResizeEvent* event)
{
    TemplateDialog::resizeEvent(event);
    // The first size is the template's, where the chart keeps its template place; later
    // sizes give it the client area below the controls.
    if (m_chartPlace && event->oldSize().isValid()) {
        m_chartPlace->setGeometry(5, 80, width() - 10, height() - 110);
    }
}

void CChartDlg::keyPressEvent(QKeyEvent* event)
{
    // OK is hidden, so Qt's default-button handling would ignore Enter; here it still closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    TemplateDialog::keyPressEvent(event);
}

CChartAboutDlg::CChartAboutDlg(QWidget* parent) : TemplateDialog(QStringLiteral("CChartAboutDlg"), parent) {}
