/*
 * Fills the About box from the language table and the custom ini, and watches its key presses. An
 * event filter on the box and its children hands each press once to PreTranslateKey, which turns
 * it into a key code for m_keys. When the key ring reports its code complete, the logo dialog runs
 * through the shared runner slot, or modally when no runner is set. The logo dialog shows fixed
 * texts and paints a picture rebuilt from bottom-up 32-bit rows.
 */
#include "spo2/ui/dialogs/AboutDlg.h"

#include "common/language/LngTable.h"
#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <array>

namespace {

QString Q(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

CAboutDlg::LogoRunner& LogoRunnerSlot()
{
    // There is one runner for the whole program, empty until SetLogoRunner fills it; an empty
    // runner makes PreTranslateKey fall back to a modal logo dialog.
    static CAboutDlg::LogoRunner runner;
    return runner;
}

// The maker's names; they are not translated.
constexpr const char* kMakerName = "Tolvek Medical Electronics Co., Ltd.";
constexpr const char* kProductName = "Venmora Pulse Oximetry Software";
constexpr const char* kRightsStatement = "Venmora is a trademark of Tolvek Medical Electronics Co., Ltd.";
constexpr const char* kRightsNotice = "Copyright (C) 2019-2026 Tolvek. All rights reserved.";

// 70 x 25 pixels, 32 bits each (blue, green, red, 0), bottom row first.
constexpr std::array<unsigned char, 7000> kLogoPixels = {
#include "spo2/ui/dialogs/ZVRLogoPixels.inc"
};

} // namespace

const QIcon& SpO2Icon()
{
    static const QIcon icon(QStringLiteral(":/spo2/SpO2.png"));
    return icon;
}

std::uint8_t VirtualKeyCode(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int digit = key - Qt::Key_0;
        // The keypad's digit keys have key codes of their own.
        return static_cast<std::uint8_t>((event.modifiers() & Qt::KeypadModifier) ? 0x60 + digit : '0' + digit);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::uint8_t>('A' + (key - Qt::Key_A));
    return 0xFF;
}

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(QStringLiteral("CAboutDlg"), parent)
{
    // Every key press of the box passes here first, whichever control has the focus.
    installEventFilter(this);
    // Only children that exist when the constructor runs get the filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::SetLogoRunner(LogoRunner runner)
{
    LogoRunnerSlot() = std::move(runner);
}

bool CAboutDlg::OnInitDialog()
{
    setWindowTitle(Q(GetLngText(STR_About)));
    setWindowIcon(SpO2Icon());
    // The template's picture control shows the program's icon.
    if (auto* icon = GetDlgItem<QLabel>(-1))
        icon->setPixmap(SpO2Icon().pixmap(icon->size()));
    std::wstring custom;
    GetCustomIni().GetValue(IniName::Other, IniName::Version, custom);
    if (auto* version = GetDlgItem<QLabel>(IDC_STATIC_VERSION))
        version->setText(Q(AboutVersionText(GetLngText(STATIC_Version), custom)));
    if (auto* ok = GetDlgItem<QPushButton>(IDOK))
        ok->setText(Q(GetLngText(BTN_Ok)));
    return true;
}

bool CAboutDlg::PreTranslateKey(const QKeyEvent& event)
{
    // False lets the key go on to the control that has the focus.
    if (!m_keys.Press(VirtualKeyCode(event)))
        return false;
    if (LogoRunnerSlot()) {
        LogoRunnerSlot()();
    } else {
        CZVRLogo logo(nullptr);
        logo.DoModal();
    }
    return true;
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // A key travels from the focus widget up to the box; only its first stop counts.
        QWidget* focus = QApplication::focusWidget();
        // The filter sits on the box and on every child, so a key the focus widget does not take
        // would reach the filter again at each parent on its way up. Counting only the focus
        // widget, or the box itself when the focus lies outside it, feeds the ring each press
        // once.
        const bool first = focus && (focus == this || isAncestorOf(focus)) ? watched == focus : watched == this;
        if (first)
            return PreTranslateKey(static_cast<const QKeyEvent&>(*event));
    }
    return TemplateDialog::eventFilter(watched, event);
}

CZVRLogo::CZVRLogo(QWidget* parent) : TemplateDialog(QStringLiteral("CZVRLogo"), parent) {}

QImage CZVRLogo::LogoImage()
{
    // Each stored row is 70 x 4 = 280 bytes, and 25 rows make the array's 7000. Stored row 0 lands
    // on scanline 24, and the stored blue, green, red bytes are reordered into qRgb's red, green,
    // blue.
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    for (int row = 0; row < kLogoHeight; ++row) {
        // Bottom-up: the first stored row is the picture's last.
        const unsigned char* source = kLogoPixels.data() + static_cast<size_t>(row) * kLogoWidth * 4;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(kLogoHeight - 1 - row));
        for (int x = 0; x < kLogoWidth; ++x)
            line[x] = qRgb(source[x * 4 + 2], source[x * 4 + 1], source[x * 4]);
    }
    return image;
}

bool CZVRLogo::OnInitDialog()
{
    // The title and labels use the fixed strings above, not the language table.
    setWindowTitle(QString::fromLatin1(kMakerName));
    const std::pair<int, const char*> texts[] = {
        {IDC_STATIC_PRODUCT, kProductName}, {IDC_STATIC_RIGHTS, kRightsStatement}, {IDC_STATIC_NOTICE, kRightsNotice}};
    for (const auto& [id, text] : texts) {
        if (auto* label = GetDlgItem<QLabel>(id))
            label->setText(QString::fromLatin1(text));
    }
    return true;
}

void CZVRLogo::paintEvent(QPaintEvent* event)
{
    TemplateDialog::paintEvent(event);
    QPainter painter(this);
    CDC dc(painter);
    // The picture is rebuilt on every paint and drawn 2 pixels in, covering (2, 2) to (72, 27).
    dc.DrawImage(RECT{2, 2, 2 + kLogoWidth, 2 + kLogoHeight}, LogoImage());
}
