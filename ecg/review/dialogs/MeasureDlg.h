// The caliper's result: the time width, amplitude and heart rate of one drag, read-only,
// in Talvix's skinned dialog with a close box and an OK button.
#pragma once

#include "ecg/shell/dialogs/ResizableDialog.h"

#include <QString>

class CSkinButton;

class CMeasureDlg : public CResizableDialog {
    Q_OBJECT

public:
    explicit CMeasureDlg(QWidget* parent = nullptr);

    CSkinButton* m_btnOk = nullptr;
    QString m_strAmplitude = QStringLiteral("0");
    QString m_strTimeWidth = QStringLiteral("0");
    QString m_strHeartRate = QStringLiteral("0");

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save);
};
