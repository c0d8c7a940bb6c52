// The box a print job shows while it runs: "Printing" and Cancel, modeless. Cancel (or
// Escape) sets its abort flag, enables the owner again and closes the box; the job reads the
// flag at its next page boundary.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QPointer>

class CPrintAbortDlg : public TemplateDialog {
    Q_OBJECT

public:
    CPrintAbortDlg();
    ~CPrintAbortDlg() override;

    // Sizes the box from the desktop (a quarter of its width, a sixth of its height, centred)
    // and shows it over the owner, which the job keeps disabled. False without its template.
    bool Create(QWidget* owner);
    bool IsAborted() const { return m_aborted; }
    // Ends the box without a cancel (the job is over).
    void DestroyWindow();

protected:
    bool OnInitDialog() override;
    void OnOK() override { Abort(); }
    void OnCancel() override { Abort(); }

private:
    void Abort();

    QPointer<QWidget> m_owner;
    bool m_aborted = false;
};
