// Display Parameters: how the trend graphs are shown (the time one strip covers, the axis
// ranges, the trend bands, smoothing), for the review (up to 24 hours, bands and All Data)
// or for the live view (up to 2 hours). The opener fills it through the setters, runs it
// and reads the values back after IDOK; the dialog itself stores only the smoothing choice.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/ui/DisParamRules.h"

class CDlgDisParam : public TemplateDialog {
public:
    static constexpr int IDC_GROUP = 1054;
    static constexpr int IDC_STATIC_TIME = 1087;
    static constexpr int IDC_EDIT_HOURS = 1057;
    static constexpr int IDC_STATIC_H = 1120;
    static constexpr int IDC_EDIT_MINUTES = 1050;
    static constexpr int IDC_STATIC_M = 1121;
    static constexpr int IDC_CHECK_ALL_DATA = 1058;
    static constexpr int IDC_STATIC_MAX_SPO2 = 1088;
    static constexpr int IDC_EDIT_MAX_SPO2 = 1059;
    static constexpr int IDC_STATIC_MIN_SPO2 = 1089;
    static constexpr int IDC_EDIT_MIN_SPO2 = 1060;
    static constexpr int IDC_STATIC_MAX_PULSE = 1092;
    static constexpr int IDC_EDIT_MAX_PULSE = 1066;
    static constexpr int IDC_STATIC_MIN_PULSE = 1093;
    static constexpr int IDC_EDIT_MIN_PULSE = 1067;
    static constexpr int IDC_STATIC_MAX_PI = 1090;
    static constexpr int IDC_EDIT_MAX_PI = 1061;
    static constexpr int IDC_STATIC_MIN_PI = 1091;
    static constexpr int IDC_EDIT_MIN_PI = 1062;
    static constexpr int IDC_CHECK_SPO2 = 1064;
    static constexpr int IDC_CHECK_PULSE = 1063;
    static constexpr int IDC_CHECK_PI = 1065;
    static constexpr int IDC_CHECK_SMOOTH = 1068;

    explicit CDlgDisParam(QWidget* parent = nullptr);

    void SetReviewMode(bool on) { m_values.reviewMode = on; }
    void SetShowSpO2(bool on) { m_values.showSpO2 = on; }
    void SetShowPulse(bool on) { m_values.showPulse = on; }
    void SetShowPI(bool on) { m_values.showPI = on; }
    void SetAllData(bool on) { m_values.allData = on; }
    void SetHours(int value) { m_values.hours = value; }
    void SetMinutes(int value) { m_values.minutes = value; }
    void SetMaxSpO2(int value) { m_values.maxSpO2 = value; }
    void SetMinSpO2(int value) { m_values.minSpO2 = value; }
    void SetMaxPulse(int value) { m_values.maxPulse = value; }
    void SetMinPulse(int value) { m_values.minPulse = value; }
    void SetMaxPI(int value) { m_values.maxPI = value; }
    void SetMinPI(int value) { m_values.minPI = value; }
    void SetHasPI(bool on) { m_values.hasPI = on; }
    void SetIntervalPage(bool on) { m_values.intervalPage = on; }
    void SetAntiAlias(bool on) { m_values.antiAlias = on; }

    bool GetShowSpO2() const { return m_values.showSpO2; }
    bool GetShowPulse() const { return m_values.showPulse; }
    bool GetShowPI() const { return m_values.showPI; }
    bool GetAllData() const { return m_values.allData; }
    int GetHours() const { return m_values.hours; }
    int GetMinutes() const { return m_values.minutes; }
    int GetMaxSpO2() const { return m_values.maxSpO2; }
    int GetMinSpO2() const { return m_values.minSpO2; }
    int GetMaxPulse() const { return m_values.maxPulse; }
    int GetMinPulse() const { return m_values.minPulse; }
    int GetMaxPI() const { return m_values.maxPI; }
    int GetMinPI() const { return m_values.minPI; }
    bool GetAntiAlias() const { return m_values.antiAlias; }
    const DisParamValues& Values() const { return m_values; }

    // Checks the values read by OnOK. On a failure one box lists every failed rule, one hour
    // is carried out of 60 minutes or more, the first failing edit takes the focus with its
    // text selected, and the result is false.
    bool Validate();

protected:
    bool OnInitDialog() override;
    // Reads the controls (fields the user cannot change keep their values). A PI text that
    // is no number shows its box and keeps the dialog open; otherwise the values are
    // checked, and only when they pass is the smoothing choice stored and the dialog ended.
    void OnOK() override;

private:
    void LayOutControls(int margin, int spacing);
    void OnAllData();
    void FocusEdit(int id);

    DisParamValues m_values;
};
