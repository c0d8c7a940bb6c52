// The patient dialog (161): name, sex, age and diagnosis of the selected cases, edited for
// all of them at once. The caller fills the texts and the sex entry before DoModal and reads
// them back after IDOK.
#pragma once

#include "ecg/shell/dialogs/ResizableDialog.h"

#include <string>

class CSkinButton;
class QComboBox;
class QPlainTextEdit;
class QSpinBox;

class CPatientDlg : public CResizableDialog {
    Q_OBJECT

public:
    explicit CPatientDlg(QWidget* parent = nullptr);

    QSpinBox* m_editAge = nullptr; // 1575 with its arrows, 0..150
    CSkinButton* m_btnOk = nullptr;
    CSkinButton* m_btnCancel = nullptr;
    QComboBox* m_comboPatientSex = nullptr;
    std::wstring m_strPatientAge = L"30";
    std::wstring m_strPatientName;
    std::wstring m_strPatientSex = L"\u7537";
    std::wstring m_strPatientDiagnosis;
    // The sex entry: chosen before DoModal (from the stored sex), read after IDOK. 0 male,
    // 1 female, 2 none.
    int m_nSexIndex = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* Diagnosis() const;

    bool m_ageTouched = false;
};
