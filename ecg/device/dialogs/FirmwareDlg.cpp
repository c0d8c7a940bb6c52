/*
 * Runs the firmware upgrade's confirmation dialog and sends its file-open request through a
 * replaceable chooser. ChooseFirmwareFile asks the chooser held in one function-local static, and
 * falls back to the platform file dialog when that chooser is empty. ScopedFirmwareFileChooser
 * swaps a chooser in for its lifetime and then puts the previous one back. CFirmwareDlg fills its
 * controls from m_strPath and m_bForce in OnInitDialog, lets the reselect button replace the path,
 * and copies the edit box and check box back into those fields when OK is pressed.
 */
#include "ecg/device/dialogs/FirmwareDlg.h"

#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/SubclassControl.h"
#include "platform/dialogs/FileChooser.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

using Talvix::Text;

// The static is built on first use, so it exists before any scoped chooser or caller reaches it,
// whatever order static objects start in.
FirmwareFileChooser& CurrentChooser()
{
    static FirmwareFileChooser chooser;
    return chooser;
}

// "Name (patterns)|patterns||" as the file dialog's "Name (patterns)".
QString QtFilter(const QString& filter)
{
    // Keeps only the text before the first '|': "Firmware Files (*.bin)|*.bin||" gives "Firmware
    // Files (*.bin)".
    return filter.section(QLatin1Char('|'), 0, 0);
}

} // namespace

std::wstring ChooseFirmwareFile(QWidget* owner, const QString& filter)
{
    // An installed chooser gets the filter unchanged, '|' parts included; only the file dialog
    // gets the shortened form.
    if (CurrentChooser()) {
        return CurrentChooser()(owner, filter);
    }
    return ChooseFileToOpen(owner, QString(), QtFilter(filter)).toStdWString();
}

// The previous chooser is moved out before the new one goes in, so nested scopes restore in
// reverse order exactly what each found.
ScopedFirmwareFileChooser::ScopedFirmwareFileChooser(FirmwareFileChooser chooser)
    : m_previous(std::move(CurrentChooser()))
{
    CurrentChooser() = std::move(chooser);
}

ScopedFirmwareFileChooser::~ScopedFirmwareFileChooser()
{
    CurrentChooser() = std::move(m_previous);
}

CFirmwareDlg::CFirmwareDlg(const std::wstring& path, QWidget* parent)
    : CResizableDialog(QStringLiteral("CFirmwareDlg"), parent, 0, true, Text(L"IDC_TXT_0052"), 30,
                       RGB(255, 255, 255))
    , m_strPath(path)
{
}

bool CFirmwareDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    GetCaptionButton(CaptionButton::Minimise).hide();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Settings).hide();
    // Any control may be absent from the template; each use below is guarded, so a missing control
    // is skipped.
    m_btnReselect = SubclassDlgItem<CSkinButton>(this, 1548);
    m_btnOk = SubclassDlgItem<CSkinButton>(this, 1504);
    m_btnCancel = SubclassDlgItem<CSkinButton>(this, 1547);
    if (m_btnCancel) {
        m_btnCancel->setText(Text(L"cancel"));
        connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
    if (m_btnOk) {
        m_btnOk->setText(Text(L"ok"));
        connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (m_btnReselect) {
        m_btnReselect->setText(Text(L"IDC_TXT_0053"));
        connect(m_btnReselect, &QAbstractButton::clicked, this, [this] { OnReselect(); });
    }
    if (auto* label = GetDlgItem<QLabel>(1616)) {
        label->setText(Text(L"IDC_TXT_0054"));
    }
    if (auto* force = GetDlgItem<QCheckBox>(1619)) {
        force->setText(Text(L"IDC_TXT_0055"));
        force->setChecked(m_bForce != 0);
    }
    if (auto* edit = GetDlgItem<QLineEdit>(1538)) {
        edit->setText(QString::fromStdWString(m_strPath));
    }
    return true;
}

void CFirmwareDlg::OnReselect()
{
    const std::wstring chosen = ChooseFirmwareFile(this, QStringLiteral("Firmware Files (*.bin)|*.bin||"));
    // An empty answer (cancelled) or a path that does not exist leaves both the path and the edit
    // box unchanged.
    if (chosen.empty() || !FileExists(chosen)) {
        return;
    }
    m_strPath = chosen;
    if (auto* edit = GetDlgItem<QLineEdit>(1538)) {
        edit->setText(QString::fromStdWString(m_strPath));
    }
}

void CFirmwareDlg::OnOK()
{
    if (auto* edit = GetDlgItem<QLineEdit>(1538)) {
        // The edit box decides at OK, so a path typed by hand replaces the one chosen.
        m_strPath = edit->text().toStdWString();
    }
    if (auto* force = GetDlgItem<QCheckBox>(1619)) {
        m_bForce = force->isChecked() ? 1 : 0;
    }
    EndDialog(IDOK);
}
