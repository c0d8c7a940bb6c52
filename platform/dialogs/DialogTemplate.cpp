/*
 * Turns dialog template text into a DialogTemplate and builds Qt dialogs from it. Parse passes
 * each statement to ParseLine, which checks keywords, numbers and styles against the kind table.
 * BuildDialog looks up the same table by kind to create one widget per control, converting dialog
 * units to pixels through DialogUnits measured on the template's font. Each built widget carries
 * its id in a dynamic property that ControlId, SetControlId and FindControl read and write.
 */
#include "platform/dialogs/DialogTemplate.h"

#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/TemplateText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QtEndian>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtDebug>

#include <cmath>
#include <functional>

namespace {

using namespace TemplateText;

// The dynamic property that holds a built widget's control id; every reader and writer of ids must
// use this same name.
constexpr const char* kIdProperty = "dialogControlId";

// Styles every control accepts, then each kind's own.
constexpr const char* kCommonStyles = "disabled hidden group tabstop notabstop border";
constexpr const char* kDialogStyles = "popup child caption sysmenu modalframe thickframe minimizebox maximizebox center";

// One row of the kind table: the kind name a CONTROL line uses, the styles that kind adds to the
// common ones, and the function that makes its widget under the dialog.
struct ControlFactory {
    const char* kind;
    const char* styles;
    std::function<QWidget*(const DialogControl&, QWidget*)> create;
};

// A static control shows "&x" as an underlined x and "&&" as "&" unless it is "noprefix";
// a plain-text label shows the text as it stands, so drop the markers here.
QString StaticText(const DialogControl& control)
{
    if (control.Has("noprefix")) {
        return control.text;
    }
    QString out;
    out.reserve(control.text.size());
    for (qsizetype i = 0; i < control.text.size(); ++i) {
        // An ampersand skips to the next character and copies that: "&&Save" becomes "&Save" and
        // "&File" becomes "File"; a final lone "&" has no next character and is copied as it is.
        if (control.text[i] == QLatin1Char('&') && i + 1 < control.text.size()) {
            ++i;
        }
        out += control.text[i];
    }
    return out;
}

QWidget* CreateStatic(const DialogControl& control, QWidget* parent)
{
    auto* label = new QLabel(StaticText(control), parent);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (control.Has("center")) {
        horizontal = Qt::AlignHCenter;
    } else if (control.Has("right")) {
        horizontal = Qt::AlignRight;
    }
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (control.Has("sunken")) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    } else if (control.Has("border")) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    return label;
}

QWidget* CreatePicture(const DialogControl& control, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    if (control.Has("sunken")) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    } else if (control.Has("border")) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    return label;
}

QWidget* CreateFrame(const DialogControl& control, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    int shape = QFrame::Box;
    if (control.Has("hline")) {
        shape = QFrame::HLine;
    } else if (control.Has("vline")) {
        shape = QFrame::VLine;
    }
    // Lines are always drawn sunken; a box is sunken only with the "sunken" style and plain
    // otherwise.
    frame->setFrameStyle(shape | (control.Has("sunken") || shape != QFrame::Box ? QFrame::Sunken : QFrame::Plain));
    return frame;
}

QWidget* CreateEdit(const DialogControl& control, QWidget* parent)
{
    if (control.Has("multiline")) {
        auto* edit = new QPlainTextEdit(control.text, parent);
        edit->setReadOnly(control.Has("readonly"));
        return edit;
    }
    auto* edit = new QLineEdit(control.text, parent);
    edit->setReadOnly(control.Has("readonly"));
    if (control.Has("password")) {
        edit->setEchoMode(QLineEdit::Password);
    }
    if (control.Has("number")) {
        // The validator accepts digits only, and also an empty text.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    if (control.Has("center")) {
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    } else if (control.Has("right")) {
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return edit;
}

QWidget* CreateButton(const DialogControl& control, QWidget* parent)
{
    auto* button = new QPushButton(control.text, parent);
    // With autoDefault a button becomes the default while it has focus; "default" marks the one
    // Enter presses otherwise.
    button->setAutoDefault(true);
    button->setDefault(control.Has("default"));
    return button;
}

QWidget* CreateCheckBox(const DialogControl& control, QWidget* parent)
{
    auto* box = new QCheckBox(control.text, parent);
    box->setTristate(control.Has("3state"));
    return box;
}

QWidget* CreateRadio(const DialogControl& control, QWidget* parent)
{
    return new QRadioButton(control.text, parent);
}

QWidget* CreateGroupBox(const DialogControl& control, QWidget* parent)
{
    return new QGroupBox(control.text, parent);
}

// The order of a sorted Windows list: symbols and punctuation before digits, digits before
// letters, letters ignoring case; so "1_a" < "10_b" < "2_c". Each character becomes a class
// mark and its folded form, so that comparing the keys code unit by code unit gives that order.
QString SortedListKey(const QString& text)
{
    QString key;
    key.reserve(2 * text.size());
    for (const QChar c : text) {
        const QChar folded = c.toLower();
        // "1_a" becomes "110_2a" and "10_b" becomes "11100_2b": at the third unit the underscore's
        // class mark '0' beats the digit's '1', so "1_a" comes first; "2_c" becomes "120_2c" and
        // comes after both at the second unit.
        key += QLatin1Char(c.isDigit() ? '1' : c.isLetter() ? '2' : '0');
        key += folded;
    }
    return key;
}

// "sort": every item added lands at its place in that order (equal texts keep the order
// they came in), with its item data; the selection stays on its item.
void KeepSorted(QComboBox* combo)
{
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (!model)
        return;
    // The key lives in its own data role past Qt::UserRole, so the shown text is left as it is;
    // the model sorts on that role.
    constexpr int kSortKeyRole = Qt::UserRole + 0x5047;
    model->setSortRole(kSortKeyRole);
    // Each batch of inserted rows gets its keys, then the whole model is sorted again on column 0,
    // so rows added one by one or together end in the same places.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, [model](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            QStandardItem* item = model->item(row);
            item->setData(SortedListKey(item->text()), kSortKeyRole);
        }
        model->sort(0);
    });
}

QWidget* CreateComboBox(const DialogControl& control, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // "dropdown" makes the text editable; without it, as with "dropdownlist", the user can only
    // pick items.
    combo->setEditable(control.Has("dropdown"));
    // A Windows combo box never turns typed text into an item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (control.Has("sort"))
        KeepSorted(combo);
    return combo;
}

QWidget* CreateListBox(const DialogControl& control, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    // multisel: each click toggles its row; extendedsel: a click selects one row, Shift
    // extends to a range and Ctrl toggles, as a Windows extended-selection list.
    QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection;
    // extendedsel is tested first, though ParseLine refuses a control that has both styles.
    if (control.Has("extendedsel")) {
        mode = QAbstractItemView::ExtendedSelection;
    } else if (control.Has("multisel")) {
        mode = QAbstractItemView::MultiSelection;
    }
    list->setSelectionMode(mode);
    return list;
}

QWidget* CreateListView(const DialogControl& control, QWidget* parent)
{
    auto* list = new QTableWidget(parent);
    list->setColumnCount(0);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the parent's font height plus 4 pixels; BuildDialog sets the
    // dialog's font before it creates controls, so this follows the template font.
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(parent->font()).height() + 4);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(control.Has("singlesel") ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setSortingEnabled(false);
    QHeaderView* header = list->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // "nosortheader" only stops header clicks; sorting is off in either case.
    header->setSectionsClickable(!control.Has("nosortheader"));
    header->setVisible(!control.Has("noheader"));
    return list;
}

QWidget* CreateProgress(const DialogControl&, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
}

QWidget* CreateSlider(const DialogControl& control, QWidget* parent)
{
    return new QSlider(control.Has("vertical") ? Qt::Vertical : Qt::Horizontal, parent);
}

QWidget* CreateDate(const DialogControl& control, QWidget* parent)
{
    auto* date = new QDateEdit(parent);
    date->setCalendarPopup(control.Has("calendar"));
    return date;
}

QWidget* CreateTime(const DialogControl&, QWidget* parent)
{
    return new QTimeEdit(parent);
}

QWidget* CreateCustom(const DialogControl& control, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    if (control.Has("border")) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    return frame;
}

const std::vector<ControlFactory>& Factories()
{
    // Built once on first use and never changed, so the pointers FindFactory returns into it stay
    // valid.
    static const std::vector<ControlFactory> factories = {
        {"static", "left center right noprefix sunken", CreateStatic},
        {"picture", "sunken", CreatePicture},
        {"frame", "hline vline box sunken", CreateFrame},
        {"edit", "multiline readonly password number center right", CreateEdit},
        {"button", "default", CreateButton},
        {"checkbox", "3state", CreateCheckBox},
        {"radio", "", CreateRadio},
        {"groupbox", "", CreateGroupBox},
        {"combobox", "dropdown dropdownlist sort", CreateComboBox},
        {"listbox", "multisel extendedsel", CreateListBox},
        {"listview", "singlesel showselalways noheader nosortheader", CreateListView},
        {"progress", "", CreateProgress},
        {"slider", "vertical", CreateSlider},
        {"date", "calendar", CreateDate},
        {"time", "", CreateTime},
        {"custom", "", CreateCustom},
    };
    return factories;
}

const ControlFactory* FindFactory(const QString& kind)
{
    for (const ControlFactory& factory : Factories()) {
        // Kinds match exactly and with case; a kind missing from the table gives null.
        if (kind == QLatin1String(factory.kind)) {
            return &factory;
        }
    }
    return nullptr;
}

bool ParseLine(const QStringList& tokens, DialogTemplate& result, bool& seenDialog, QString& error)
{
    // Reading tokens[0] needs a token list that is not empty.
    const QString keyword = tokens[0];
    std::vector<int> numbers;
    if (keyword == QLatin1String("DIALOG")) {
        // A second DIALOG line is refused even when well formed; the caption must be the token at
        // index 5, right after four integers.
        if (seenDialog || !ToInts(tokens, 1, 4, numbers) || !IsString(tokens, 5)) {
            error = seenDialog ? QStringLiteral("second DIALOG line")
                               : QStringLiteral("expected DIALOG x y width height \"caption\" [style ...]");
            return false;
        }
        seenDialog = true;
        result.rect = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        // mid(1) drops the token's first character, the mark that IsString checked; the styles are
        // every token after the caption.
        result.caption = tokens[5].mid(1);
        result.styles = tokens.mid(6);
        return CheckStyles(result.styles, Words(kDialogStyles), error);
    }
    if (keyword == QLatin1String("FONT")) {
        // The size check refuses anything after the face, and the point size must be positive:
        // "FONT 0" with a face fails.
        if (!ToInts(tokens, 1, 1, numbers) || !IsString(tokens, 2) || tokens.size() != 3 || numbers[0] <= 0) {
            error = QStringLiteral("expected FONT points \"face\"");
            return false;
        }
        result.fontPoints = numbers[0];
        result.fontFace = tokens[2].mid(1);
        return true;
    }
    if (keyword == QLatin1String("CONTROL")) {
        bool idOk = false;
        DialogControl control;
        // The id is read on its own so a missing or non-numeric id sets idOk false and fails the
        // line; negative ids such as -1 pass.
        control.id = tokens.size() > 1 ? tokens[1].toInt(&idOk) : 0;
        if (!idOk || tokens.size() < 3 || !ToInts(tokens, 3, 4, numbers) || !IsString(tokens, 7)) {
            error = QStringLiteral("expected CONTROL id kind x y width height \"text\" [style ...]");
            return false;
        }
        control.kind = tokens[2];
        const ControlFactory* factory = FindFactory(control.kind);
        if (!factory) {
            error = QStringLiteral("unknown control kind \"%1\"").arg(control.kind);
            return false;
        }
        control.rect = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        control.text = tokens[7].mid(1);
        control.styles = tokens.mid(8);
        // A style passes when it is common to all kinds or belongs to this kind: "sort" passes for
        // a combobox but fails for an edit.
        if (!CheckStyles(control.styles, Words(kCommonStyles) + Words(factory->styles), error)) {
            return false;
        }
        if (control.Has("multisel") && control.Has("extendedsel")) {
            error = QStringLiteral("\"multisel\" and \"extendedsel\" exclude each other");
            return false;
        }
        result.controls.push_back(std::move(control));
        return true;
    }
    error = QStringLiteral("unknown statement \"%1\"").arg(keyword);
    return false;
}

Qt::WindowFlags FlagsFor(const DialogTemplate& t)
{
    if (t.Has("child")) {
        // "child" gives a plain widget and ignores every other dialog style, so the page can be
        // embedded in another window.
        return Qt::Widget;
    }
    // CustomizeWindowHint turns off Qt's default title bar buttons, so only the hints added below
    // show: "caption" without "sysmenu" gives a title with no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.Has("caption")) {
        flags |= Qt::WindowTitleHint;
    }
    if (t.Has("sysmenu")) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (t.Has("minimizebox")) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (t.Has("maximizebox")) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Rounds half away from zero: MulDiv(5, 7, 4) is (35 + 2) / 4 = 9 and MulDiv(-5, 7, 4) is (-35
    // - 2) / 4 = -9; the product is taken in 64 bits, and the denominator must not be zero.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The character height Windows gives the font: its OS/2 table's Windows ascent and descent,
// each scaled to the pixel size and rounded. Qt measures with the typographic metrics,
// which make Tahoma 8 two pixels shorter and every dialog squat.
int WindowsTextHeight(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    // The size checks keep both two-byte reads inside the tables (offset 76 needs 78 bytes, offset
    // 18 needs 20); a font lacking the tables, or with zero units per em, falls back to Qt's
    // height.
    if (os2.size() >= 78 && head.size() >= 20) {
        const auto field = [](const QByteArray& table, int offset) {
            return qFromBigEndian<quint16>(table.constData() + offset);
        };
        const double unitsPerEm = field(head, 18);
        if (unitsPerEm > 0) {
            const double scale = raw.pixelSize() / unitsPerEm;
            // Ascent and descent are rounded separately and then added, so two parts of 5.5 pixels
            // give 12, not 11.
            return static_cast<int>(std::lround(field(os2, 74) * scale) + std::lround(field(os2, 76) * scale));
        }
    }
    return QFontMetrics(font).height();
}

} // namespace

// A linear search in file order, so among shared ids such as -1 the first control wins.
const DialogControl* DialogTemplate::Find(int id) const
{
    for (const DialogControl& control : controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

std::optional<DialogTemplate> DialogTemplate::Parse(const QString& text, QString* error)
{
    DialogTemplate result;
    bool seenDialog = false;
    QString message;
    // Every statement goes to ParseLine with the same result and seenDialog, so what the DIALOG
    // line set carries over to later lines; on failure message holds the text passed back.
    const bool parsed = TemplateText::ForEachStatement(
        text, [&](const QStringList& tokens, QString& lineError) { return ParseLine(tokens, result, seenDialog, lineError); },
        message);
    if (!parsed) {
        if (error) {
            *error = message;
        }
        return std::nullopt;
    }
    // A text of only FONT and CONTROL lines passes line by line but is refused here, as it has no
    // dialog rectangle.
    if (!seenDialog) {
        if (error) {
            *error = QStringLiteral("no DIALOG line");
        }
        return std::nullopt;
    }
    return result;
}

std::optional<DialogTemplate> DialogTemplate::Load(const QString& name)
{
    // The name maps to a Qt resource path, so "About" reads ":/dialogs/About.dlg"; the name is
    // stored only after parsing succeeds.
    QFile file(QStringLiteral(":/dialogs/%1.dlg").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "dialog template" << name << "is missing";
        return std::nullopt;
    }
    QString error;
    auto result = Parse(QString::fromUtf8(file.readAll()), &error);
    if (!result) {
        qWarning() << "dialog template" << name << error;
        return std::nullopt;
    }
    result->name = name;
    return result;
}

QStringList DialogTemplate::Names()
{
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/dialogs")).entryList({QStringLiteral("*.dlg")}, QDir::Files)) {
        // chopped(4) removes ".dlg", leaving the names Load takes.
        names << file.chopped(4);
    }
    return names;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width of the 52 letters; adding 1 and halving rounds it: a
    // 338-pixel run gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of 6.5.
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = WindowsTextHeight(font);
}

int DialogUnits::ToPixelsX(int units) const
{
    // With a base width of 7, 50 units give (350 + 2) / 4 = 88 pixels.
    return MulDiv(units, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    // With a base height of 13, 14 units give (182 + 4) / 8 = 23 pixels.
    return MulDiv(units, m_baseY, 8);
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    // With base width 6, x = 3 and width 3 give left (18 + 2) / 4 = 5 and right (36 + 2) / 4 = 9,
    // a width of 4 pixels, where converting the width alone would give 5.
    const int left = ToPixelsX(units.x());
    const int top = ToPixelsY(units.y());
    // Both edges are mapped, so neighbouring controls never overlap by rounding.
    const int right = ToPixelsX(units.x() + units.width());
    const int bottom = ToPixelsY(units.y() + units.height());
    return QRect(left, top, right - left, bottom - top);
}

QFont TemplateFont(const DialogTemplate& dialogTemplate)
{
    return DialogFont(dialogTemplate.fontFace, dialogTemplate.fontPoints);
}

void BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog)
{
    const QFont font = TemplateFont(dialogTemplate);
    const DialogUnits units(font);
    dialog.setWindowFlags(FlagsFor(dialogTemplate));
    dialog.setWindowTitle(dialogTemplate.caption);
    dialog.setFont(font);
    // Only the template's size is converted; its x and y do not place the dialog.
    const QSize size = units.ToPixels(QRect(QPoint(0, 0), dialogTemplate.rect.size())).size();
    // "thickframe" leaves the dialog resizable from the computed starting size; otherwise the size
    // is fixed.
    if (dialogTemplate.Has("thickframe")) {
        dialog.resize(size);
    } else {
        dialog.setFixedSize(size);
    }

    QButtonGroup* radioGroup = nullptr;
    for (const DialogControl& control : dialogTemplate.controls) {
        const ControlFactory* factory = FindFactory(control.kind);
        if (!factory) {
            continue; // Parse accepts only known kinds
        }
        QWidget* widget = factory->create(control, &dialog);
        // Ids may repeat (labels share -1), so the object names built from them may repeat as
        // well.
        widget->setProperty(kIdProperty, control.id);
        widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        QRect rect = units.ToPixels(control.rect);
        if (control.kind == QLatin1String("combobox")) {
            // A Windows combo box's height includes its drop-down list.
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);
        widget->setEnabled(!control.Has("disabled"));
        if (control.Has("hidden")) {
            widget->hide();
        }
        if (control.Has("notabstop")) {
            // ClickFocus keeps the widget out of the Tab order while it still takes focus on a
            // click; "tabstop" needs nothing, as widgets keep their own focus policy.
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        if (control.kind == QLatin1String("groupbox")) {
            widget->lower(); // a frame drawn behind the controls it surrounds
        }
        // Any control with "group", not only a radio, ends the current run, so the next radio
        // starts a new QButtonGroup: radios A (group) and B, a static (group), then radio C give
        // groups {A, B} and {C}.
        if (control.Has("group")) {
            radioGroup = nullptr;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            // A radio before any "group" still gets a group; every group is owned by the dialog.
            if (!radioGroup) {
                radioGroup = new QButtonGroup(&dialog);
            }
            radioGroup->addButton(radio);
        }
    }
}

std::unique_ptr<QDialog> BuildDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    // The unique_ptr owns the dialog; the widgets and button groups built into it are its Qt
    // children and are destroyed with it.
    BuildDialog(dialogTemplate, *dialog);
    return dialog;
}

int ControlId(const QWidget* widget)
{
    // A null widget, or one without the property, gives 0, as toInt of an empty variant does.
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(kIdProperty, id);
}

QWidget* FindControl(const QWidget* dialog, int id)
{
    if (!dialog) {
        return nullptr;
    }
    // findChildren searches all descendants, so a control inside an embedded page is found too;
    // the isValid test keeps widgets without an id from matching a request for 0.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (child->property(kIdProperty).isValid() && child->property(kIdProperty).toInt() == id) {
            return child;
        }
    }
    return nullptr;
}
