#include "merge/dialogs/MergeDlg.h"

#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "common/text/CNumbers.h"
#include "merge/MergeDataFolder.h"
#include "merge/MergeKeys.h"
#include "merge/dialogs/MergeAboutDlg.h"
#include "platform/dialogs/AboutMenu.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <set>

namespace {

// The set-aside list of the error box stays readable however many files went wrong.
constexpr size_t kListedFiles = 20;

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

} // namespace

CMergeDlg::CMergeDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CMergeDlg"), parent)
    , m_merge(GetMergeDataFolder())
{
    m_userList = GetDlgItem<QComboBox>(IDC_COMBO_USER);
    m_startList = GetDlgItem<QComboBox>(IDC_COMBO_START);
    m_lengthList = GetDlgItem<QComboBox>(IDC_COMBO_LENGTH);
    m_mergeButton = GetDlgItem<QPushButton>(IDC_BUTTON_MERGE);
    // A choice of the user's, not one the program makes.
    connect(m_userList, &QComboBox::activated, this, [this] { OnUserChange(); });
    connect(m_mergeButton, &QPushButton::clicked, this, [this] { OnMerge(); });
    m_merge.SetNotifier([this](const std::wstring& text, unsigned type) { Message(text, type); });
}

void CMergeDlg::Message(const std::wstring& text, unsigned type)
{
    LangMessageBoxEx(isVisible() ? this : nullptr, text, GetLngText(STR_Merlix), type);
}

bool CMergeDlg::OnInitDialog()
{
    AddAboutMenuEntry(this, Text(MENU_About), [this] { ShowAbout(); });
    setWindowIcon(MerlixIcon());
    setWindowTitle(Text(STR_Merlix));
    const std::pair<int, int> labels[] = {
        {IDC_STATIC_DAY, STATIC_Day},
        {IDC_STATIC_USER, STATIC_SelectUser},
        {IDC_STATIC_START, STATIC_SelectStartTime},
        {IDC_STATIC_LENGTH, STATIC_SelectLength},
    };
    for (const auto& [id, key] : labels) {
        if (auto* label = GetDlgItem<QLabel>(id))
            label->setText(Text(key));
    }
    m_mergeButton->setText(Text(BTN_Merge));

    if (m_merge.ScanPartFiles(m_merge.DataFolder()) == 0) {
        Message(GetLngText(STR_NoFileMerge));
        EndDialog(IDCANCEL);
        return true;
    }
    m_merge.ParsePartFiles(true, true, true);
    if (m_merge.Records().size() < m_merge.FoundPaths().size())
        Message(GetLngText(STR_FileErr) + SetAsideText());

    m_userList->clear();
    for (const auto& [userIndex, userName] : m_merge.UserNames())
        m_userList->addItem(QString::number(userIndex) + QLatin1Char('_') + QString::fromStdWString(userName), userIndex);
    if (m_userList->count() > 0) {
        m_userList->setCurrentIndex(0);
        FillStartDates(m_userList->itemData(0).toInt());
    }

    m_lengthList->clear();
    for (const char* days : {"1", "2", "3"})
        m_lengthList->addItem(QLatin1String(days));
    m_lengthList->setCurrentIndex(1);
    return true;
}

std::wstring CMergeDlg::SetAsideText() const
{
    // Each file under the name it has now, so the user can find the bad or cut segment.
    std::wstring text = L"\n";
    const auto& files = m_merge.SetAsideFiles();
    for (size_t i = 0; i < files.size() && i < kListedFiles; ++i)
        text += L"\n" + Paths::ToWide((files[i].renamed ? files[i].newPath : files[i].path).filename());
    if (files.size() > kListedFiles)
        text += L"\n... (+" + std::to_wstring(files.size() - kListedFiles) + L")";
    return text;
}

void CMergeDlg::OnUserChange()
{
    if (m_userList->currentIndex() >= 0)
        FillStartDates(m_userList->currentData().toInt());
}

void CMergeDlg::FillStartDates(int32_t userIndex)
{
    m_merge.BuildStartTimeMap(userIndex);
    m_startList->clear();
    std::set<std::wstring> dates;
    for (const auto& [key, record] : m_merge.StartTimes())
        dates.insert(key.substr(0, 10));
    for (const std::wstring& date : dates)
        m_startList->addItem(QString::fromStdWString(date));
    if (m_startList->count() > 0)
        m_startList->setCurrentIndex(0);
}

void CMergeDlg::OnMerge()
{
    if (m_userList->currentIndex() < 0) {
        Message(GetLngText(STR_SelectUserFirst));
        return;
    }
    const int32_t userIndex = m_userList->currentData().toInt();
    if (m_startList->currentIndex() < 0) {
        Message(GetLngText(STR_SelectStartTimeFirst));
        return;
    }
    const std::wstring startDate = m_startList->itemText(m_startList->currentIndex()).toStdWString();
    if (m_lengthList->currentIndex() < 0) {
        Message(GetLngText(STR_SelectLengthFirst));
        return;
    }
    const int days = CNumbers::LeadingInt(m_lengthList->itemText(m_lengthList->currentIndex()).toStdWString());

    std::filesystem::path jointPath;
    switch (m_merge.Merge(userIndex, startDate, days, &jointPath)) {
    case MergeOutcome::NoFiles:
        Message(GetLngText(STR_NoFileMerge));
        break;
    case MergeOutcome::Succeeded:
        Message(FormatLngText(GetLngText(STR_mergeSuccess), {Paths::ToWide(jointPath)}));
        break;
    case MergeOutcome::Failed:
        Message(GetLngText(STR_mergeFailed));
        break;
    }
    // One merge per start of Merlix.
    EndDialog(IDOK);
}

void CMergeDlg::ShowAbout()
{
    CMergeAboutDlg about(this);
    about.DoModal();
}
