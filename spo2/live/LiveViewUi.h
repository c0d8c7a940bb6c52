// What the live view's session core asks of its widgets: message boxes and closing the
// modal windows that a session opened over the main window.
#pragma once

#include <string>

class LiveViewUi {
public:
    virtual ~LiveViewUi() = default;
    // A translated message box (MB_ type bits); the IDOK ... code of the pressed button.
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) = 0;
    // Closes at most `limit` modal windows, the active one first, then each one's owner, up
    // to the main window, which stays.
    virtual void CloseModalWindows(int limit) = 0;
};
