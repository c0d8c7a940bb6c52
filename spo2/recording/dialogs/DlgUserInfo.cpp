/*
 * Dialog that edits the personal data of a recording's user and, in the save modes, the file name.
 * The caller sets the values and the mode. OnInitDialog lays out the controls, shows the file name
 * row and the No button only in modes 1 and 2, and fills the fields in the units read from the ini
 * file. OnOK gathers the typed texts into an Entry and checks them with Validate, which never
 * touches the controls. Only an accepted entry is copied back into the members, in centimetres,
 * kilograms and years, before the dialog ends with IDOK.
 */
#include "spo2/recording/dialogs/DlgUserInfo.h"

#include "common/text/CNumbers.h"
#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/recording/ValidFileName.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cwchar>
#include <ctime>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// Margin, row pitch (23 high, 10 apart) and button size of the layout.
constexpr int kMargin = 30;
constexpr int kRowHeight = 23;
constexpr int kRowPitch = kRowHeight + 10;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 317;

std::wstring Stamp()
{
    const std::tm now = Clock::LocalTime(Clock::Now());
    wchar_t text[32] = {};
    // The format gives "_" followed by 14 digits of local date and time to the second, which fits
    // well within the 32-character buffer.
    std::wcsftime(text, sizeof text / sizeof text[0], L"_%Y%m%d%H%M%S", &now);
    return text;
}

} // namespace

CDlgUserInfo::Verdict CDlgUserInfo::Validate(const Entry& entry)
{
    Verdict verdict;
    // Each complaint appends its message, so all failures are shown at once; a later field's
    // control replaces the focus id, while a focus id of 0 leaves it unchanged.
    const auto complain = [&verdict](int key, int focusId, bool lineEnd) {
        verdict.messages += GetLngText(key);
        if (lineEnd) {
            verdict.messages += L"\n";
        }
        if (focusId != 0) {
            verdict.focusId = focusId;
        }
    };

    // An empty field passes IsDecimalText and then skips the range check, so an empty height stays
    // 0 and is accepted.
    if (!IsDecimalText(entry.height)) {
        complain(STR_HeightInputLimit, IDC_EDIT_HEIGHT, true);
    } else if (!entry.height.empty()) {
        // The text is read in the chosen unit and checked in centimetres: 6 typed in feet gives
        // 182.88 cm, which lies in the range above 0 and below 400.
        verdict.height = HeightToCm(TextToDouble(entry.height), entry.heightUnit);
        if (!(verdict.height > 0 && verdict.height < 400)) {
            complain(STR_HeightBeyongRange, IDC_EDIT_HEIGHT, true);
        }
    }

    if (!IsDecimalText(entry.age)) {
        complain(STR_AgeMustBeNumber, IDC_EDIT_AGE, true);
    } else if (!entry.age.empty()) {
        // IsDecimalText lets "." through, and wcstol stops at it, so "42.5" counts as 42.
        const long age = std::wcstol(entry.age.c_str(), nullptr, 10);
        // An age outside 1 to 149 is stored as 0 in the verdict and also produces a message.
        verdict.age = age > 0 && age < 150 ? static_cast<int>(age) : 0;
        if (!(age > 0 && age < 150)) {
            complain(STR_AgeRange, IDC_EDIT_AGE, true);
        }
    }

    if (!IsDecimalText(entry.weight)) {
        complain(STR_WeightInputLimit, IDC_EDIT_WEIGHT, true);
    } else if (!entry.weight.empty()) {
        // Weights are checked in kilograms: 200 typed in pounds gives 90.8 kg.
        verdict.weight = WeightToKg(TextToDouble(entry.weight), entry.weightUnit);
        if (!(verdict.weight > 0 && verdict.weight < 500)) {
            complain(STR_WeightBeyongRange, IDC_EDIT_WEIGHT, true);
        }
    }

    if (entry.checkFileName && !IsValidFileName(entry.fileName)) {
        complain(STR_FilenameInputLimit, IDC_EDIT_FILENAME, true);
    }

    // The comment's message gets no line break and sets no focus id, so when the comment is the
    // only failure focusId stays 0.
    if (entry.comment.size() > static_cast<size_t>(CommentLimit)) {
        complain(STR_CommentsLengthLimit, 0, false);
    }
    return verdict;
}

// Places the fields in two columns of rows 33 apart, starting at 30, so row 2 is at y 96. The No
// button sits in the middle, except in mode 2, where it takes the place of the hidden Cancel at
// three quarters of the width.
QRect CDlgUserInfo::ControlRect(int id, int w, int mode)
{
    const int leftLabel = kMargin;
    const int leftField = 110;
    const int rightLabel = w - 210;
    const int rightField = w - 130;
    const auto row = [](int index) { return kMargin + index * kRowPitch; };
    // Buttons are centred on the given x: on a dialog 400 wide, OK spans x 55 to 145.
    const auto button = [](int centre) { return QRect(centre - kButtonWidth / 2, kButtonTop, kButtonWidth, kButtonHeight); };
    switch (id) {
    case IDC_STATIC_NAME:
        return {leftLabel, row(0), 80, kRowHeight};
    case IDC_EDIT_NAME:
        return {leftField, row(0), 100, kRowHeight};
    case IDC_STATIC_HEIGHT:
        return {rightLabel, row(0), 80, kRowHeight};
    case IDC_EDIT_HEIGHT:
        return {rightField, row(0), 100, kRowHeight};
    case IDC_STATIC_AGE:
        return {leftLabel, row(1), 80, kRowHeight};
    case IDC_EDIT_AGE:
        return {leftField, row(1), 100, kRowHeight};
    case IDC_STATIC_WEIGHT:
        return {rightLabel, row(1), 80, kRowHeight};
    case IDC_EDIT_WEIGHT:
        return {rightField, row(1), 100, kRowHeight};
    case IDC_STATIC_SEX:
        return {leftLabel, row(2), 80, kRowHeight};
    case IDC_COMBO_SEX:
        return {leftField, row(2), 100, kRowHeight};
    case IDC_STATIC_NATIONALITY:
        return {rightLabel, row(2), 80, kRowHeight};
    case IDC_EDIT_NATIONALITY:
        return {rightField, row(2), 100, kRowHeight};
    case IDC_STATIC_COMMENTS:
        return {leftLabel, row(3), 80, kRowHeight};
    case IDC_EDIT_COMMENT:
        return {kMargin, row(4), w - 2 * kMargin, 92};
    case IDC_STATIC_FILENAME:
        return {kMargin, 264, 90, kRowHeight};
    case IDC_EDIT_FILENAME:
        return {120, 264, w - 150, kRowHeight};
    case IDOK:
        return button(w / 4);
    case IDC_BUTTON_NO:
        return button(mode == 2 ? 3 * w / 4 : 2 * w / 4);
    case IDCANCEL:
        return button(3 * w / 4);
    default:
        return {};
    }
}

std::wstring CDlgUserInfo::ProposedFileName(std::wstring name, const std::wstring& stamp)
{
    // The name is taken by value so that MakeValidFileName can change the copy in place: "A/B"
    // becomes "A-B", followed by the stamp.
    MakeValidFileName(name);
    return name + stamp;
}

CDlgUserInfo::CDlgUserInfo(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgUserInfo"), parent)
{
    if (auto* no = GetDlgItem<QAbstractButton>(IDC_BUTTON_NO)) {
        connect(no, &QAbstractButton::clicked, this, [this] { OnNo(); });
    }
}

// Tries a line edit first, then the comment's plain text box; an id that is neither gives an empty
// text.
std::wstring CDlgUserInfo::FieldText(int id) const
{
    if (const auto* edit = GetDlgItem<QLineEdit>(id)) {
        return edit->text().toStdWString();
    }
    if (const auto* box = GetDlgItem<QPlainTextEdit>(id)) {
        return box->toPlainText().toStdWString();
    }
    return {};
}

void CDlgUserInfo::LayOutControls()
{
    const int w = width();
    for (const int id : {IDC_STATIC_NAME, IDC_EDIT_NAME, IDC_STATIC_HEIGHT, IDC_EDIT_HEIGHT, IDC_STATIC_AGE,
                         IDC_EDIT_AGE, IDC_STATIC_WEIGHT, IDC_EDIT_WEIGHT, IDC_STATIC_SEX, IDC_COMBO_SEX,
                         IDC_STATIC_NATIONALITY, IDC_EDIT_NATIONALITY, IDC_STATIC_COMMENTS, IDC_EDIT_COMMENT,
                         IDC_STATIC_FILENAME, IDC_EDIT_FILENAME, int{IDOK}, IDC_BUTTON_NO, int{IDCANCEL}}) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(ControlRect(id, w, m_mode));
        }
        if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // The height is the bottom of the button row plus 20, which is 362.
    setFixedSize(w, kButtonTop + kButtonHeight + 20);
}

bool CDlgUserInfo::OnInitDialog()
{
    LayOutControls();
    // Modes 1 and 2 save to a file; any other mode edits the data alone.
    const bool saving = m_mode == 1 || m_mode == 2;
    if (!saving) {
        setWindowTitle(Text(STR_UserInfo));
        for (const int id : {IDC_STATIC_FILENAME, IDC_EDIT_FILENAME, IDC_BUTTON_NO}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->hide();
            }
        }
    } else {
        if (m_mode == 2) {
            if (QWidget* cancel = GetDlgItem(IDCANCEL)) {
                cancel->hide();
            }
        }
        setWindowTitle(Text(STR_SaveToFile));
        for (const int id : {IDC_STATIC_FILENAME, IDC_EDIT_FILENAME, IDC_BUTTON_NO}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->show();
            }
        }
        // The stamp is taken once each time the dialog is set up, so later name changes keep it
        // and only the name part of the proposal changes.
        m_stamp = Stamp();
        if (auto* file = GetDlgItem<QLineEdit>(IDC_EDIT_FILENAME)) {
            file->setText(QString::fromStdWString(ProposedFileName(m_name, m_stamp)));
        }
    }

    const std::pair<int, int> texts[] = {{IDC_BUTTON_NO, BTN_No},           {IDCANCEL, BTN_Cancel},
                                         {IDOK, BTN_Save},                  {IDC_STATIC_AGE, STATIC_Age},
                                         {IDC_STATIC_COMMENTS, STATIC_Comments}, {IDC_STATIC_NAME, STATIC_Name},
                                         {IDC_STATIC_SEX, STATIC_Sex},      {IDC_STATIC_FILENAME, STATIC_Filename},
                                         {IDC_STATIC_NATIONALITY, STATIC_Nationality}};
    // Buttons and labels take their text through different setters, so each id is tried as a
    // button first and then as a label.
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(Text(key));
        } else if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setText(Text(key));
        }
    }

    if (auto* sex = GetDlgItem<QComboBox>(IDC_COMBO_SEX)) {
        sex->clear();
        sex->addItem(QStringLiteral("- - -"));
        sex->addItem(Text(COMBOBOX_Male));
        sex->addItem(Text(COMBOBOX_Female));
        // Index 0 is the "- - -" item; a stored value outside 0 to 2 selects nothing.
        sex->setCurrentIndex(m_sex >= 0 && m_sex <= 2 ? m_sex : -1);
    }

    // The units are read from the ini file here, and OnOK converts the typed values back with
    // these same units.
    m_heightUnit = GetHeightUnit();
    m_weightUnit = GetWeightUnit();
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_HEIGHT)) {
        label->setText(QString::fromStdWString(GetLngText(STATIC_Height) + L" /" + GetHeightUnitText(m_heightUnit)));
    }
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_WEIGHT)) {
        label->setText(QString::fromStdWString(GetLngText(STATIC_Weight) + L" /" + GetWeightUnitText(m_weightUnit)));
    }

    const auto setEdit = [this](int id, const std::wstring& text, int limit) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            if (limit > 0) {
                edit->setMaxLength(limit);
            }
            edit->setText(QString::fromStdWString(text));
        }
    };
    setEdit(IDC_EDIT_NAME, m_name, NameLimit);
    setEdit(IDC_EDIT_NATIONALITY, m_nationality, NationalityLimit);
    setEdit(IDC_EDIT_AGE, m_age > 0 ? std::to_wstring(m_age) : std::wstring(), AgeLimit);
    // A stored height of 0.1 cm or less shows as an empty field; 180 cm shown in metres reads
    // "1.80".
    setEdit(IDC_EDIT_HEIGHT, m_height > 0.1 ? CNumbers::FormatDouble(L"%.2f", HeightFromCm(m_height, m_heightUnit)) : L"", 0);
    setEdit(IDC_EDIT_WEIGHT, m_weight > 0.1 ? CNumbers::FormatDouble(L"%.2f", WeightFromKg(m_weight, m_weightUnit)) : L"", 0);
    if (auto* comment = GetDlgItem<QPlainTextEdit>(IDC_EDIT_COMMENT)) {
        comment->setPlainText(QString::fromStdWString(m_comment));
    }
    if (auto* name = GetDlgItem<QLineEdit>(IDC_EDIT_NAME)) {
        // The connection is made after the name field is filled, so filling it does not call
        // OnNameChanged; each later edit proposes a new file name with the same stamp.
        connect(name, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
    }
    return true;
}

void CDlgUserInfo::OnNameChanged()
{
    if (auto* file = GetDlgItem<QLineEdit>(IDC_EDIT_FILENAME)) {
        file->setText(QString::fromStdWString(ProposedFileName(FieldText(IDC_EDIT_NAME), m_stamp)));
    }
}

void CDlgUserInfo::OnOK()
{
    Entry entry;
    entry.height = FieldText(IDC_EDIT_HEIGHT);
    entry.age = FieldText(IDC_EDIT_AGE);
    entry.weight = FieldText(IDC_EDIT_WEIGHT);
    entry.fileName = FieldText(IDC_EDIT_FILENAME);
    entry.comment = FieldText(IDC_EDIT_COMMENT);
    entry.checkFileName = m_mode == 1 || m_mode == 2;
    entry.heightUnit = m_heightUnit;
    entry.weightUnit = m_weightUnit;
    const Verdict verdict = Validate(entry);
    if (!verdict.Accepted()) {
        // The focus goes to the line edit of the last invalid field.
        if (auto* edit = GetDlgItem<QLineEdit>(verdict.focusId)) {
            edit->setFocus();
            edit->selectAll();
        }
        LangMessageBoxEx(this, verdict.messages, GetLngText(STR_Venmora), MB_ICONEXCLAMATION);
        return;
    }
    m_height = verdict.height;
    m_weight = verdict.weight;
    m_age = verdict.age;
    // The file name is kept as typed; in the save modes Validate has already refused it if it held
    // a forbidden character, while in other modes it is not checked.
    m_fileName = entry.fileName;
    if (const auto* sex = GetDlgItem<QComboBox>(IDC_COMBO_SEX)) {
        // With nothing selected, currentIndex is -1 and the sex is stored as 0, the same as the "-
        // - -" item.
        m_sex = sex->currentIndex() < 0 ? 0 : sex->currentIndex();
    }
    m_name = FieldText(IDC_EDIT_NAME);
    m_comment = entry.comment;
    m_nationality = FieldText(IDC_EDIT_NATIONALITY);
    EndDialog(IDOK);
}

void CDlgUserInfo::OnNo()
{
    EndDialog(IDNO);
}

void CDlgUserInfo::OnCancel()
{
    // After an abnormal end the recording must be saved or dropped on purpose: Escape and
    // the close box do not end the dialog then.
    if (m_mode == 2) {
        return;
    }
    EndDialog(IDCANCEL);
}
