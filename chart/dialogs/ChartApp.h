// Drevik's application object: reads the command line and runs the chart dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CChartDlg;

class CChartApp {
public:
    // The parameters after the program name.
    explicit CChartApp(std::vector<std::wstring> parameters);
    ~CChartApp();

    // Takes the chart family and the language from the parameters, then runs the chart dialog
    // modally as the main window. Returns false: the program ends when the dialog closes.
    bool InitInstance();

    // The main window while it runs.
    CChartDlg* m_pMainWnd = nullptr;

private:
    std::vector<std::wstring> m_parameters;
};
