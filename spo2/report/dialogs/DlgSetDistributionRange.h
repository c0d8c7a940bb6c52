// Set SpO2 Distribution: the bounds of the oximetry page's SpO2 distribution table and of its
// SpO2-event distribution table, two per table in either order. The opener sets the four
// bounds, runs the dialog and after IDOK reads them back.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

class CDlgSetDistributionRange : public TemplateDialog {
public:
    static constexpr int IDC_GROUP_EVENT = 1134;
    static constexpr int IDC_GROUP_DIST = 1135;
    static constexpr int IDC_STATIC_DIST_SEPARATOR = 1136;
    static constexpr int IDC_STATIC_EVENT_SEPARATOR = 1137;
    static constexpr int IDC_EDIT_DIST_BOUND1 = 1049;
    static constexpr int IDC_EDIT_DIST_BOUND2 = 1050;
    static constexpr int IDC_EDIT_EVENT_BOUND1 = 1051;
    static constexpr int IDC_EDIT_EVENT_BOUND2 = 1052;
    static constexpr int kMostDigits = 4;

    // The bounds start at 30, 100, 30, 100.
    explicit CDlgSetDistributionRange(QWidget* parent = nullptr);

    void SetDistBound1(int value) { m_distBound1 = value; }
    void SetDistBound2(int value) { m_distBound2 = value; }
    void SetEventBound1(int value) { m_eventBound1 = value; }
    void SetEventBound2(int value) { m_eventBound2 = value; }
    int GetDistBound1() const { return m_distBound1; }
    int GetDistBound2() const { return m_distBound2; }
    int GetEventBound1() const { return m_eventBound1; }
    int GetEventBound2() const { return m_eventBound2; }

protected:
    bool OnInitDialog() override;
    // Reads the four edits (empty or no number reads 0), also when they then fail; on a
    // failure the first failing edit gets the focus with its text selected, one warning box
    // lists every failed rule and the dialog stays open.
    void OnOK() override;

private:
    int m_distBound1 = 30;
    int m_distBound2 = 100;
    int m_eventBound1 = 30;
    int m_eventBound2 = 100;
};
