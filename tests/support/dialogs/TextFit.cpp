/*
 * Finds texts in a laid-out dialog that do not fit the room their control gives them. Checker
 * first checks the title, then every visible child with a nonzero control id whose nearest QDialog
 * ancestor is this dialog. For each child, the first hook that returns a TextRoom decides;
 * otherwise the widget's class picks a room rule, and FitLines or FitWrapped measures the text
 * against it. Misfits become TextMisfit records, which DescribeMisfit and MisfitTable render as
 * fixed columns. A text whose tooltip repeats it exactly is not reported.
 */
#include "tests/support/dialogs/TextFit.h"

#include "platform/dialogs/DialogTemplate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Room kept free beside a text, in pixels: the frame and focus line of a push button on
// each side, a group box's title inset on each side, a list heading's and a list cell's
// margins together.
constexpr int kButtonSide = 4;
// Used on each side of a group box's title, so a 200-pixel-wide group leaves 184 pixels for it.
constexpr int kGroupTitleSide = 8;
// Taken once from a column's width for the heading: a 100-pixel column gives its heading 92.
constexpr int kHeadingMargins = 8;
// Taken once per cell, and again after a check indicator or an icon.
constexpr int kCellMargins = 6;
// A title bar keeps room for the window icon, the close box and their margins.
constexpr int kTitleBarButtons = 70;
// A fully decorated title bar keeps 70 + 2 * 28 = 126 pixels, so a 400-pixel dialog leaves 274 for
// its caption.
constexpr int kTitleBarButton = 28; // each further box (minimise, maximise)
// Rows of a long list looked at: the texts of one kind, not every row of a big list.
constexpr int kRowsChecked = 100;

// needed is the size the text asks for. fits is the verdict against the room it was measured in.
struct Fit {
    QSize needed;
    bool fits = true;
};

// One line: its width; several lines (line breaks in the text): the widest and the height.
Fit FitLines(const QString& text, const QFontMetrics& metrics, const QRect& room)
{
    // Splitting on '\n' means a trailing newline adds an empty last line, which counts toward the
    // height.
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    // A single line uses the font height and is never judged on height. n lines need n times the
    // line spacing, with one pixel of slack: 3 lines at spacing 16 need 48 and fit a room 47 or
    // more high.
    const int height = lines.size() == 1 ? metrics.height() : static_cast<int>(lines.size()) * metrics.lineSpacing();
    const bool heightFits = lines.size() == 1 || height <= room.height() + 1;
    return {{width, height}, width <= room.width() && heightFits};
}

// Broken at word boundaries into the room's width: no line wider than the room (a word too
// long for it), and all lines within its height.
Fit FitWrapped(const QString& text, const QFont& font, const QRect& room)
{
    QString laidOut = text;
    // Hard breaks become QChar::LineSeparator so QTextLayout breaks the line there inside one
    // paragraph.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal width = 0;
    qreal height = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets the room's width. Its natural width can only go past that when a single
        // word cannot be broken.
        line.setLineWidth(room.width());
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
        ++lines;
    }
    layout.endLayout();
    // Rounding up means a text 120.2 pixels wide fails a 120-pixel room.
    const QSize needed(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    // One line is judged by its width, as an unwrapped text is; only further lines need height.
    return {needed, needed.width() <= room.width() && (lines <= 1 || needed.height() <= room.height() + 1)};
}

class Checker {
public:
    Checker(const QWidget& dialog, const std::vector<TextRoomHook>& hooks) : m_dialog(dialog), m_hooks(hooks) {}

    std::vector<TextMisfit> Run()
    {
        CheckTitle();
        for (const QWidget* widget : m_dialog.findChildren<QWidget*>()) {
            // Controls with id 0 are skipped. isVisibleTo judges visibility relative to the
            // dialog, so this works before the dialog is shown. The owner test leaves controls of
            // an embedded dialog to that dialog's own check.
            if (ControlId(widget) != 0 && widget->isVisibleTo(&m_dialog) && OwnerOf(*widget) == &m_dialog) {
                Check(*widget);
            }
        }
        // Moving out empties m_misfits, so each Checker is run once; FindTextMisfits builds a new
        // one per call.
        return std::move(m_misfits);
    }

private:
    // The dialog a control belongs to: a page embedded in the dialog has its own check.
    static const QWidget* OwnerOf(const QWidget& widget)
    {
        // Returns the nearest QDialog ancestor, or nullptr when there is none. Controls are
        // checked only when that ancestor is m_dialog itself.
        for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
            if (qobject_cast<const QDialog*>(parent)) {
                return parent;
            }
        }
        return nullptr;
    }

    void Add(const QWidget& widget, const QString& part, const QString& text, const Fit& fit, const QSize& room,
             const QString& toolTip)
    {
        // Shortened on purpose: the whole text is at hand under the mouse.
        if (fit.fits || (!toolTip.isEmpty() && toolTip == text)) {
            return;
        }
        m_misfits.push_back({ControlId(&widget), part, text, fit.needed, room});
    }

    void CheckText(const QWidget& widget, const QString& part, const QString& text, const QRect& room, bool wraps,
                   const QString& toolTip)
    {
        // Empty or whitespace-only texts have nothing that can be cut and are not measured.
        if (text.trimmed().isEmpty()) {
            return;
        }
        // Wrapped text needs the font for a full layout; a single run only needs the metrics.
        const Fit fit = wraps ? FitWrapped(text, widget.font(), room) : FitLines(text, widget.fontMetrics(), room);
        Add(widget, part, text, fit, room.size(), toolTip);
    }

    // The caption in the title bar the window system draws (none for a frameless window).
    void CheckTitle()
    {
        // A control embedded in another window, or a frameless one, has no caption drawn by the
        // window system.
        if (!m_dialog.isWindow() || m_dialog.windowFlags().testFlag(Qt::FramelessWindowHint)) {
            return;
        }
        const Qt::WindowFlags flags = m_dialog.windowFlags();
        // Without CustomizeWindowHint Qt leaves the boxes to the window manager, which draws
        // them all.
        const bool all = !flags.testFlag(Qt::CustomizeWindowHint);
        int buttons = kTitleBarButtons;
        if (all || flags.testFlag(Qt::WindowMinimizeButtonHint)) {
            buttons += kTitleBarButton;
        }
        if (all || flags.testFlag(Qt::WindowMaximizeButtonHint)) {
            buttons += kTitleBarButton;
        }
        const QString title = m_dialog.windowTitle();
        // The caption uses the application font, not the dialog's, and its room is the dialog
        // width less the title bar buttons. A narrow dialog can make this width negative, and then
        // any title fails.
        const QRect room(0, 0, m_dialog.width() - buttons, QFontMetrics(QApplication::font()).height());
        if (title.trimmed().isEmpty()) {
            return;
        }
        const Fit fit = FitLines(title, QFontMetrics(QApplication::font()), room);
        if (!fit.fits) {
            // Id 0 marks the caption, since no control id belongs to it.
            m_misfits.push_back({0, QStringLiteral("caption"), title, fit.needed, room.size()});
        }
    }

    void Check(const QWidget& widget)
    {
        // Hooks are tried in order, and the first that returns a room replaces the built-in rules
        // for this widget. If the hook also gives the rectangle actually drawn, the check is
        // whether the room contains it, and nothing is measured.
        for (const TextRoomHook& hook : m_hooks) {
            if (const std::optional<TextRoom> room = hook(widget)) {
                if (room->drawn) {
                    const Fit fit{room->drawn->size(), room->room.contains(*room->drawn)};
                    Add(widget, QStringLiteral("text"), room->text, fit, room->room.size(), widget.toolTip());
                } else {
                    CheckText(widget, QStringLiteral("text"), room->text, room->room, room->wraps, widget.toolTip());
                }
                return;
            }
        }
        // Widgets of any class not handled below go unchecked.
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            CheckLabel(*label);
        } else if (qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget)) {
            CheckIndicatorButton(static_cast<const QAbstractButton&>(widget));
        } else if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
            CheckPushButton(*button);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
            const QString title = WithoutMnemonics(group->title());
            // The title is measured as one line against the group's full width less 8 pixels on
            // each side.
            const QRect room = group->rect().adjusted(kGroupTitleSide, 0, -kGroupTitleSide, 0);
            CheckText(widget, QStringLiteral("title"), title, room, false, group->toolTip());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
            CheckCombo(*combo);
        } else if (const auto* list = qobject_cast<const QListWidget*>(&widget)) {
            CheckList(*list);
        } else if (const auto* table = qobject_cast<const QTableView*>(&widget)) {
            CheckTable(*table);
        }
    }

    void CheckLabel(const QLabel& label)
    {
        // A label that shows a pixmap has no text to check.
        if (!label.pixmap().isNull()) {
            return;
        }
        QString text = label.text();
        // Rich text is reduced to plain text so tags do not count toward the width. With AutoText,
        // Qt's own guess decides.
        if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        }
        const int margin = label.margin();
        // contentsRect already excludes the frame, and the margin is then removed on all four
        // sides.
        const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
        CheckText(label, QStringLiteral("text"), text, room, label.wordWrap(), label.toolTip());
    }

    void CheckIndicatorButton(const QAbstractButton& button)
    {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
        // The style's contents rectangle is the part beside the indicator, so the room follows
        // whatever style is in use.
        const QRect room = button.style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &button);
        // Mnemonic ampersands are not drawn, so they are stripped before measuring.
        CheckText(button, QStringLiteral("text"), WithoutMnemonics(button.text()), room, false, button.toolTip());
    }

    void CheckPushButton(const QPushButton& button)
    {
        // Four pixels come off each side. An icon takes its width plus another four from the left:
        // a 100-pixel button with a 16-pixel icon leaves 72.
        QRect room = button.rect().adjusted(kButtonSide, 0, -kButtonSide, 0);
        if (!button.icon().isNull()) {
            room.setLeft(room.left() + button.iconSize().width() + kButtonSide);
        }
        CheckText(button, QStringLiteral("text"), WithoutMnemonics(button.text()), room, false, button.toolTip());
    }

    void CheckCombo(const QComboBox& combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.editable = combo.isEditable();
        option.frame = combo.hasFrame();
        option.subControls = QStyle::SC_All;
        // Any item can become the shown one, so each of the first 100 items is measured against
        // the edit field's rectangle.
        const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
        for (int i = 0; i < std::min(combo.count(), kRowsChecked); ++i) {
            const QString tip = combo.itemData(i, Qt::ToolTipRole).toString();
            CheckText(combo, QStringLiteral("item %1").arg(i), combo.itemText(i), field, false, tip);
        }
    }

    int IndicatorRoom(const QWidget& view) const
    {
        // The style's indicator width plus the cell margins it is drawn with.
        return view.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &view) + kCellMargins;
    }

    void CheckList(const QListWidget& list)
    {
        const int width = list.viewport()->width();
        for (int i = 0; i < std::min(list.count(), kRowsChecked); ++i) {
            const QListWidgetItem* item = list.item(i);
            // Every row loses 6 pixels. A checkbox adds indicator + 6, and an icon adds icon width
            // + 6. With a 200-pixel viewport and a checkable row whose indicator is 13, 175
            // remain.
            int extra = kCellMargins;
            if (item->flags().testFlag(Qt::ItemIsUserCheckable)) {
                extra += IndicatorRoom(list);
            }
            if (!item->icon().isNull()) {
                extra += list.iconSize().width() + kCellMargins;
            }
            // The height is the whole viewport, and single lines are never judged on height
            // anyway.
            CheckText(list, QStringLiteral("item %1").arg(i), item->text(), QRect(0, 0, width - extra, list.viewport()->height()),
                      false, item->toolTip());
        }
    }

    void CheckTable(const QTableView& table)
    {
        const QAbstractItemModel* model = table.model();
        const QHeaderView* header = table.horizontalHeader();
        if (!model) {
            return;
        }
        int total = 0;
        QStringList headings;
        for (int column = 0; column < model->columnCount(); ++column) {
            // Hidden or zero-width columns are neither measured nor counted in the total width.
            if (table.isColumnHidden(column) || table.columnWidth(column) <= 0) {
                continue;
            }
            const int width = table.columnWidth(column);
            total += width;
            const QString heading = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            headings << heading;
            // Headings are measured only while the header is shown, but they still join the list
            // used for the "columns" report.
            if (!header->isHidden()) {
                const QString tip = model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
                const Fit fit = FitLines(heading, header->fontMetrics(), QRect(0, 0, width - kHeadingMargins, header->height()));
                if (!heading.trimmed().isEmpty()) {
                    Add(table, QStringLiteral("column %1").arg(column), heading, fit, QSize(width - kHeadingMargins, header->height()), tip);
                }
            }
            // Only the first 100 rows of each column are measured.
            for (int row = 0; row < std::min(model->rowCount(), kRowsChecked); ++row) {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data(Qt::DisplayRole).toString();
                int extra = kCellMargins;
                // A valid CheckStateRole means the cell draws a check indicator, which takes room
                // from the text.
                if (index.data(Qt::CheckStateRole).isValid()) {
                    extra += IndicatorRoom(table);
                }
                const Fit fit = FitLines(text, table.fontMetrics(), QRect(0, 0, width - extra, table.rowHeight(row)));
                if (!text.trimmed().isEmpty()) {
                    Add(table, QStringLiteral("cell %1,%2").arg(row).arg(column), text, fit, QSize(width - extra, table.rowHeight(row)),
                        index.data(Qt::ToolTipRole).toString());
                }
            }
        }
        // Columns that run past the list's edge leave the last ones cut behind it.
        const int room = table.viewport()->width();
        // Columns wider together than the viewport are reported once, as "columns", with the
        // headings joined by " | ".
        if (total > room && !headings.isEmpty()) {
            Add(table, QStringLiteral("columns"), headings.join(QStringLiteral(" | ")), {{total, header->height()}, false},
                QSize(room, header->height()), {});
        }
    }

    const QWidget& m_dialog;
    const std::vector<TextRoomHook>& m_hooks;
    std::vector<TextMisfit> m_misfits;
};

ColumnTable MisfitColumns()
{
    // Seven columns in the order MisfitCells fills them; the widths are passed to ColumnTable as
    // given.
    return ColumnTable({{QStringLiteral("dialog"), 34},
                        {QStringLiteral("language"), 20},
                        {QStringLiteral("id"), 7},
                        {QStringLiteral("part"), 12},
                        {QStringLiteral("needs"), 10},
                        {QStringLiteral("has"), 10},
                        {QStringLiteral("text"), 0}});
}

QStringList MisfitCells(const QString& dialog, const QString& language, const TextMisfit& misfit)
{
    // needs and has read as width x height, and the text is quoted so that leading or trailing
    // spaces show.
    return {dialog,
            language,
            QString::number(misfit.id),
            misfit.part,
            QStringLiteral("%1x%2").arg(misfit.needed.width()).arg(misfit.needed.height()),
            QStringLiteral("%1x%2").arg(misfit.room.width()).arg(misfit.room.height()),
            QLatin1Char('"') + misfit.text + QLatin1Char('"')};
}

} // namespace

std::vector<TextMisfit> FindTextMisfits(const QWidget& dialog, const std::vector<TextRoomHook>& hooks)
{
    // A fresh Checker per call, so misfits from earlier dialogs never carry over.
    return Checker(dialog, hooks).Run();
}

QString DescribeMisfit(const QString& dialog, const QString& language, const TextMisfit& misfit)
{
    // Builds a ColumnTable just to format this one line, so it lines up with MisfitTable's rows.
    return MisfitColumns().Line(MisfitCells(dialog, language, misfit));
}

MisfitTable::MisfitTable() : m_table(MisfitColumns()) {}

void MisfitTable::Add(const QString& dialog, const QString& language, const std::vector<TextMisfit>& misfits)
{
    for (const TextMisfit& misfit : misfits) {
        m_table.Add(MisfitCells(dialog, language, misfit));
    }
}

QString WithoutMnemonics(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // "&&" becomes "&" and "&File" becomes "File". An '&' in the last position stays, so "a&"
        // is kept as it is.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i; // "&&" keeps one "&"; "&x" keeps the x
        }
        shown += text[i];
    }
    return shown;
}

void SaveDialogShot(QWidget& widget, const QString& folder, QString name)
{
    // Shots are taken only when SUITE_SHOTS is set; otherwise nothing is grabbed or written.
    const char* shots = std::getenv("SUITE_SHOTS");
    if (!shots) {
        return;
    }
    // Slashes and spaces become underscores so the name stays one file name: "Set up/Main" becomes
    // "Set_up_Main".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QDir root(QString::fromLocal8Bit(shots));
    // The folder is created below the shots root. A failure to create it or to save the image is
    // ignored.
    root.mkpath(folder);
    widget.grab().toImage().save(root.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}
