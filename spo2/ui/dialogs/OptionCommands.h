// The main window's option commands, each one function over what it needs of the window:
// Color Scheme, Unit Setting, Export and Display Parameters. Settings go through the
// program-wide SpO2.ini store.
#pragma once

#include <functional>

class CDlgManager;
class CDlgReview;
class QWidget;

// Sets the main window's Back and Forward buttons (enabled or not).
using PageButtons = std::function<void(bool backEnabled, bool forwardEnabled)>;

// Color Scheme (32886): the chooser, modal, without a parent; its result.
int RunColorSchemeCommand();

// Unit Setting (32826): nothing in view mode 0; otherwise the unit dialog over the main
// window, and in view mode 2 an OK redraws the review. The dialog's result, 0 when none ran.
int RunUnitSettingCommand(QWidget* mainWindow, int viewMode, CDlgReview* review);

// Export (32888) of the review's recording. A user name of blanks only asks for one first;
// otherwise the folder chooser opens on the current folder, and the export's success or
// failure is shown. True when both files were written.
bool RunExportCommand(QWidget* mainWindow, CDlgReview& review);

// Display Parameters (32831). View mode 2 edits the review's trend window, bands, ranges and
// smoothing and stores them in SpO2.ini [Display Setting]; view mode 1 the live view's trend
// window and ranges, only while it has a link. The main window is repainted in every mode.
// True when the dialog ended with OK.
bool RunDisplayParamsCommand(QWidget* mainWindow, int viewMode, int reportKind, CDlgReview* review, CDlgManager* live,
                             const PageButtons& setPageButtons);
