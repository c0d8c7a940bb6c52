/*
 * Drives the progress window. OnInitDialog takes the bar and the animation over from the template
 * and styles them; afterwards SetText, SetPos and their getters read and write those controls.
 * Each accessor tolerates a missing control and gives an empty text or position 0 instead.
 */
#include "ecg/device/dialogs/LoadingDlg.h"

#include "common/files/Paths.h"
#include "ecg/shell/dialogs/AnimatedPicture.h"
#include "ecg/shell/dialogs/SmallControls.h"
#include "ecg/shell/dialogs/SubclassControl.h"

#include <QLabel>
#include <QPainter>

CLoadingDlg::CLoadingDlg(const std::wstring& exeDir, QWidget* parent)
    : TemplateDialog(QStringLiteral("CLoadingDlg"), parent)
    , m_exeDir(exeDir)
{
    // There is no window frame, so paintEvent draws the border itself.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

CLoadingDlg::~CLoadingDlg()
{
    if (m_picture) {
        // Only the loaded animation is released here; the control pointer is not deleted.
        m_picture->UnLoad();
    }
}

bool CLoadingDlg::OnInitDialog()
{
    m_bar = SubclassDlgItem<CGradientProgressCtrl>(this, 1552);
    if (m_bar) {
        m_bar->m_nGradientMode = 1;
        m_bar->m_clrStart = 0x208020;
        m_bar->m_clrEnd = 0x20F020;
        m_bar->m_nBorderGradientMode = 0;
        m_bar->m_clrBorderStart = 0xC0C0C0;
        m_bar->m_clrBorderEnd = 0xC0C0C0;
        // The bar runs from 0 to 100 and starts empty at every initialisation.
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
    }
    m_picture = SubclassDlgItem<CAnimatedPicture>(this, 1554);
    // The animation is coloured and drawn only when loading.gif loads; otherwise the control stays
    // blank.
    if (m_picture && m_picture->Load(QString::fromStdWString(Paths::ToWide(Paths::Reached(Paths::FromWide(m_exeDir + L"loading.gif")))))) {
        m_picture->SetBkColor(RGB(255, 255, 255));
        m_picture->Draw();
    }
    if (auto* text = GetDlgItem<QLabel>(1512)) {
        text->setAutoFillBackground(false);
    }
    return true;
}

void CLoadingDlg::paintEvent(QPaintEvent* event)
{
    // White behind every control, with a one-pixel border in place of the window frame.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    TemplateDialog::paintEvent(event);
}

void CLoadingDlg::SetText(const QString& text)
{
    if (auto* label = GetDlgItem<QLabel>(1512)) {
        // The blanks are stored with the text, so Text() returns them too: SetText("Reading") then
        // Text() gives "Reading" followed by 15 spaces.
        label->setText(text + QString(15, QLatin1Char(' ')));
    }
}

QString CLoadingDlg::Text() const
{
    const auto* label = GetDlgItem<QLabel>(1512);
    return label ? label->text() : QString();
}

void CLoadingDlg::SetPos(int position)
{
    if (m_bar) {
        m_bar->setValue(position);
    }
}

int CLoadingDlg::Pos() const
{
    return m_bar ? m_bar->value() : 0;
}
