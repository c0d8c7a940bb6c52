// The base of the programs' dialogs: a QDialog built from its template, with the life of a
// Windows dialog (OnInitDialog before it first shows; OnOK and OnCancel for the buttons
// with ids IDOK and IDCANCEL, for Enter and Escape and the close box; DoModal returning
// the code given to EndDialog).
#pragma once

#include "platform/DialogCodes.h"
#include "platform/dialogs/DialogTemplate.h"

#include <QDialog>

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from ":/dialogs/<templateName>.dlg"; a missing template gives an
    // empty dialog without controls, which DoModal refuses to run.
    explicit TemplateDialog(const QString& templateName, QWidget* parent = nullptr);

    // Runs OnInitDialog once, then the dialog modally; the code passed to EndDialog. A dialog
    // that OnInitDialog ends is never shown. -1, with a log line naming the template, when the
    // template is missing: nothing is shown.
    int DoModal();
    // Runs OnInitDialog unless it ran already (for a dialog shown without DoModal); not for
    // a dialog whose template is missing.
    void InitDialog();
    // False when the template was missing and the dialog has no controls.
    bool HasTemplate() const { return m_hasTemplate; }
    // Closes the dialog with a result code (IDOK, IDCANCEL or any other).
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const { return FindControl(this, id); }
    template <class T>
    T* GetDlgItem(int id) const
    {
        return FindControl<T>(this, id);
    }

    // The control's text read as a whole signed number, blanks around it allowed; 0 when it
    // holds none (an empty text too) or there is no such control. translated, when given,
    // says whether a number was read.
    int GetDlgItemInt(int id, bool* translated = nullptr) const;
    // Shows the number in decimal as the control's text; false when there is no control
    // with the id that shows a text.
    bool SetDlgItemInt(int id, int value);

    const DialogTemplate& Template() const { return m_template; }
    const DialogUnits& Units() const { return m_units; }

    // Escape and the close box arrive here.
    void reject() override;
    void accept() override;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

private:
    bool m_hasTemplate = false; // before the template: loading it sets this
    DialogTemplate m_template;
    DialogUnits m_units;
    bool m_initialised = false;
    bool m_initialising = false;
    bool m_endedInInit = false;
};
