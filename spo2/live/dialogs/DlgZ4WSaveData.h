// The record-kind chooser of devices that store several kinds of records: spot checks,
// steps, ECG, continuous SpO2, or all of them. Ends with the id of the chosen kind's button.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/live/StoredDataChoice.h"

#include <QRect>

#include <map>

class CDlgZ4WSaveData : public TemplateDialog {
public:
    static constexpr int IDC_BUTTON_SINGLE_SPO2 = KindButton::SpotCheck;
    static constexpr int IDC_BUTTON_STEP = KindButton::Steps;
    static constexpr int IDC_BUTTON_ECG = KindButton::Ecg;
    static constexpr int IDC_BUTTON_SPO2 = KindButton::Recording;
    static constexpr int IDC_BUTTON_ALL = KindButton::AllData;

    // The rectangle of a button laid out on a dialog of width w; empty for other ids.
    static QRect ControlRect(int id, int w);

    explicit CDlgZ4WSaveData(QWidget* parent = nullptr);

    // Record counts by kind.
    void SetRecordCounts(const std::map<int, int>& counts) { m_counts = counts; }
    // 0 download chooser, 1 review chooser.
    void SetMode(int mode) { m_mode = mode; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}

private:
    std::map<int, int> m_counts;
    int m_mode = 0;
};
