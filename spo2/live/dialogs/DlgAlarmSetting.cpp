/*
 * The alarm settings dialog. OnInitDialog puts language texts on the captions, fills the two alarm
 * switches and two level lists and greys them out, copies the caller's five numbers into their
 * edits and the stored sound path into its field, then lays everything out by fixed pixel
 * arithmetic. OnOK reads the five edits, lets ValidateAlarmNumbers judge them, and either puts
 * focus on the first failing edit and warns, or stores the sound path and closes with IDOK. The
 * "..." button goes through m_chooser, which is the platform file chooser unless SetFileChooser
 * replaced it.
 */
#include "spo2/live/dialogs/DlgAlarmSetting.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/FileChooser.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/LiveSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// A language-table text for a key, converted for Qt widgets.
QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// The default m_chooser: the platform open-file chooser, adapted to SoundFileChooser's wide-string
// result.
std::wstring DefaultChooser(QWidget* parent, const QString& folder, const QString& filter)
{
    return ChooseFileToOpen(parent, folder, filter).toStdWString();
}

} // namespace

CDlgAlarmSetting::CDlgAlarmSetting(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgAlarmSetting"), parent), m_chooser(&DefaultChooser)
{
    // Connected once in the constructor rather than in OnInitDialog; if the template has no such
    // button, nothing is connected and Browse simply never runs.
    if (auto* browse = GetDlgItem<QAbstractButton>(IDC_BUTTON_BROWSE)) {
        connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowseSound(); });
    }
}

bool CDlgAlarmSetting::OnInitDialog()
{
    setWindowTitle(Text(STR_AlarmSet));
    // One table serves buttons and labels alike: each id is tried as a button, then as a label,
    // and ids missing from the template are skipped. The SpO2 and PR rows share the same upper and
    // lower keys.
    const std::pair<int, int> texts[] = {
        {IDOK, BTN_Ok},
        {IDCANCEL, BTN_Cancel},
        {IDC_STATIC_SPO2_UPPER, STATIC_UpperLimit},
        {IDC_STATIC_SPO2_LOWER, STATIC_LowerLimit},
        {IDC_STATIC_PR_UPPER, STATIC_UpperLimit},
        {IDC_STATIC_PR_LOWER, STATIC_LowerLimit},
        {IDC_STATIC_PAUSE, STATIC_AlarmSoundPauseTime},
    };
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(Text(key));
        } else if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setText(Text(key));
        }
    }
    const std::pair<int, int> groups[] = {{IDC_GROUP_SPO2, BTN_Spo2}, {IDC_GROUP_PR, BTN_PR}, {IDC_GROUP_SOUND, BTN_AlarmSound}};
    for (const auto& [id, key] : groups) {
        if (auto* group = GetDlgItem<QGroupBox>(id)) {
            group->setTitle(Text(key));
        }
    }
    // Shown as the program always showed them, and without effect: greyed out.
    for (const int id : {IDC_COMBO_SPO2_LEVEL, IDC_COMBO_PR_LEVEL}) {
        if (auto* combo = GetDlgItem<QComboBox>(id)) {
            combo->clear();
            combo->addItems({QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("- - -")});
            combo->setCurrentIndex(0);
            combo->setEnabled(false);
        }
    }
    // The switch caption is a fixed string, not a language key, and the boxes are always shown
    // checked and disabled.
    for (const int id : {IDC_CHECK_SPO2_SWITCH, IDC_CHECK_PR_SWITCH}) {
        if (auto* check = GetDlgItem<QCheckBox>(id)) {
            check->setText(QStringLiteral("Alarm Switch"));
            check->setChecked(true);
            check->setEnabled(false);
        }
    }
    // Each number goes into an edit capped at four characters. Ids missing from the template get
    // no value.
    const std::pair<int, int> numbers[] = {{IDC_EDIT_SPO2_UPPER, values.spo2Upper}, {IDC_EDIT_SPO2_LOWER, values.spo2Lower},
                                           {IDC_EDIT_PR_UPPER, values.prUpper},     {IDC_EDIT_PR_LOWER, values.prLower},
                                           {IDC_EDIT_PAUSE, values.pauseSeconds}};
    for (const auto& [id, value] : numbers) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            edit->setMaxLength(4);
            SetDlgItemInt(id, value);
        }
    }
    // The stored path replaces the caller's only when it can be read; otherwise values.soundPath
    // stays as the caller left it.
    std::wstring path;
    if (ReadAlarmSoundPath(path)) {
        values.soundPath = path;
    }
    if (auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_SOUND_PATH)) {
        edit->setText(QString::fromStdWString(values.soundPath));
    }
    // Layout runs last, after every text is set.
    ArrangeControls();
    return true;
}

// Everything is placed from the current width, with margin m=20, spacing s=10, 23-pixel rows and
// 92-pixel limit groups, and the height is then fitted to the content. Worked through: the SpO2
// group spans 20..112, the PR group 132..224, the sound group 244..299, the pause row starts at
// 309, the buttons at 342, so the height becomes 342+25+20 = 387.
void CDlgAlarmSetting::ArrangeControls()
{
    const int m = 20;
    const int s = 10;
    const int w = width();
    // f is the label width that leaves room for the edit column; with w=400 it is 400-80-85 = 235,
    // and the edits start at 400-40-80 = 280.
    const int f = w - 4 * m - 85;
    auto place = [this](int id, int x, int y, int width, int height) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(x, y, width, height);
        }
    };
    auto label = [this, &place](int id, int x, int y, int width) {
        place(id, x, y, width, 23);
        if (auto* text = GetDlgItem<QLabel>(id)) {
            text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    };
    place(IDC_GROUP_SPO2, m, m, w - 2 * m, 92);
    label(IDC_STATIC_SPO2_UPPER, 2 * m, 2 * m, f);
    place(IDC_EDIT_SPO2_UPPER, w - 2 * m - 80, 2 * m, 80, 23);
    label(IDC_STATIC_SPO2_LOWER, 2 * m, s + 2 * m + 23, f);
    place(IDC_EDIT_SPO2_LOWER, w - 2 * m - 80, s + 2 * m + 23, 80, 23);

    place(IDC_GROUP_PR, m, m + 2 * s + 92, w - 2 * m, 92);
    label(IDC_STATIC_PR_UPPER, 2 * m, 2 * s + 2 * m + 92, f);
    place(IDC_EDIT_PR_UPPER, w - 2 * m - 80, 2 * s + 2 * m + 92, 80, 23);
    label(IDC_STATIC_PR_LOWER, 2 * m, 3 * s + 2 * m + 115, f);
    place(IDC_EDIT_PR_LOWER, w - 2 * m - 80, 3 * s + 2 * m + 115, 80, 23);

    // The inert switches and lists sit in the middle of their rows, clear of the labels.
    const int middle = w - 2 * m - 80 - 10 - 110;
    // With w=400, middle = 400-40-80-10-110 = 160, so a 110-pixel switch ends at 270, 10 pixels
    // before the edit at 280.
    place(IDC_CHECK_SPO2_SWITCH, middle, 2 * m, 110, 23);
    place(IDC_COMBO_SPO2_LEVEL, middle, s + 2 * m + 23, 80, 23);
    place(IDC_CHECK_PR_SWITCH, middle, 2 * s + 2 * m + 92, 110, 23);
    place(IDC_COMBO_PR_LEVEL, middle, 3 * s + 2 * m + 115, 80, 23);

    const int soundTop = m + 4 * s + 184;
    place(IDC_GROUP_SOUND, m, soundTop, w - 2 * m, 55);
    place(IDC_EDIT_SOUND_PATH, 2 * m, 2 * m + 4 * s + 184, w - 4 * m - 35, 23);
    place(IDC_BUTTON_BROWSE, w - 2 * m - 30, 2 * m + 4 * s + 184, 30, 23);
    // The pause row and the buttons come under the sound group, each 10 pixels below the
    // one before, so nothing covers the group.
    const int pauseTop = soundTop + 55 + s;
    label(IDC_STATIC_PAUSE, m, pauseTop, w - 2 * m - 80);
    place(IDC_EDIT_PAUSE, w - 2 * m - 80, pauseTop, 80, 23);
    const int buttonsTop = pauseTop + 23 + s;
    // OK starts at a sixth of the width and Cancel ends at five sixths, so the pair sit
    // symmetrically. With w=400, OK spans 66..156 and Cancel spans 240..330.
    place(IDOK, w / 6, buttonsTop, 90, 25);
    place(IDCANCEL, 5 * (w / 6) - 90, buttonsTop, 90, 25);
    // The width is kept and only the height is fixed to fit, which also stops the user from
    // resizing.
    setFixedSize(w, buttonsTop + 25 + m);
}

void CDlgAlarmSetting::OnOK()
{
    auto text = [this](int id) {
        const auto* edit = GetDlgItem<QLineEdit>(id);
        return edit ? edit->text().toStdWString() : std::wstring();
    };
    // GetDlgItemInt records per field whether the text read as a number; ValidateAlarmNumbers uses
    // these flags together with the values.
    AlarmSettingValues numbers;
    AlarmFieldsRead read;
    numbers.spo2Upper = GetDlgItemInt(IDC_EDIT_SPO2_UPPER, &read.spo2Upper);
    numbers.spo2Lower = GetDlgItemInt(IDC_EDIT_SPO2_LOWER, &read.spo2Lower);
    numbers.prUpper = GetDlgItemInt(IDC_EDIT_PR_UPPER, &read.prUpper);
    numbers.prLower = GetDlgItemInt(IDC_EDIT_PR_LOWER, &read.prLower);
    numbers.pauseSeconds = GetDlgItemInt(IDC_EDIT_PAUSE, &read.pauseSeconds);
    const AlarmInputCheck check = ValidateAlarmNumbers(numbers, read);
    // check.values replaces the whole struct, so the sound path is set aside and restored. The
    // numbers are taken over even when the check fails.
    const std::wstring path = values.soundPath;
    values = check.values;
    values.soundPath = path;
    if (!check.message.empty()) {
        // Only the edit of check.firstFailed gets focus, with its text selected, before the
        // warning appears.
        static const std::pair<AlarmField, int> fields[] = {{AlarmField::SpO2Upper, IDC_EDIT_SPO2_UPPER},
                                                             {AlarmField::SpO2Lower, IDC_EDIT_SPO2_LOWER},
                                                             {AlarmField::PRUpper, IDC_EDIT_PR_UPPER},
                                                             {AlarmField::PRLower, IDC_EDIT_PR_LOWER},
                                                             {AlarmField::Pause, IDC_EDIT_PAUSE}};
        for (const auto& [field, id] : fields) {
            if (field == check.firstFailed) {
                if (auto* edit = GetDlgItem<QLineEdit>(id)) {
                    edit->setFocus();
                    edit->selectAll();
                }
            }
        }
        LangMessageBox(check.message, GetLngText(STR_Venmora), MB_ICONWARNING);
        // Returning without EndDialog keeps the dialog open, so the user can correct the field.
        return;
    }
    // The path is taken from the edit's text, so a path typed by hand counts as well as one from
    // Browse. It is saved only after the numbers pass.
    values.soundPath = text(IDC_EDIT_SOUND_PATH);
    WriteAlarmSoundPath(values.soundPath);
    EndDialog(IDOK);
}

// The chooser opens in ./wave/ with a .wav filter. An empty result, or no chooser at all, leaves
// both the path and the field unchanged.
void CDlgAlarmSetting::OnBrowseSound()
{
    const QString filter = Text(STR_WaveFiles) + QStringLiteral("(*.wav)");
    const std::wstring chosen = m_chooser ? m_chooser(this, QStringLiteral("./wave/"), filter) : std::wstring();
    if (chosen.empty()) {
        return;
    }
    // values.soundPath takes the choice now, but OnOK replaces it with the edit's text, which is
    // set to the same value here.
    values.soundPath = chosen;
    if (auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_SOUND_PATH)) {
        edit->setText(QString::fromStdWString(chosen));
    }
}
