// SpO2's About box and the maker's logo dialog that the About box opens when the access
// code is typed on the main keyboard's digit keys.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/ui/AboutBox.h"

#include <QImage>

#include <cstdint>
#include <functional>

class QIcon;
class QKeyEvent;

// The program's icon: the main window's and the About box's.
const QIcon& SpO2Icon();

// The Windows key code of a key press: main keyboard digits and letters as their ASCII
// codes, keypad digits 0x60..0x69, anything else 0xFF (which no code uses).
std::uint8_t VirtualKeyCode(const QKeyEvent& event);

class CAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int IDC_STATIC_VERSION = 1126;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // Looks at every key press in the box before its controls do; true when it consumed
    // it (the code was completed and the logo dialog has been shown).
    bool PreTranslateKey(const QKeyEvent& event);

    // How the logo dialog is shown; by default modally, without parent. Tests replace it.
    using LogoRunner = std::function<void()>;
    static void SetLogoRunner(LogoRunner runner);

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AboutKeyRing m_keys;
};

class CZVRLogo : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int IDC_STATIC_PRODUCT = 1175;
    static constexpr int IDC_STATIC_RIGHTS = 1176;
    static constexpr int IDC_STATIC_NOTICE = 1177;
    static constexpr int kLogoWidth = 70;
    static constexpr int kLogoHeight = 25;

    explicit CZVRLogo(QWidget* parent = nullptr);

    // The stored 70 x 25 picture.
    static QImage LogoImage();

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
};
