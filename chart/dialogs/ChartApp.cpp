/*
 * Starts the program: it sets the chart family and language from the command line and then runs
 * the chart dialog as the main window until it closes.
 */
#include "chart/dialogs/ChartApp.h"

#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "chart/dialogs/ChartDlg.h"
#include "common/language/dialogs/QtLanguage.h"
#include "platform/dialogs/DialogFonts.h"

CChartApp::CChartApp(std::vector<std::wstring> parameters) : m_parameters(std::move(parameters)) {}

CChartApp::~CChartApp() = default;

bool CChartApp::InitInstance()
{
    RegisterDialogFonts();
    const ChartStartOptions options = ParseChartCommandLine(m_parameters);
    GetChartOptions().spo2 = options.spo2;
    // The language must be set before the dialog is built, because the dialog and its first chart
    // load their texts in it.
    SetChartLanguage(options.languageIndex);
    UseQtLanguage(LocaleForLanguage(ChartLanguageFor(options.languageIndex).file));

    CChartDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // Returning false ends the run once the modal dialog has closed.
    return false;
}
