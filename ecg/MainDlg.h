// Talvix's main window: a title band with the program's name, the caption buttons (minimise,
// settings, help, close), the page buttons and the pages. Of its two pages only the case
// review page has a button; the device page stays hidden and disabled.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <vector>

class QAbstractButton;
class QLabel;
class QToolButton;

class CMainDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);

    // The message a page gets when it becomes the shown page (1) or is hidden (0).
    static constexpr unsigned kPageShownMessage = 0x0400 + 300;
    static constexpr int kSettingsButton = 1030;
    static constexpr int kHelpButton = 1031;
    static constexpr int kFirstPageButton = 1000;

    // Shows page id - 1000 (page buttons 1000..1010); true.
    bool SwitchPage(int id);
    int CurrentPage() const { return m_currentPage; }
    QWidget* DevicePage() const { return m_devicePage; }
    QWidget* ReviewPage() const { return m_reviewPage; }
    bool IsInitialised() const { return m_bInitialised; }

    // Runs the command of a caption or page button, as a click does.
    void OnCommand(int id);

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Relayout();
    void OnSettings();
    void OnHelp();
    QToolButton* AddCaptionButton(int id, const QString& glyph, const wchar_t* tooltipKey);

    QWidget* m_titleBand = nullptr;
    QLabel* m_titleText = nullptr;
    std::vector<QToolButton*> m_captionButtons;
    std::vector<QToolButton*> m_pageButtons;
    QWidget* m_pageArea = nullptr;
    QWidget* m_devicePage = nullptr; // dialog 103, never listed
    QWidget* m_reviewPage = nullptr; // dialog 104, page 0
    std::vector<QWidget*> m_pages;
    int m_currentPage = 0;
    bool m_bInitialised = false;
};
