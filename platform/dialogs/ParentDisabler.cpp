/*
 * Disables the owner's window while the guard lives; only a window this guard found enabled is
 * enabled again, once, by Release or the destructor.
 */
#include "platform/dialogs/ParentDisabler.h"

ParentDisabler::ParentDisabler(QWidget* owner) : m_window(owner ? owner->window() : nullptr)
{
    if (m_window && m_window->isEnabled()) {
        m_window->setEnabled(false);
        m_disabled = true;
    }
}

ParentDisabler::~ParentDisabler()
{
    Release();
}

void ParentDisabler::Release()
{
    if (!m_disabled) {
        return;
    }
    // Cleared first, so the destructor after an early Release does nothing.
    m_disabled = false;
    if (m_window) {
        m_window->setEnabled(true);
    }
}
