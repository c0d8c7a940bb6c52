// Drevik's one dialog: the chart with its range lists, view buttons, kind toggle and day
// picker. The drawings themselves are ChartDrawing's; the dialog keeps their members in step
// with its controls and forwards its handlers to them.
#pragma once

#include "chart/ChartDrawing.h"
#include "chart/dialogs/QtChartControl.h"
#include "platform/dialogs/TemplateDialog.h"

#include <QDate>

#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QPushButton;

class CChartDlg : public TemplateDialog {
    Q_OBJECT

public:
    enum {
        IDD = 102,
        IDC_CHART = 1000,
        IDC_STEP_RANGE = 1001,
        IDC_KIND = 1002,
        IDC_FIVE_MINUTE = 1003,
        IDC_DAILY = 1006,
        IDC_DATE = 1007,
        IDC_SPO2_RANGE = 1009,
    };

    // The kind family comes from the run's options (GetChartOptions).
    explicit CChartDlg(QWidget* parent = nullptr);
    ~CChartDlg() override;

    void SetupChart() { m_drawing.SetupChart(); }
    void DrawStepChart() { m_drawing.DrawStepChart(); }
    void DrawFiveMinuteChart() { m_drawing.DrawFiveMinuteChart(); }
    // The one-day chart takes its day from the picker.
    void DrawSpo2Chart();
    static std::vector<std::string> FindStepFiles(const std::string& day) { return ::FindStepFiles(day); }
    bool ReadStepFile(const std::string& path, StepFileDay& day, int32_t& minute, int32_t& second,
                      std::vector<int32_t>& values);

    // Handlers of the controls.
    void OnSelchangeStepRange();
    void OnSelchangeSpo2Range();
    void OnKindToggle();
    void OnFiveMinuteView();
    void OnDailyView();
    void OnDateChanged();
    // Opens the About box modally.
    void OnAbout();

    const ChartDrawing& Drawing() const { return m_drawing; }
    QtChartControl& ChartControlItem() { return m_chart; }

    // "About" entry text (the system menu's string 101).
    static const wchar_t* const AboutEntryText;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowMessage(const std::wstring& text);
    void SetCaption(int id, const wchar_t* key);
    QDate PickerDate() const;

    QComboBox* m_stepRange = nullptr;
    QComboBox* m_spo2Range = nullptr;
    QPushButton* m_kindButton = nullptr;
    QDateEdit* m_datePicker = nullptr;
    QWidget* m_chartPlace = nullptr;
    QtChartControl m_chart;
    ChartDrawing m_drawing;
};

// The About box, dialog 100.
class CChartAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CChartAboutDlg(QWidget* parent = nullptr);
};
