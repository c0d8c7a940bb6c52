// The one message-box entry point of the suite: a modal box with the caller's button
// captions in order, returning the 1-based position of the pressed button. Tests install
// a scripted responder here instead of showing a window.
#pragma once

#include <QMessageBox>

#include <functional>
#include <string>
#include <vector>

class QWidget;

enum class MsgBoxIcon { None, Hand, Question, Exclamation, Asterisk };

struct MsgBoxRequest {
    std::wstring text;
    std::wstring caption;
    std::vector<std::wstring> buttons;
    QWidget* owner = nullptr;
    MsgBoxIcon icon = MsgBoxIcon::None;
};

// Shows the box modal to its owner (to the whole application without one), with the icon
// and its sound. Returns the pressed button's position (1 = first caption), or 0 when the
// box was closed without a button (Escape, close box): callers read 0 as a refusal. Texts
// are plain text, never markup.
int MsgBoxW(const std::wstring& text, const std::wstring& caption, const std::vector<std::wstring>& buttons,
            QWidget* owner, MsgBoxIcon icon);

// The box as MsgBoxW shows it (built, not shown); its buttons are in caption order.
std::unique_ptr<QMessageBox> BuildMsgBox(const MsgBoxRequest& request);
// The box's buttons in caption order.
std::vector<QAbstractButton*> MsgBoxButtons(const QMessageBox& box);

// Answers in place of a person: gets the request and the built box, returns what MsgBoxW
// is to return (a position, or 0 for closed without a button; anything else counts as 0).
using MsgBoxResponder = std::function<int(const MsgBoxRequest&, QMessageBox&)>;

// Installs a responder for as long as the object lives; the previous one comes back after.
class ScopedMsgBoxResponder {
public:
    explicit ScopedMsgBoxResponder(MsgBoxResponder responder);
    ~ScopedMsgBoxResponder();
    ScopedMsgBoxResponder(const ScopedMsgBoxResponder&) = delete;
    ScopedMsgBoxResponder& operator=(const ScopedMsgBoxResponder&) = delete;

private:
    MsgBoxResponder m_previous;
};
