// Which program shows each dialog template, for checks that must see every template of a
// program (and, together, every template there is).
#pragma once

#include <QStringList>

// The 24 template class names of this program, sorted by name. The list is built on the first call
// and shared by reference afterwards.
inline const QStringList& SpO2DialogTemplates()
{
    // A function-local static is initialised once, thread-safely, so every caller gets the same
    // QStringList.
    static const QStringList names = {
        QStringLiteral("CAboutDlg"),          QStringLiteral("CDlgAlarmSetting"),    QStringLiteral("CDlgAnaParam"),
        QStringLiteral("CDlgChooseColorScheme"), QStringLiteral("CDlgDeagnosticInfo"), QStringLiteral("CDlgDisParam"),
        QStringLiteral("CDlgExData"),         QStringLiteral("CDlgInput"),           QStringLiteral("CDlgLngInfo"),
        QStringLiteral("CDlgPassword"),       QStringLiteral("CDlgProgress"),        QStringLiteral("CDlgReportTitle"),
        QStringLiteral("CDlgReview"),         QStringLiteral("CDlgScanCom"),         QStringLiteral("CDlgSendSaveData"),
        QStringLiteral("CDlgSetDeviceInfo"),  QStringLiteral("CDlgSetDistributionRange"), QStringLiteral("CDlgUnitSet"),
        QStringLiteral("CDlgUserHisFile"),    QStringLiteral("CDlgUserInfo"),        QStringLiteral("CDlgWaitReport"),
        QStringLiteral("CDlgZ4WSaveData"),    QStringLiteral("CPrintAbortDlg"),      QStringLiteral("CZVRLogo"),
    };
    // Returned by const reference. Callers that need to change it must copy it.
    return names;
}

// The 12 template class names of the second program, kept sorted like the first list.
inline const QStringList& TalvixDialogTemplates()
{
    static const QStringList names = {
        QStringLiteral("CAboutBoxDlg"),  QStringLiteral("CBusyDlg"),      QStringLiteral("CCaseReviewDlg"),
        QStringLiteral("CDeviceDlg"),    QStringLiteral("CFirmwareDlg"),  QStringLiteral("CLoadingDlg"),
        QStringLiteral("CMainDlg"),      QStringLiteral("CMakerAboutDlg"), QStringLiteral("CMeasureDlg"),
        QStringLiteral("CPatientDlg"),   QStringLiteral("CSettingsDlg"),  QStringLiteral("CWaitDlg"),
    };
    return names;
}

// This program shows only two templates: its about box and its main dialog.
inline const QStringList& MerlixDialogTemplates()
{
    static const QStringList names = {QStringLiteral("CMergeAboutDlg"), QStringLiteral("CMergeDlg")};
    return names;
}

// Also two templates: an about box and the main dialog, held in the same static form as the other
// lists.
inline const QStringList& DrevikDialogTemplates()
{
    static const QStringList names = {QStringLiteral("CChartAboutDlg"), QStringLiteral("CChartDlg")};
    return names;
}
