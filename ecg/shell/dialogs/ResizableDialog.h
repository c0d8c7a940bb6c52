// The base of Talvix's skinned dialogs: a frameless window from its template with a title
// band (the stretched title picture and the caption), its own caption buttons at the top
// right (close, minimise, settings, help, maximise), up to ten page tabs in the band each
// showing one page below it, a one-pixel border round the page area, dragging by the band,
// controls anchored to the client size, and the dialog's background colour behind every
// control. Escape and Enter never close it; the program's close message cancels it.
#pragma once

#include "ecg/shell/SkinLayout.h"
#include "ecg/shell/dialogs/ImageButton.h"
#include "platform/dialogs/TemplateDialog.h"
#include "platform/painting/GdiObjects.h"

#include <QImage>
#include <QPoint>

#include <array>
#include <optional>
#include <vector>

inline constexpr int SC_CLOSE = 0xF060;
inline constexpr int SC_MINIMIZE = 0xF020;
inline constexpr int SC_MAXIMIZE = 0xF030;
inline constexpr int SC_RESTORE = 0xF120;

class CResizableDialog : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kSettingsButtonId = 1030;
    static constexpr int kHelpButtonId = 1031;
    static constexpr int kFirstPageButtonId = 1000;

    // The caption is already translated; the title picture is "title.png" of the program
    // folder, read now (a missing one leaves the band in the background colour).
    CResizableDialog(const QString& templateName, QWidget* parent, int pageCount, bool titleImageUsed,
                     const QString& caption, int titleBandHeight, COLORREF background);

    // The id of the program's close message; a dialog that receives it cancels.
    static void SetCloseMessage(unsigned message);

    // Controls that follow the dialog's size.
    void AnchorControl(QWidget* control, Anchor topLeft, Anchor bottomRight = ANCHOR_NONE);

    CImageButton& GetCaptionButton(CaptionButton which) { return *m_captionButtons[static_cast<size_t>(which)]; }
    CImageButton& GetPageButton(int index) { return *m_pageButtons[static_cast<size_t>(index)]; }
    // Set by the derived dialog before the base initialisation; not owned.
    void SetPage(int index, QWidget* page) { m_pages[static_cast<size_t>(index)] = page; }
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_nCurrentPage; }
    RECT TitleRect() const { return m_titleRect; }
    RECT PageRect() const { return m_pageRect; }
    bool IsMaximised() const { return m_maximised; }
    bool HasTitleImage() const { return !m_titleImage.isNull(); }

    // The command of a button: caption buttons by their system command, page buttons by
    // 1000 + index. True when handled.
    virtual bool OnCommand(int id);
    // A click on a page button that is not the current one.
    virtual int SwitchPage(int) { return 0; }

protected:
    // Derived dialogs call this from their own OnInitDialog, after creating their pages.
    bool OnInitDialog() override;
    void SetCurrentPage(int index) { m_nCurrentPage = index; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        QWidget* control;
        AnchorEntry entry;
    };

    RECT Client() const;
    void RepositionAnchored();
    void SystemCommand(int command);
    void Maximise();
    void Restore();
    // The band and the white tabs as the dialog paints them, given to the transparent buttons.
    void RefreshBackground();

    int m_pageCount;
    COLORREF m_background;
    int m_titleBandHeight;
    bool m_titleImageUsed;
    QString m_caption;
    QImage m_titleImage;
    std::array<CImageButton*, kCaptionButtonCount> m_captionButtons{};
    std::array<CImageButton*, kMaxPages> m_pageButtons{};
    std::array<QWidget*, kMaxPages> m_pages{};
    int m_nCurrentPage = 0;
    RECT m_titleRect{};
    RECT m_pageRect{};
    std::vector<Layout> m_layout;
    bool m_initialised = false;
    bool m_maximised = false;
    QRect m_normalGeometry;
    QImage m_painted;          // the band and tabs last given to the buttons
    QImage m_scaledTitle;      // the title picture at the band's size
    CFont m_captionFont;
    bool m_backgroundDirty = true;
    std::optional<QPoint> m_dragFrom;   // where a manual drag grabbed the window
};
