// The review core's user as the program has it: translated message boxes over the view, the
// save-file dialog, the Exclude Data and analysis parameters dialogs, the context menu and
// the notification posted to the main window.
#pragma once

#include "spo2/review/ReviewHost.h"

#include <QString>

#include <memory>

class QMenu;
class QWidget;
class WindowToken;

// "name|pattern|" pairs as a file dialog's filter ("name (pattern)" joined by ";;"); a name
// that already ends with its pattern in brackets is kept as it is.
QString FileDialogFilter(const std::wstring& pairs);

// The strip chart's context menu (the first pop-up of menu 108) with its items' language
// texts and states; null when the menu cannot be built.
std::unique_ptr<QMenu> BuildReviewContextMenu(const ContextMenuState& state, QWidget* parent = nullptr);

class ReviewDialogs : public ReviewUi {
public:
    // The boxes belong to the owner; the notification (0, 0) goes to the parent's token.
    ReviewDialogs(QWidget* owner, std::shared_ptr<WindowToken> parent, unsigned notifyMessage);

    int MessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type) override;
    std::optional<std::wstring> ChooseSaveFile(const std::wstring& filter) override;
    int RunExcludeDialog(const ExclusionList& list, int focusTime, std::vector<int>& chosenStarts) override;
    bool RunAnalysisParamsDialog(AnaParamValues& values) override;
    int TrackContextMenu(const ContextMenuState& state, POINT screenPoint) override;
    void NotifyParent() override;

private:
    QWidget* m_owner;
    std::shared_ptr<WindowToken> m_parent;
    unsigned m_notifyMessage;
};
