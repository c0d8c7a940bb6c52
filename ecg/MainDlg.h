// Talvix's main window: a skinned dialog with the program's title band, the caption buttons
// (minimise, settings, help, close), one page tab and the pages below the band. Of its two
// pages only the case review page has a tab; the device page stays hidden and disabled.
#pragma once

#include "ecg/shell/dialogs/ResizableDialog.h"

#include <array>

class CMainDlg : public CResizableDialog {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);

    // The message a page gets when it becomes the shown page (1) or is hidden (0).
    static constexpr unsigned kPageShownMessage = 0x0400 + 300;
    static constexpr int kSettingsButton = kSettingsButtonId;
    static constexpr int kHelpButton = kHelpButtonId;
    static constexpr int kFirstPageButton = kFirstPageButtonId;

    // The two page slots: the case review page (dialog 104) behind tab 0, and the device
    // page (dialog 103), which no tab shows.
    static constexpr int kReviewPage = 0;
    static constexpr int kDevicePage = 1;

    // Puts `page` (a child of this dialog) in slot n, in place of what was there. The review
    // slot is tab 0's page; the device slot stays hidden and disabled. Placed in the page area
    // now and on every resize.
    void SetPageWidget(int n, QWidget* page);
    QWidget* PageWidget(int n) const { return m_pageWidgets[static_cast<size_t>(n)]; }
    QWidget* DevicePage() const { return PageWidget(kDevicePage); }
    QWidget* ReviewPage() const { return PageWidget(kReviewPage); }

    // Shows page id - 1000 (page buttons 1000..1010); true.
    int SwitchPage(int id) override;
    bool IsInitialised() const { return m_bInitialised; }

    // Settings and help, then the base's caption and page buttons.
    bool OnCommand(int id) override;

    // Runs the window until it ends (EndDialog: the close box, the close message) or the
    // program quits; the code it ended with. Hiding it (the print preview does, while it
    // shows) does not end it, as it would end a modal dialog's run.
    int Run();
    // The shown page hears that it is hidden, as on a page switch: the review page leaves its
    // trace panel and stores what was typed there. Runs as the window ends.
    void LeavePages();

protected:
    bool OnInitDialog() override;
    // The close box, Alt+F4 and the close message end the window here.
    void OnCancel() override;
    void OnOK() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSettings();
    void OnHelp();
    void PlacePages();

    std::array<QWidget*, 2> m_pageWidgets{};
    bool m_bInitialised = false;
};
