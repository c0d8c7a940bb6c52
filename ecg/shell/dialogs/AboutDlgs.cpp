/*
 * Fills both About dialogs when they initialise. Each dialog passes its own caption key and
 * second-line key to one shared helper, which looks up the language texts and sets the title, the
 * program line, the second line and OK. Both then return true from OnInitDialog.
 */
#include "ecg/shell/dialogs/AboutDlgs.h"

#include "ecg/shell/dialogs/DialogTexts.h"
#include "platform/DialogCodes.h"

namespace {

// Both boxes: the caption, the two lines and OK.
void SetAboutTexts(TemplateDialog& box, const wchar_t* caption, const wchar_t* secondLine)
{
    box.setWindowTitle(Talvix::Text(caption));
    Talvix::SetControlText(box.GetDlgItem(CAboutBoxDlg::IDC_STATIC_PROGRAM), Talvix::Text(L"AboutProgram"));
    Talvix::SetControlText(box.GetDlgItem(CAboutBoxDlg::IDC_STATIC_SECOND_LINE), Talvix::Text(secondLine));
    Talvix::SetControlText(box.GetDlgItem(IDOK), Talvix::Text(L"ok"));
}

} // namespace

CAboutBoxDlg::CAboutBoxDlg(QWidget* parent) : TemplateDialog(QStringLiteral("CAboutBoxDlg"), parent) {}

bool CAboutBoxDlg::OnInitDialog()
{
    SetAboutTexts(*this, L"AboutTitle", L"AboutVersion");
    return true;
}

CMakerAboutDlg::CMakerAboutDlg(QWidget* parent) : TemplateDialog(QStringLiteral("CMakerAboutDlg"), parent) {}

bool CMakerAboutDlg::OnInitDialog()
{
    SetAboutTexts(*this, L"MakerAboutTitle", L"MakerAboutText");
    return true;
}
