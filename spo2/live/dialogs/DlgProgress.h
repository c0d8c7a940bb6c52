// The progress window of a download: a line of text, a percent label, a bar and Cancel. It
// is modeless; while it is open its owner's window is disabled. It tells the owner its end
// by posting the owner's progress message, once: (100, 100) on reaching 100 %, (-1, 0) on
// Cancel, Escape or the close box. After 100 % its button reads "Close" and only closes it.
#pragma once

#include "platform/dialogs/ParentDisabler.h"
#include "platform/dialogs/TemplateDialog.h"
#include "spo2/live/LiveViewUi.h"
#include "spo2/live/ProgressState.h"

#include <memory>
#include <optional>
#include <string>

class WindowToken;

class CDlgProgress : public TemplateDialog, public ProgressView {
public:
    static constexpr int IDC_PROGRESS = 1003;
    static constexpr int IDC_STATIC_PERCENT = 1004;
    static constexpr int IDC_STATIC_TEXT = 1005;

    CDlgProgress(const std::wstring& title, unsigned messageId);
    ~CDlgProgress() override;

    // Disables the owner's window when it is enabled and shows the dialog over it; the end
    // messages go through `post` (none: a token of the owner). False, the owner enabled
    // again, when the dialog cannot be shown.
    bool Create(QWidget* owner, std::shared_ptr<WindowToken> post = nullptr);
    // Re-enables the owner's window when Create disabled it, and hides the dialog.
    void DestroyWindow();

    void SetCaption(const std::wstring& caption) override;
    void SetText(const std::wstring& text) override;
    int SetPos(int pos) override;

    const ProgressState& State() const { return m_state; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

private:
    std::wstring m_title;
    unsigned m_messageId;
    ProgressState m_state;
    std::optional<ParentDisabler> m_ownerDisabler;
    std::shared_ptr<WindowToken> m_post;
};
