#include "merge/dialogs/MergeDlg.h"

#include "common/language/LngTable.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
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

// Why the file was set aside, after its name.
std::wstring CauseText(const SetAsideFile& file, const std::wstring& name)
{
    switch (file.cause) {
    case SetAsideCause::Name:
        return FormatLngText(GetLngText(STR_SetAsideName), {name});
    case SetAsideCause::Data:
        break;
    case SetAsideCause::StartTime:
        return FormatLngText(GetLngText(STR_SetAsideStartTime), {name});
    case SetAsideCause::Overlap:
        return FormatLngText(GetLngText(STR_SetAsideOverlap), {name});
    case SetAsideCause::TooLong:
        // The days first: the name filled in afterwards is never read for a "%d".
        return FormatLngText(FormatLngText(GetLngText(STR_SetAsideTooLong), {kMostRecordingDays}), {name});
    case SetAsideCause::Link:
        return FormatLngText(GetLngText(STR_SetAsideLink), {name});
    case SetAsideCause::Unopened:
        return FormatLngText(GetLngText(STR_SetAsideUnopened), {name, SystemErrorText(file.reason)});
    }
    return FormatLngText(GetLngText(STR_SetAsideData), {name});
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
        Message(SetAsideText(false));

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

std::wstring CMergeDlg::SetAsideText(bool overlapped) const
{
    // Each file under the name it has now, so the user can find it, with why it was set aside;
    // one that could not be renamed with why not.
    std::wstring text;
    size_t listed = 0;
    for (const SetAsideFile& file : m_merge.SetAsideFiles()) {
        if ((file.cause == SetAsideCause::Overlap) != overlapped)
            continue;
        if (++listed > kListedFiles)
            continue;
        if (!text.empty())
            text += L"\n\n"; // a line between files: each may take several
        const std::wstring name = Paths::ToWide((file.renamed ? file.newPath : file.path).filename());
        text += CauseText(file, name);
        if (!file.renamed)
            text += L"\n" + FormatLngText(GetLngText(STR_SetAsideNotRenamed),
                                          {Paths::ToWide(Paths::NamedNow(file.newPath)), SystemErrorText(file.error)});
    }
    if (listed > kListedFiles)
        text += L"\n... (+" + std::to_wstring(listed - kListedFiles) + L")";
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
    case MergeOutcome::Succeeded: {
        // The segments the joint recording left out, after the name it was written under.
        const std::wstring overlapped = SetAsideText(true);
        // By the names the folders have now, where the user finds the file.
        Message(FormatLngText(GetLngText(STR_mergeSuccess), {Paths::ToWide(Paths::NamedNow(jointPath))})
                + (overlapped.empty() ? std::wstring() : L"\n\n" + overlapped));
        break;
    }
    case MergeOutcome::Failed: {
        // The file (or folder) that could not be written and why; nothing of it is left.
        const MergeFailure& failure = m_merge.Failure();
        Message(GetLngText(STR_mergeFailed)
                + (failure.path.empty()
                       ? std::wstring()
                       : L"\n" + Paths::ToWide(Paths::NamedNow(failure.path)) + L"\n\n" +
                                 SystemErrorText(failure.error) + L"."));
        break;
    }
    }
    // One merge per start of Merlix.
    EndDialog(IDOK);
}

void CMergeDlg::ShowAbout()
{
    CMergeAboutDlg about(this);
    about.DoModal();
}
