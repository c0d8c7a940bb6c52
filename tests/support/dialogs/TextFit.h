// Whether every text of a built dialog fits its control in the control's font: labels,
// buttons, check boxes, group titles, combo-box items, list items, list headings and cells.
// A text wider (or, where it wraps, taller) than the room its control gives it is a misfit;
// so is a list whose columns run past its edge. A text shown shortened on purpose, with the
// whole text as its tooltip, fits. The caption fits its title bar beside the window's icon
// and the boxes the window manager draws (all of them unless the window names its own).
#pragma once

#include "tests/support/ColumnTable.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

struct TextMisfit {
    int id = 0;          // the control's id
    QString part;        // which text of the control: "text", "item 2", "column 1", "cell 0,3", ...
    QString text;
    QSize needed;        // the text's size in pixels
    QSize room;          // the room the control gives it
};

// The room a control of a kind the check does not know gives its text (a control that paints
// itself); nothing for a widget the hook does not know.
struct TextRoom {
    QString text;
    QRect room;          // in the control's coordinates
    bool wraps = false;  // breaks at word boundaries onto further lines
    // Where the control drew the text (its lines together), where the hook has looked: that
    // is checked against the room instead of the text measured in the control's font.
    std::optional<QRect> drawn;
};
using TextRoomHook = std::function<std::optional<TextRoom>(const QWidget&)>;

// Every misfit among the visible controls of the dialog (widgets with a control id).
std::vector<TextMisfit> FindTextMisfits(const QWidget& dialog, const std::vector<TextRoomHook>& hooks = {});

// One line of a table of offenders: dialog, language, control, part, sizes and the text.
QString DescribeMisfit(const QString& dialog, const QString& language, const TextMisfit& misfit);

// The misfits of many dialogs and languages gathered into one table.
class MisfitTable {
public:
    MisfitTable();
    void Add(const QString& dialog, const QString& language, const std::vector<TextMisfit>& misfits);
    bool Empty() const { return m_table.Empty(); }
    int Count() const { return m_table.Count(); }
    // A header line and one line per misfit.
    QString Table() const { return m_table.Table(); }

private:
    ColumnTable m_table;
};

// Saves a shot of the widget as $SUITE_SHOTS/<folder>/<name>.png (when set), the folder made
// as needed; blanks and "/" in the name become "_".
void SaveDialogShot(QWidget& widget, const QString& folder, QString name);

// The displayed text of a button or group title: "&&" gives "&", a single "&" marks a mnemonic.
QString WithoutMnemonics(const QString& text);
