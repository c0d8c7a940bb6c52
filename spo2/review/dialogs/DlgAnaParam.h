// Analysis Parameters: the five event-detection parameters of a reviewed recording. The
// opener fills the dialog through the setters, runs it, and after IDOK reads the values
// back through the getters; the dialog itself stores nothing.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/review/AnaParam.h"

class SpO2Data;

class CDlgAnaParam : public TemplateDialog {
public:
    static constexpr int IDC_GROUP_SPO2 = 1051;
    static constexpr int IDC_STATIC_PERCENT_DROP = 1082;
    static constexpr int IDC_EDIT_PERCENT_DROP = 1053;
    static constexpr int IDC_STATIC_SPO2_DURATION = 1083;
    static constexpr int IDC_EDIT_SPO2_DURATION = 1050;
    static constexpr int IDC_STATIC_CRITERIA_LEVEL = 1084;
    static constexpr int IDC_EDIT_CRITERIA_LEVEL = 1052;
    static constexpr int IDC_GROUP_PR = 1054;
    static constexpr int IDC_STATIC_RATE_CHANGE = 1085;
    static constexpr int IDC_EDIT_RATE_CHANGE = 1055;
    static constexpr int IDC_STATIC_PULSE_DURATION = 1086;
    static constexpr int IDC_EDIT_PULSE_DURATION = 1056;

    // The values start at their defaults: 88, 4, 8, 10, 6.
    explicit CDlgAnaParam(QWidget* parent = nullptr);

    void SetCriteriaLevel(int value) { m_values.criteriaLevel = value; }
    void SetPercentDrop(int value) { m_values.percentDrop = value; }
    void SetPulseDuration(int value) { m_values.pulseDuration = value; }
    void SetSpO2Duration(int value) { m_values.spo2Duration = value; }
    void SetRateChange(int value) { m_values.rateChange = value; }
    int GetCriteriaLevel() const { return m_values.criteriaLevel; }
    int GetPercentDrop() const { return m_values.percentDrop; }
    int GetPulseDuration() const { return m_values.pulseDuration; }
    int GetSpO2Duration() const { return m_values.spo2Duration; }
    int GetRateChange() const { return m_values.rateChange; }

    // Reads the five edits (an empty one reads 0) and checks them (ValidateAnaParams). On a
    // failure the first failing edit gets the focus with its text selected, one message box
    // lists every failed rule, and the result is false.
    bool Validate();

protected:
    bool OnInitDialog() override;
    // Reads the edits into the values, also when they then fail; ends with IDOK only when
    // Validate passes.
    void OnOK() override;

private:
    void LayOutControls(int margin, int spacing);
    AnaParamValues ReadEdits() const;

    AnaParamValues m_values;
};

// The analysis parameters of a recording edited in the dialog: filled from the recording
// and the program-wide desaturation criteria level; on OK the recording takes the new
// parameters, the criteria level is set and the recording is analysed again, and the
// result is true. Cancel changes nothing and gives false.
bool RunAnalysisParamsDialog(SpO2Data& data, QWidget* parent = nullptr);
