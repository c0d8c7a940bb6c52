/*
 * Edits one patient's name, sex, age and diagnosis. The caller sets the members before the dialog
 * runs. OnInitDialog builds the controls from them, replacing the template's age edit with a spin
 * box, and OnOK copies the controls back into the members and ends with IDOK. An event filter on
 * the children keeps Escape and Enter from closing the dialog, and the diagnosis is held to 254
 * characters.
 */
#include "ecg/review/dialogs/PatientDlg.h"

#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/SubclassControl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

constexpr int kMaxDiagnosis = 254;

using Talvix::Text;

// The whole number a text holds (digits only), or -1.
int AgeOf(const std::wstring& text)
{
    // More than three characters is refused, so the value is at most 999: "42" gives 42 and "007"
    // gives 7, while "", "4a" and "1000" give -1.
    if (text.empty() || text.size() > 3) {
        return -1;
    }
    int value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return -1;
        }
        value = value * 10 + (c - L'0');
    }
    return value;
}

} // namespace

CPatientDlg::CPatientDlg(QWidget* parent)
    : CResizableDialog(QStringLiteral("CPatientDlg"), parent, 0, true, Text(L"Modify"), 30, RGB(255, 255, 255))
{
}

QPlainTextEdit* CPatientDlg::Diagnosis() const
{
    return GetDlgItem<QPlainTextEdit>(1579);
}

bool CPatientDlg::OnInitDialog()
{
    m_btnOk = SubclassDlgItem<CSkinButton>(this, IDOK);
    m_btnCancel = SubclassDlgItem<CSkinButton>(this, IDCANCEL);
    // The age edit and its arrows are one spin box in the template's place for the edit.
    if (QWidget* place = GetDlgItem(1575)) {
        m_editAge = new QSpinBox(place->parentWidget());
        m_editAge->setGeometry(place->geometry());
        m_editAge->setFont(place->font());
        SetControlId(m_editAge, 1575);
        // The tab order is set before the old edit is deleted, so the spin box takes its place in
        // the chain.
        QWidget::setTabOrder(place, m_editAge);
        delete place;
    }
    CResizableDialog::OnInitDialog();
    GetCaptionButton(CaptionButton::Minimise).hide();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Settings).hide();
    GetCaptionButton(CaptionButton::Help).hide();

    m_btnCancel->setText(Text(L"cancel"));
    m_btnOk->setText(Text(L"ok"));
    m_btnOk->SetDefault(true);
    GetDlgItem<QLabel>(1586)->setText(Text(L"List_Name") + QStringLiteral(":"));
    GetDlgItem<QLabel>(1588)->setText(Text(L"List_Sex") + QStringLiteral(":"));
    GetDlgItem<QLabel>(1592)->setText(Text(L"List_Age") + QStringLiteral(":"));
    GetDlgItem<QGroupBox>(1612)->setTitle(Text(L"List_Remart"));

    m_comboPatientSex = GetDlgItem<QComboBox>(1552);
    // Any stored sex index other than 0 or 1, such as -1, shows as the empty third entry.
    m_comboPatientSex->addItems({Text(L"sex0"), Text(L"sex1"), QString()});
    // The entry comes from the stored sex, never from the shown text, which is a language's.
    m_comboPatientSex->setCurrentIndex(m_nSexIndex == 0 || m_nSexIndex == 1 ? m_nSexIndex : 2);

    auto* name = GetDlgItem<QLineEdit>(1578);
    name->setMaxLength(30);
    name->setText(QString::fromStdWString(m_strPatientName));
    m_editAge->setRange(0, 150);
    m_editAge->setWrapping(true);
    m_editAge->setGroupSeparatorShown(false);
    m_editAge->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int age = AgeOf(m_strPatientAge);
    // An unreadable or out-of-range age shows 0; with wrapping, stepping up from 150 gives 0.
    m_editAge->setValue(age >= 0 && age <= 150 ? age : 0);
    // An age the spin box cannot show stays as stored unless the user sets one.
    connect(m_editAge, &QSpinBox::valueChanged, this, [this] { m_ageTouched = true; });
    QPlainTextEdit* diagnosis = Diagnosis();
    diagnosis->setPlainText(QString::fromStdWString(m_strPatientDiagnosis).left(kMaxDiagnosis));
    // Typing or pasting past the limit cuts the text back; the setPlainText call fires this
    // handler again, which finds the text within the limit and stops.
    connect(diagnosis, &QPlainTextEdit::textChanged, diagnosis, [diagnosis] {
        const QString text = diagnosis->toPlainText();
        if (text.size() > kMaxDiagnosis) {
            diagnosis->setPlainText(text.left(kMaxDiagnosis));
            diagnosis->moveCursor(QTextCursor::End);
        }
    });
    // Even when hidden, the diagnosis is still read back on OK, as loaded and cut to the limit.
    if (TheApp().m_nAnalyze == 0) {
        diagnosis->hide();
        GetDlgItem(1612)->hide();
    }

    connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // Only the children that exist now are watched; the spin box made above is among them.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    return true;
}

void CPatientDlg::OnOK()
{
    m_nSexIndex = m_comboPatientSex->currentIndex();
    // The sex text is the shown language text, and it is empty for the third entry.
    m_strPatientSex = m_comboPatientSex->currentText().toStdWString();
    m_strPatientName = GetDlgItem<QLineEdit>(1578)->text().toStdWString();
    const int stored = AgeOf(m_strPatientAge);
    // A stored "200" left untouched stays "200"; a stored "042" is written back as "42" even when
    // untouched.
    if (m_ageTouched || (stored >= 0 && stored <= 150)) {
        m_strPatientAge = std::to_wstring(m_editAge->value());
    }
    m_strPatientDiagnosis = Diagnosis()->toPlainText().toStdWString();
    EndDialog(IDOK);
}

bool CPatientDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A drop-down list open over the page has its keys to itself.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && widget && widget->window() == window()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter starts a new line in the diagnosis and does nothing anywhere else.
            if (QPlainTextEdit* diagnosis = Diagnosis(); diagnosis && watched == diagnosis) {
                diagnosis->insertPlainText(QStringLiteral("\n"));
            }
            return true;
        }
    }
    return CResizableDialog::eventFilter(watched, event);
}
