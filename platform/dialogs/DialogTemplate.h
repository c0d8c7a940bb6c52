// Dialog resources as data: one template per dialog, built into a QDialog by one builder
// that converts dialog units with the dialog font and finds controls by id.
//
// Templates live in res/dialogs/<Name>.dlg and are compiled into the program as the Qt
// resource ":/dialogs/<Name>.dlg" (every file in that folder; nothing to register).
// The format is UTF-8 text, one statement per line; blank lines and lines starting with
// "#" are ignored; strings are in double quotes with \" and \\ as escapes:
//
//   DIALOG <x> <y> <width> <height> "<caption>" [style ...]
//   FONT <points> "<face>"                        (without it: 8 "Tahoma")
//   CONTROL <id> <kind> <x> <y> <width> <height> "<text>" [style ...]
//
// Rectangles are in dialog units: x and width in quarters of the font's average character
// width, y and height in eighths of its height. Controls keep the file's order, which is
// also the tab order; ids need not be unique (labels usually share -1).
//
// Dialog styles: popup child caption sysmenu modalframe thickframe minimizebox maximizebox
//   center. Without "caption" there is no title bar; without "sysmenu" no close box;
//   without "thickframe" the size is fixed; "child" makes a page to embed in another window.
// Control kinds and the widget each becomes:
//   static QLabel, picture QLabel, frame QFrame, edit QLineEdit (QPlainTextEdit with
//   "multiline"), button QPushButton, checkbox QCheckBox, radio QRadioButton, groupbox
//   QGroupBox, combobox QComboBox, listbox QListWidget, listview QTableWidget (a report
//   list: one row per item, no row header), progress QProgressBar, slider QSlider,
//   date QDateEdit, time QTimeEdit, custom QFrame (a place for a widget of the caller's).
// Control styles (any kind): disabled hidden group tabstop notabstop border.
//   static: left center right noprefix sunken; frame: hline vline box sunken;
//   edit: multiline readonly password number center right; button: default;
//   checkbox: 3state; combobox: dropdown (editable) dropdownlist (the default) sort (items
//   kept in sorted-list order: "1_a" "10_b" "2_c");
//   listbox: multisel (a click toggles its row) or extendedsel (Shift and Ctrl extend the
//   selection); listview: singlesel showselalways noheader nosortheader;
//   slider: vertical; date: calendar (a month calendar drops down to pick from).
// Radio buttons form one exclusive group per run of controls that starts at a "group".
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

struct DialogControl {
    int id = 0;
    QString kind;
    QRect rect; // dialog units
    QString text;
    QStringList styles;

    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

struct DialogTemplate {
    QString name;
    QRect rect; // dialog units
    QString caption;
    QStringList styles;
    QString fontFace = QStringLiteral("Tahoma");
    int fontPoints = 8;
    std::vector<DialogControl> controls;

    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
    // The first control with the id, or null.
    const DialogControl* Find(int id) const;

    // Reads a template from its text; on failure nothing and, when asked, a message with
    // the line number.
    static std::optional<DialogTemplate> Parse(const QString& text, QString* error = nullptr);
    // Reads ":/dialogs/<name>.dlg"; nothing when it is missing or does not parse (the
    // message goes to the Qt warning output).
    static std::optional<DialogTemplate> Load(const QString& name);
    // The names of every compiled-in template.
    static QStringList Names();
};

// Dialog units of one font, as Windows computes them: the base width is the average width
// of the 52 letters (rounded), the base height the font's height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(const QRect& units) const;

private:
    int m_baseX;
    int m_baseY;
};

// The template's font (registered fonts, CJK fallback).
QFont TemplateFont(const DialogTemplate& dialogTemplate);

// Fills an empty dialog: title, window flags, font, fixed size, and one widget per control
// placed in pixels. Each control's id is kept on its widget for FindControl.
void BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog);
// The same on a new dialog.
std::unique_ptr<QDialog> BuildDialog(const DialogTemplate& dialogTemplate, QWidget* parent);

// The id a built control carries; 0 for any other widget.
int ControlId(const QWidget* widget);
// Gives a widget made by the caller the id of a control, so FindControl finds it (a control
// replaced by a widget of its own kind).
void SetControlId(QWidget* widget, int id);
// The first control of a built dialog with the id, or null.
QWidget* FindControl(const QWidget* dialog, int id);
// As above, null also when the control is not a T.
template <class T>
T* FindControl(const QWidget* dialog, int id)
{
    return dynamic_cast<T*>(FindControl(dialog, id));
}
