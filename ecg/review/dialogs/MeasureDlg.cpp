/*
 * Shows the caliper's amplitude, time width and heart rate texts. The caller fills the three
 * string members before the dialog runs. OnInitDialog hides the minimise, maximise and settings
 * caption buttons and puts language texts on the group, the labels and the OK button. It then
 * pushes the members into their edits, so the members must be set before it runs.
 */
#include "ecg/review/dialogs/MeasureDlg.h"

#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ImageButton.h"
#include "ecg/shell/dialogs/SubclassControl.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

using Talvix::Text;

} // namespace

CMeasureDlg::CMeasureDlg(QWidget* parent)
    : CResizableDialog(QStringLiteral("CMeasureDlg"), parent, 0, true, Text(L"IDC_TXT_0001"), 30, RGB(255, 255, 255))
{
}

bool CMeasureDlg::OnInitDialog()
{
    m_btnOk = SubclassDlgItem<CSkinButton>(this, 1);
    CResizableDialog::OnInitDialog();
    GetCaptionButton(CaptionButton::Minimise).hide();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Settings).hide();
    if (auto* group = GetDlgItem<QGroupBox>(1609)) {
        group->setTitle(Text(L"IDC_TXT_0001"));
    }
    static constexpr struct {
        int id;
        const wchar_t* key;
    } kLabels[] = {{1610, L"IDC_TXT_0002"}, {1611, L"IDC_TXT_0003"}, {1608, L"IDC_TXT_0004"}};
    for (const auto& label : kLabels) {
        if (auto* control = GetDlgItem<QLabel>(label.id)) {
            control->setText(Text(label.key));
        }
    }
    if (m_btnOk) {
        m_btnOk->setText(Text(L"ok"));
        connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    // Members set after this line show nothing until another exchange.
    DoDataExchange(false);
    return true;
}

void CMeasureDlg::DoDataExchange(bool save)
{
    struct Field {
        int id;
        QString* text;
    };
    // Edit 1041 takes the amplitude, 1040 the time width and 1042 the heart rate; an absent edit
    // is skipped in both directions.
    const Field fields[] = {{1041, &m_strAmplitude}, {1040, &m_strTimeWidth}, {1042, &m_strHeartRate}};
    for (const Field& field : fields) {
        if (auto* edit = GetDlgItem<QLineEdit>(field.id)) {
            if (save) {
                *field.text = edit->text();
            } else {
                edit->setText(*field.text);
            }
        }
    }
}
