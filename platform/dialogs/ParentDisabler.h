// Keeps the user out of a window for a while: disables the window an owner widget belongs to
// and enables it again when the guard ends, unless it was disabled already (then whoever
// disabled it enables it).
#pragma once

#include <QPointer>
#include <QWidget>

class ParentDisabler {
public:
    // A null owner does nothing.
    explicit ParentDisabler(QWidget* owner);
    ~ParentDisabler();
    ParentDisabler(const ParentDisabler&) = delete;
    ParentDisabler& operator=(const ParentDisabler&) = delete;

    // Enables the window again now (when this guard disabled it and it still exists).
    void Release();
    // True while this guard holds the window disabled.
    bool Disabled() const { return m_disabled; }
    // The owner's window; null for a null owner or once that window has gone.
    QWidget* Window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
    bool m_disabled = false;
};
