/*
 * Implements the settings dialog on top of the resizable skinned dialog, with no pages.
 * OnInitDialog fills its texts, its folder edit and four combo boxes from the global settings, and
 * OnOK writes them back. The folder chooser and the restarter are stored functions, defaulting to
 * a folder browser and a real restart, and both can be replaced. OnOK copies the edit and combos
 * into the globals, saves the settings file and reports a failed save. It starts a fresh copy only
 * when SettingsNeedRestart reports a relevant change, and every path ends the dialog with IDOK.
 */
#include "ecg/shell/dialogs/SettingsDlg.h"

#include "common/files/Paths.h"

#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Restart.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "ecg/shell/dialogs/SubclassControl.h"
#include "platform/dialogs/FolderBrowser.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <cerrno>
#include <vector>

namespace {

using Talvix::Text;
using Talvix::SetControlText;

// Opens the folder browser with the language text as its title, starting at the given folder.
std::wstring ChooseCsvFolder(QWidget* owner, const std::wstring& start)
{
    return BrowseForFolder(owner, GetLanguageText(L"IDC_TXT_0104"), start);
}

} // namespace

// The base gets no pages, a title picture, a 30-pixel band and a white background.
CSettingsDlg::CSettingsDlg(const std::wstring& exeDir, QWidget* parent)
    : CResizableDialog(QStringLiteral("CSettingsDlg"), parent, 0, true, Text(L"Setting"), 30, RGB(255, 255, 255))
    , m_exeDir(exeDir)
    , m_chooseFolder(ChooseCsvFolder)
    , m_restart(StartRestartedCopy)
{
}

QComboBox* CSettingsDlg::Combo(int id) const
{
    return GetDlgItem<QComboBox>(id);
}

// The base initialisation runs first, so the caption buttons exist before three of them are
// hidden.
bool CSettingsDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    // Only the close button stays.
    GetCaptionButton(CaptionButton::Minimise).hide();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Settings).hide();
    m_btnChoose = SubclassDlgItem<CSkinButton>(this, 1548);
    m_btnCancel = SubclassDlgItem<CSkinButton>(this, 1547);
    m_btnOk = SubclassDlgItem<CSkinButton>(this, 1504);
    setWindowTitle(Text(L"Setting"));
    // Pairs each control id with the language key of its text.
    static constexpr struct {
        int id;
        const wchar_t* key;
    } kTexts[] = {{1504, L"ok"},           {1547, L"cancel"},       {1586, L"language"},
                  {1615, L"DefChkType"},   {1573, L"DefLines"},     {1574, L"IDC_TXT_0101"},
                  {1635, L"IDC_TXT_0104"}, {1638, L"Setting"}};
    for (const auto& entry : kTexts) {
        SetControlText(GetDlgItem(entry.id), Text(entry.key));
    }
    // The analyse-mode label shows one of two texts, depending on whether m_nAnalyze is nonzero.
    SetControlText(GetDlgItem(1639), Text(m_nAnalyze != 0 ? L"AnalyzeMode1" : L"AnalyzeMode0"));

    // Shown, and kept once OK, by the name the folder has now: a folder below the program folder
    // renamed since the start is found under its new name by the next start too.
    m_strCsvPath = Paths::NamedNowText(g_strCsvPath);
    // Keeps the folder as first shown, so OnOK can tell whether the user changed it.
    m_shownCsvPath = m_strCsvPath;
    if (auto* edit = GetDlgItem<QLineEdit>(1634)) {
        edit->setText(QString::fromStdWString(m_strCsvPath));
    }

    if (QComboBox* languages = Combo(1552)) {
        std::vector<std::wstring> titles;
        ListFiles(m_exeDir + L"language/", titles, L"*.ini");
        int selected = 0;
        // selected becomes the combo index the current language receives. It stays 0 when no file
        // matches the current language, so the first entry is selected.
        for (const std::wstring& title : titles) {
            if (title == g_strLanguage) {
                selected = languages->count();
            }
            languages->addItem(QString::fromStdWString(title));
        }
        // With no language files found, the combo is left without a selection (-1).
        languages->setCurrentIndex(titles.empty() ? -1 : selected);
    }
    if (QComboBox* filter = Combo(1553)) {
        filter->addItems({Text(L"IDC_TXT_0043"), Text(L"UploadState2")});
        // A stored value out of range shows no selection, and OnOK then saves -1 for that combo
        // unless the user picks an entry.
        filter->setCurrentIndex(g_nDefChkType >= 0 && g_nDefChkType < 2 ? g_nDefChkType : -1);
    }
    if (QComboBox* lines = Combo(1554)) {
        lines->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        lines->setCurrentIndex(g_nDefWaveLines >= 0 && g_nDefWaveLines < 3 ? g_nDefWaveLines : -1);
    }
    if (QComboBox* sort = Combo(1555)) {
        sort->addItems({Text(L"IDC_TXT_0102"), Text(L"IDC_TXT_0103")});
        sort->setCurrentIndex(g_nListSortType >= 0 && g_nListSortType < 2 ? g_nListSortType : -1);
    }
    if (m_btnChoose) {
        connect(m_btnChoose, &QAbstractButton::clicked, this, &CSettingsDlg::OnChooseFolder);
    }
    if (m_btnOk) {
        connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (m_btnCancel) {
        connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
    return true;
}

void CSettingsDlg::OnChooseFolder()
{
    // Starts at the folder last exchanged with the edit, as the dialog data hold it.
    std::wstring chosen = m_chooseFolder(this, m_strCsvPath);
    if (chosen.empty()) {
        return;
    }
    if (chosen.size() > 1 && (chosen.back() == L'\\' || chosen.back() == L'/')) {
        chosen.pop_back();
    }
    m_strCsvPath = chosen;
    if (auto* edit = GetDlgItem<QLineEdit>(1634)) {
        edit->setText(QString::fromStdWString(m_strCsvPath));
    }
}

void CSettingsDlg::OnOK()
{
    // The edit wins over the browser: any text typed after choosing a folder is what gets saved.
    if (auto* edit = GetDlgItem<QLineEdit>(1634)) {
        m_strCsvPath = edit->text().toStdWString();
    }
    const QComboBox* languages = Combo(1552);
    const std::wstring language = languages ? languages->currentText().toStdWString() : std::wstring();
    // The previous list defaults are kept for SettingsNeedRestart, because the globals are
    // overwritten below.
    const ListDefaults old{g_nDefChkType, g_nDefWaveLines, g_nListSortType};
    // A combo that is missing counts as no selection, -1.
    const ListDefaults chosen{Combo(1553) ? Combo(1553)->currentIndex() : -1,
                              Combo(1554) ? Combo(1554)->currentIndex() : -1,
                              Combo(1555) ? Combo(1555)->currentIndex() : -1};
    // Left as shown, the folder stays the one this start reaches through its held program folder.
    if (m_strCsvPath != m_shownCsvPath) {
        g_strCsvPath = m_strCsvPath;
    }
    // The globals change even if the save below fails, so this run uses the new values either way.
    g_nDefChkType = chosen.defChkType;
    g_nDefWaveLines = chosen.defWaveLines;
    g_nListSortType = chosen.listSortType;
    // A write that failed is told, and nothing restarts on settings that were not kept.
    if (!SaveSettings(SettingsFilePath(m_exeDir), language, chosen, m_strCsvPath)) {
        // errno is read right after the failed save, before the message box calls can change it.
        const int error = errno;
        ShellMessageBox(this,
                        FormatText(GetLanguageText(L"SettingsNotSaved"),
                                   {Paths::NamedNowText(SettingsFilePath(m_exeDir)), RefusalReason(error)}),
                        MsgBoxIcon::Exclamation);
        EndDialog(IDOK);
        return;
    }
    // The language is compared with g_strLanguage, which this method does not change, so it still
    // holds the value this run started with.
    if (SettingsNeedRestart(g_strLanguage, old, language, chosen)) {
        // A copy that could not start is said: the settings wait for the next start.
        if (const std::wstring told = m_restart(m_exeDir); told.empty()) {
            // An empty reply means the copy started, so this instance quits with the restart exit
            // code.
            PostQuitMessage(kRestartExitCode);
        } else {
            ShellMessageBox(this, told, MsgBoxIcon::Exclamation);
        }
    }
    EndDialog(IDOK);
}
