#include "ecg/review/dialogs/CaseReviewDlg.h"

#include "common/base/Clock.h"
#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "ecg/review/CaseList.h"
#include "ecg/review/dialogs/MeasureMode.h"
#include "ecg/review/dialogs/PatientDlg.h"
#include "ecg/review/dialogs/TraceView.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ImageButton.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "ecg/shell/dialogs/SmallControls.h"
#include "ecg/shell/dialogs/SubclassControl.h"
#include "ecg/shell/dialogs/TranslateMenu.h"
#include "platform/WindowMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace {

constexpr unsigned kPageSwitchMessage = WindowMessage::kUserBase + 300;

// The columns' header keys and widths as the page sets them up.
struct ColumnSpec {
    const wchar_t* key;
    int width;
};
constexpr ColumnSpec kColumns[kCaseListColumns] = {
    {L"List_ID", 0},         {L"List_CaseID", 0},     {L"List_Name", 60}, {L"List_Sex", 40},
    {L"List_Age", 40},       {L"List_TimeLenth", 40}, {L"List_CheckTime", 130}, {L"List_HR", 40},
    {L"List_Mart", 100},     {L"List_Remart", 100},   {L"Doctor", 80}};

// Shown with the list panel, hidden with the trace panel.
constexpr int kListPanelControls[] = {1507, 1535, 1560, 1522, 1528, 1530, 1562, 1531, 1532,
                                      1533, 1586, 1588, 1592, 1587, 1593, 1594, 1589, 1554,
                                      1590, 1591, 1599, 1546, 1547, 1519, 1520};
// Shown with the trace panel, hidden with the list panel.
constexpr int kTracePanelControls[] = {1563, 1564, 1558, 1566, 1571, 1550, 1572, 1551,
                                       1573, 1552, 1553, 1548, 1549, 1614, 1613};
// Hidden in both panels without the Analyze flag: the case review button and the remark filter.
constexpr int kAnalyzeOnlyControls[] = {1547, 1590, 1591};

using Talvix::Text;

std::wstring Trimmed(const QString& text)
{
    return text.trimmed().toStdWString();
}

CaseFilterDate DateOf(const QDate& date)
{
    return {date.year(), date.month(), date.day()};
}

CaseFilterDate Today()
{
    const std::tm now = Clock::LocalTime(Clock::Now());
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

bool Analyze()
{
    return TheApp().m_nAnalyze != 0;
}

// What the words of a failed call on the case store tell.
enum class Said {
    Everything, // the file at fault named with why, else what the store said
    FileAtFault, // the file at fault named with why, else nothing
};

// Runs a call on the case store: nothing when it did not fail, else what the user is told of
// the failure (StoreFailureText), or only of the file at fault.
template <typename Call>
std::optional<std::wstring> StoreFailure(Call&& call, Said said = Said::Everything)
{
    const auto words = [said](const std::optional<RefusedFile>& atFault, const std::wstring& description) {
        return StoreFailureText(atFault, said == Said::Everything ? description : std::wstring());
    };
    try {
        call();
    } catch (const CADOException& e) {
        return words(e.GetRefused(), e.GetDescription());
    } catch (const AdoComError& e) {
        return words(e.Refused(), e.Description());
    }
    return std::nullopt;
}

} // namespace

// The rows of the last search as the list holds them, shared by the page and the list's row
// source: the IDs in list order and, once a read of the store failed, where it stopped.
struct CCaseReviewDlg::CaseRows {
    struct Failure {
        int stoppedAt; // the first case (by ID) the read did not reach
        std::wstring message;
    };

    CaseQuery query;
    std::vector<int> ids;
    std::optional<Failure> failure;
    // Told once, when a read fails: the page cuts the list and says why.
    std::function<void()> failed;

    void Fail(int lastRead, const std::vector<int>& asked, std::wstring message)
    {
        // The searches run in ID order: every case before the first one not reached was read.
        int stoppedAt = 0;
        for (const int id : asked) {
            if (id > lastRead && (stoppedAt == 0 || id < stoppedAt)) {
                stoppedAt = id;
            }
        }
        if (stoppedAt == 0 || failure) {
            return;
        }
        failure = Failure{stoppedAt, std::move(message)};
        if (failed) {
            failed();
        }
    }
};

namespace {

// The case list's rows from the case store: the IDs of the last search in list order, the
// cells of a run of them read when the list shows them. A read that fails gives the rows read
// before the failure and nothing more; the page then keeps only those and says what the store
// said.
class CaseRowSource : public CReportRowSource {
public:
    using CaseRows = CCaseReviewDlg::CaseRows;

    CaseRowSource(CADODatabase& db, std::shared_ptr<CaseRows> rows)
        : m_db(db), m_rows(std::move(rows)), m_sex0(GetLanguageText(L"sex0")), m_sex1(GetLanguageText(L"sex1"))
    {
    }

    int RowCount() const override { return static_cast<int>(m_rows->ids.size()); }

    std::vector<std::vector<QString>> ReadRows(int first, int count) override
    {
        std::vector<std::vector<QString>> rows;
        if (m_rows->failure) {
            return rows; // the list is about to be cut
        }
        const auto begin = m_rows->ids.begin() + first;
        const std::vector<int> ids(begin, begin + count);
        std::vector<CaseListCells> cells;
        int lastRead = 0;
        if (const auto error = StoreFailure([&] { ReadCaseListCells(m_db, ids, m_sex0, m_sex1, cells, lastRead); })) {
            m_rows->Fail(lastRead, ids, *error);
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            if (m_rows->failure && ids[i] >= m_rows->failure->stoppedAt) {
                break;
            }
            std::vector<QString>& row = rows.emplace_back();
            row.reserve(cells[i].size());
            for (const std::wstring& cell : cells[i]) {
                row.push_back(QString::fromStdWString(cell));
            }
        }
        return rows;
    }

    std::optional<QString> KnownText(int row, int column) const override
    {
        if (column != 0) {
            return std::nullopt;
        }
        return QString::number(m_rows->ids[static_cast<size_t>(row)]);
    }

    std::vector<QString> ReadColumn(int column) override
    {
        if (m_rows->failure) {
            return {};
        }
        std::unordered_map<int, size_t> places;
        for (size_t i = 0; i < m_rows->ids.size(); ++i) {
            places.emplace(m_rows->ids[i], i);
        }
        std::vector<QString> cells(m_rows->ids.size());
        int lastRead = 0;
        const auto error = StoreFailure([&] {
            ReadCaseListColumn(m_db, m_rows->query, column, m_sex0, m_sex1, [&](int id, std::wstring&& cell) {
                if (const auto found = places.find(id); found != places.end()) {
                    cells[found->second] = QString::fromStdWString(cell);
                }
                lastRead = id;
            });
        });
        if (error) {
            m_rows->Fail(lastRead, m_rows->ids, *error);
            cells.clear();
        }
        return cells;
    }

    void Reorder(const std::vector<int>& order) override
    {
        std::vector<int> ids(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            ids[i] = m_rows->ids[static_cast<size_t>(order[i])];
        }
        m_rows->ids = std::move(ids);
    }

private:
    CADODatabase& m_db;
    std::shared_ptr<CaseRows> m_rows;
    std::wstring m_sex0;
    std::wstring m_sex1;
};

} // namespace

CCaseReviewDlg::CCaseReviewDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CCaseReviewDlg"), parent)
    , m_dtFrom(Today())
    , m_dtTo(Today())
{
}

CCaseReviewDlg::~CCaseReviewDlg()
{
    // The trace view goes before the controls it works (its scroll bar helper hangs on the bar).
    m_measure.reset();
    delete m_trace;
}

bool CCaseReviewDlg::OnInitDialog()
{
    // The skinned and numeric controls take the template's places.
    m_btnExport = SubclassDlgItem<CSkinButton>(this, 1533);
    m_editAgeTo = SubclassDlgItem<CNumberEdit>(this, 1594);
    m_editAgeFrom = SubclassDlgItem<CNumberEdit>(this, 1593);
    m_btnQuery = SubclassDlgItem<CSkinButton>(this, 1531);
    m_btnClear = SubclassDlgItem<CSkinButton>(this, 1532);
    m_btnDeleteAll = SubclassDlgItem<CSkinButton>(this, 1520);
    m_staticHint = SubclassDlgItem<CColorStatic>(this, 1566);
    m_staticHint->setWordWrap(true); // a static's text wraps at its width
    m_btnCaseReview = SubclassDlgItem<CSkinButton>(this, 1547);
    m_btnPreview = SubclassDlgItem<CSkinButton>(this, 1548);
    m_btnMeasure = SubclassDlgItem<CSkinButton>(this, 1553);
    m_btnPrint = SubclassDlgItem<CSkinButton>(this, 1549);
    m_btnDeleteSelected = SubclassDlgItem<CSkinButton>(this, 1519);
    m_listCases = SubclassDlgItem<CReportListCtrl>(this, 1507);
    m_comboType = GetDlgItem<QComboBox>(1554);
    m_comboSex = GetDlgItem<QComboBox>(1546);
    m_checkTime = GetDlgItem<QCheckBox>(1522);
    m_pickFrom = GetDlgItem<QDateEdit>(1528);
    m_pickTo = GetDlgItem<QDateEdit>(1530);
    // The filter combos' entries as the template gives them (the trace view fills its own).
    m_comboType->addItems({QStringLiteral("10s"), QStringLiteral("15s"), QStringLiteral("30s")});
    m_comboSex->addItem(QString());
    m_trace = new CTraceView(this);
    m_measure = std::make_unique<CMeasureMode>(*m_trace, m_btnMeasure);

    m_pickFrom->setEnabled(m_bTimeFilter);
    m_pickTo->setEnabled(m_bTimeFilter);
    InitListColumns();

    // 32 x 32 icons and the hand cursor.
    static constexpr struct {
        int id;
        int icon;
    } kIcons[] = {{1547, 155}, {1519, 145}, {1520, 141}, {1553, 154}, {1548, 152}, {1549, 150}};
    for (const auto& entry : kIcons) {
        if (auto* button = GetDlgItem<CImageButton>(entry.id)) {
            button->SetIcon(entry.icon, 32, 32, 0, 0, 0);
            button->SetBtnCursor(148);
        }
    }

    m_trace->LayoutTracePanel();
    m_trace->ApplyTexts();
    m_comboSex->setCurrentIndex(-1); // no sex clause until one is chosen
    m_trace->InitTrace(g_nDefWaveLines);
    FillCaseList(AllCasesQuery());
    SetWaveMode(false);

    static constexpr struct {
        int id;
        int limit;
    } kLimits[] = {{1587, 30}, {1593, 3}, {1594, 3}, {1591, 50}, {1613, 30}};
    for (const auto& entry : kLimits) {
        if (auto* edit = GetDlgItem<QLineEdit>(entry.id)) {
            edit->setMaxLength(entry.limit);
        }
    }
    if (auto* diagnosis = GetDlgItem<QPlainTextEdit>(1564)) {
        connect(diagnosis, &QPlainTextEdit::textChanged, diagnosis, [diagnosis] {
            const QString text = diagnosis->toPlainText();
            if (text.size() > 254) {
                diagnosis->setPlainText(text.left(254));
                diagnosis->moveCursor(QTextCursor::End);
            }
        });
    }
    m_editAgeFrom->SetRange(150, 0);
    m_editAgeTo->SetRange(150, 0);

    connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnSearch(); });
    connect(m_btnClear, &QAbstractButton::clicked, this, [this] { OnClear(); });
    connect(m_checkTime, &QAbstractButton::clicked, this, [this] { OnTimeFilter(); });
    connect(m_btnCaseReview, &QAbstractButton::clicked, this, [this] { OnCaseReview(); });
    connect(m_btnDeleteSelected, &QAbstractButton::clicked, this, [this] { OnDeleteSelected(); });
    connect(m_btnDeleteAll, &QAbstractButton::clicked, this, [this] { OnDeleteAll(); });
    connect(m_btnMeasure, &QAbstractButton::clicked, this, [this] { OnMeasure(); });
    connect(m_btnExport, &QAbstractButton::clicked, this, [this] { OnExportCsv(); });
    connect(m_listCases, &QTableWidget::cellDoubleClicked, this, [this] { OnDblclkCaseList(); });
    m_listCases->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listCases, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnRclickCaseList(m_listCases->viewport()->mapToGlobal(pos)); });
    connect(m_trace, &CTraceView::traceDoubleClicked, this, [this](QPoint point) { OnLButtonDblClk(point); });

    // Enter and Escape never close the page (see eventFilter).
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    UpdateData(false);
    return true;
}

void CCaseReviewDlg::InitListColumns()
{
    m_listCases->DeleteAllItems();
    m_listCases->setColumnCount(0);
    for (int column = 0; column < kCaseListColumns; ++column) {
        m_listCases->InsertColumn(column, Text(kColumns[column].key), LVCFMT_LEFT, kColumns[column].width);
    }
    m_listCases->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    m_listCases->RegisterColumn(0, false);
    m_listCases->RegisterColumn(1, false);
    // Every row 20 pixels high, as the list's one-pixel-wide image list makes it.
    m_listCases->verticalHeader()->setDefaultSectionSize(20);
    m_listCases->verticalHeader()->setMinimumSectionSize(20);
}

void CCaseReviewDlg::ApplyColumnWidths()
{
    // Together within the list beside its scroll bar: the short columns wide enough for their
    // headings and values in every language, the free texts shortened (whole in their tooltips).
    static constexpr int kAnalyzeWidths[kCaseListColumns] = {-1, -1, 55, 55, 52, 55, 125, 40, 75, 75, 60};
    static constexpr int kPlainWidths[kCaseListColumns] = {-1, -1, 100, 70, 70, 70, 160, 80, 0, 0, 0};
    const bool analyze = Analyze();
    const int* widths = analyze ? kAnalyzeWidths : kPlainWidths;
    for (int column = 2; column < kCaseListColumns; ++column) {
        m_listCases->setColumnWidth(column, widths[column]);
    }
    for (int column = 8; column < kCaseListColumns; ++column) {
        m_listCases->RegisterColumn(column, analyze);
    }
}

void CCaseReviewDlg::FillCaseList(const CaseQuery& query)
{
    m_listCases->Header().SetSortMark(-1, true);
    // Only the IDs are read now (and so the count), and the cells of the rows shown first; the
    // list reads the others when it shows them. A store that fails is said, and the list holds
    // and counts only the cases read before the failure.
    std::vector<int> ids;
    if (!TheApp().m_db.IsOpen()) {
        // Without a store the program does not start (its start-up says why); a page made
        // without one, as on its own, lists nothing.
        ShowCaseRows(query, std::move(ids));
        return;
    }
    const std::optional<std::wstring> failure = StoreFailure([&] { ReadCaseIds(TheApp().m_db, query, ids); });
    ShowCaseRows(query, std::move(ids));
    if (m_listCases->rowCount() > 0) {
        m_listCases->GetItemText(0, 1); // reads the first run of rows
    }
    if (!SayReadFailure() && failure) {
        ShellMessageBox(this, *failure, MsgBoxIcon::Exclamation);
    }
}

void CCaseReviewDlg::ShowCaseRows(const CaseQuery& query, std::vector<int> ids)
{
    m_rows = std::make_shared<CaseRows>();
    m_rows->query = query;
    m_rows->ids = std::move(ids);
    // A read failing while the list paints or sorts is dealt with once the list is done.
    m_rows->failed = [this] { QMetaObject::invokeMethod(this, [this] { SayReadFailure(); }, Qt::QueuedConnection); };
    m_nRecordCount = static_cast<int>(m_rows->ids.size());
    m_listCases->SetRowSource(std::make_unique<CaseRowSource>(TheApp().m_db, m_rows));
    m_strTotal =
        GetLanguageText(L"Total") + L" " + std::to_wstring(m_nRecordCount) + L" " + GetLanguageText(L"Items");
    ApplyColumnWidths();
    if (auto* total = GetDlgItem<QLabel>(1535)) {
        total->setText(QString::fromStdWString(m_strTotal));
    }
}

bool CCaseReviewDlg::SayReadFailure()
{
    if (!m_rows || !m_rows->failure) {
        return false;
    }
    const CaseRows::Failure failure = *m_rows->failure;
    // Only the cases read before the failure stay, in the list's order.
    std::vector<int> kept;
    for (const int id : m_rows->ids) {
        if (id < failure.stoppedAt) {
            kept.push_back(id);
        }
    }
    const CaseQuery query = m_rows->query;
    ShowCaseRows(query, std::move(kept));
    ShellMessageBox(this, failure.message, MsgBoxIcon::Exclamation);
    return true;
}

CaseFilterFields CCaseReviewDlg::ReadFilterFields()
{
    UpdateData(true);
    CaseFilterFields fields;
    fields.timeFilter = m_bTimeFilter;
    fields.from = m_dtFrom;
    fields.to = m_dtTo;
    fields.name = m_strName;
    fields.ageFrom = m_strAgeFrom;
    fields.ageTo = m_strAgeTo;
    fields.typeIndex = m_nTypeIndex;
    fields.sexIndex = m_comboSex->currentIndex();
    fields.remark = m_strRemark;
    return fields;
}

void CCaseReviewDlg::OnSearch()
{
    FillCaseList(CaseSearchQuery(ReadFilterFields()));
    UpdateData(false);
}

void CCaseReviewDlg::OnClear()
{
    m_strName.clear();
    m_strAgeFrom.clear();
    m_strAgeTo.clear();
    m_bTimeFilter = false;
    m_dtFrom = Today();
    m_dtTo = Today();
    m_pickFrom->setEnabled(false);
    m_pickTo->setEnabled(false);
    m_nTypeIndex = -1;
    m_strRemark.clear();
    m_comboSex->setCurrentIndex(-1);
    FillCaseList(AllCasesQuery());
    UpdateData(false);
}

void CCaseReviewDlg::OnTimeFilter()
{
    m_bTimeFilter = !m_bTimeFilter;
    m_pickFrom->setEnabled(m_bTimeFilter);
    m_pickTo->setEnabled(m_bTimeFilter);
}

void CCaseReviewDlg::UpdateData(bool save)
{
    auto* name = GetDlgItem<QLineEdit>(1587);
    auto* remark = GetDlgItem<QLineEdit>(1591);
    auto* total = GetDlgItem<QLabel>(1535);
    if (save) {
        m_strName = name->text().toStdWString();
        m_strAgeFrom = m_editAgeFrom->text().toStdWString();
        m_strAgeTo = m_editAgeTo->text().toStdWString();
        m_strRemark = remark->text().toStdWString();
        m_nTypeIndex = m_comboType->currentIndex();
        m_bTimeFilter = m_checkTime->isChecked();
        m_dtFrom = DateOf(m_pickFrom->date());
        m_dtTo = DateOf(m_pickTo->date());
        return;
    }
    name->setText(QString::fromStdWString(m_strName));
    m_editAgeFrom->setText(QString::fromStdWString(m_strAgeFrom));
    m_editAgeTo->setText(QString::fromStdWString(m_strAgeTo));
    remark->setText(QString::fromStdWString(m_strRemark));
    m_comboType->setCurrentIndex(m_nTypeIndex >= 0 && m_nTypeIndex < m_comboType->count() ? m_nTypeIndex : -1);
    m_checkTime->setChecked(m_bTimeFilter);
    m_pickFrom->setDate(QDate(m_dtFrom.year, m_dtFrom.month, m_dtFrom.day));
    m_pickTo->setDate(QDate(m_dtTo.year, m_dtTo.month, m_dtTo.day));
    if (!m_strTotal.empty()) {
        total->setText(QString::fromStdWString(m_strTotal));
    }
}

std::vector<int> CCaseReviewDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_listCases->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CCaseReviewDlg::SetWaveMode(bool wave)
{
    m_bWaveMode = wave;
    if (m_measure) {
        m_measure->OnModeSwitch(!wave);
    }
    if (!wave && m_btnMeasure) {
        m_btnMeasure->setText(Text(L"IDC_TXT_0047"));
    }
    m_trace->SetWaveMode(wave);
    ShowPanelControls();
    if (QWidget* parent = parentWidget()) {
        parent->update();
    }
    update();
}

void CCaseReviewDlg::ShowPanelControls()
{
    for (const int id : kListPanelControls) {
        if (QWidget* control = Control(id)) {
            control->setVisible(!m_bWaveMode);
        }
    }
    for (const int id : kTracePanelControls) {
        if (QWidget* control = Control(id)) {
            control->setVisible(m_bWaveMode);
        }
    }
    if (!Analyze()) {
        for (const int id : kAnalyzeOnlyControls) {
            if (QWidget* control = Control(id)) {
                control->hide();
            }
        }
    }
}

void CCaseReviewDlg::OnCaseReview()
{
    const std::vector<int> rows = SelectedRows();
    std::optional<TraceCase> selected;
    if (!rows.empty()) {
        const int row = rows.front();
        const auto cell = [&](int column) { return m_listCases->GetItemText(row, column).toStdWString(); };
        selected = TraceCase{cell(0), cell(6), TracePatient{cell(2), cell(3), cell(4)}};
        if (SayReadFailure()) {
            return; // the row could not be read: it is no longer listed
        }
    }
    if (m_trace->OpenCase(selected ? &*selected : nullptr)) {
        SetWaveMode(true);
        m_trace->UpdateScrollRange(m_trace->TraceWidth());
    }
}

void CCaseReviewDlg::OnDblclkCaseList()
{
    if (Analyze()) {
        OnCaseReview();
    }
}

void CCaseReviewDlg::OnLButtonDblClk(QPoint point)
{
    const RECT& trace = m_trace->TraceRect();
    const bool inTrace = point.x() >= trace.left && point.x() < trace.right && point.y() >= trace.top &&
                         point.y() < trace.bottom;
    if (m_bWaveMode && inTrace) {
        LeaveTracePanel();
    }
}

void CCaseReviewDlg::LeaveTracePanel()
{
    SetWaveMode(false);
    WriteBackTexts();
}

void CCaseReviewDlg::WriteBackTexts()
{
    const TraceCase* opened = m_trace->OpenedCase();
    if (!opened) {
        return;
    }
    const std::wstring diagnosis = m_trace->GetDiagnosis();
    const std::wstring doctor = m_trace->GetDoctor();
    // The texts belong to the case that was opened, whatever the list selects now.
    bool written = false;
    int id = 0;
    std::optional<std::wstring> failure;
    if (ParseCaseId(opened->id, id)) {
        failure = StoreFailure([&] { written = WriteCaseTexts(TheApp().m_db, id, diagnosis, doctor); },
                               Said::FileAtFault);
    }
    if (!written) {
        // A file of the store's that refused the write is named with why.
        const std::wstring atFault = failure && !failure->empty() ? L"\n" + *failure : std::wstring();
        ShellMessageBox(this, GetLanguageText(L"IDC_TXT_FAIL") + atFault, MsgBoxIcon::Exclamation);
        return;
    }
    for (int row = 0; row < m_listCases->rowCount(); ++row) {
        if (Trimmed(m_listCases->GetItemText(row, 0)) == opened->id) {
            m_listCases->SetItemText(row, 9, QString::fromStdWString(diagnosis));
            m_listCases->SetItemText(row, 10, QString::fromStdWString(doctor));
        }
    }
}

void CCaseReviewDlg::pageActivated(bool shown)
{
    if (shown) {
        OnSearch();
        SetWaveMode(false);
    } else if (m_bWaveMode) {
        LeaveTracePanel();
    }
}

bool CCaseReviewDlg::event(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::From(event); message && message->Message() == kPageSwitchMessage) {
        pageActivated(message->WParam() != 0);
        return true;
    }
    return TemplateDialog::event(event);
}

bool CCaseReviewDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A drop-down list open over the page has its keys to itself.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && widget && widget->window() == window()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter starts a new line in the diagnosis and does nothing anywhere else.
            if (auto* diagnosis = GetDlgItem<QPlainTextEdit>(1564); diagnosis && watched == diagnosis) {
                diagnosis->insertPlainText(QStringLiteral("\n"));
            }
            return true;
        }
    }
    return TemplateDialog::eventFilter(watched, event);
}

void CCaseReviewDlg::OnRclickCaseList(const QPoint& screenPos)
{
    if (SelectedRows().empty()) {
        return;
    }
    const int id = TrackTranslatedPopup(QStringLiteral("CCaseReviewDlg"), this, screenPos);
    if (id != 0) {
        OnCommand(id);
    }
}

void CCaseReviewDlg::OnCommand(int id)
{
    if (id == kModifyCommand) {
        OnModifyPatient();
    } else if (id == kDeleteCommand) {
        OnDeleteSelected();
    }
}

namespace {

// What stayed of a case's folder that could not be removed whole, one "file: why" a line.
std::wstring LeftBehindText(const CaseFolder& found, const std::filesystem::path& aside,
                            const std::vector<LeftBehind>& left)
{
    std::wstring lines;
    for (const LeftBehind& entry : left) {
        const std::filesystem::path name = entry.path.lexically_relative(found.folder.Path());
        lines += (lines.empty() ? L"" : L"\n") + Paths::ToWide(name == "." ? aside : name) + L": " +
                 RefusalReason(entry.error);
    }
    return FormatText(GetLanguageText(L"CaseFilesLeft"), {Paths::ToWide(found.day.Path() / aside), lines});
}

// Why the held folder lets no name in it change (read-only, not the user's to write, or
// immutable), as the user's own rights are checked; 0 when it would.
int ChangeRefused(const FolderHandle& folder)
{
    return ::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

} // namespace

CCaseReviewDlg::CaseDeleteResult CCaseReviewDlg::DeleteOneCase(const std::wstring& idText,
                                                               const std::wstring& checkTime, CaseDeleteNote& note)
{
    CEcgAppState& app = TheApp();
    int id = 0;
    if (!ParseCaseId(idText, id)) {
        return CaseDeleteResult::Skipped;
    }
    // A case goes whole or stays whole. Its folder is first renamed aside in its day's folder,
    // in one step; then the row goes. A refused row gets its folder back, so a kept case still
    // opens; only once the row went is the folder removed. A start naming no day gives the
    // case no folder, and nothing on disk is touched for it. Only the day's and the case's
    // folders of the user's own are renamed or emptied, through the folders held as they were
    // reached: a link or another user's folder in their place keeps the case as it is.
    const CaseFolder found = OpenCaseFolder(app.m_strDataDir, checkTime, idText);
    // A case whose own folder kept it: its cause is told of the day's folder, so that the many
    // cases of one day kept for one reason make one line, not one each.
    const auto caseFolderOfDay = [&found, &note](int error) {
        note.where = Paths::ToWide(found.day.Path());
        note.why = L"case folder " + std::to_wstring(error);
        note.together = CaseFoldersKeptText(note.where, error);
    };
    if (found.Refused()) {
        note = {FolderKeptText(Paths::ToWide(found.stopped), found.error), Paths::ToWide(found.stopped),
                std::to_wstring(found.error), {}};
        if (found.day) {
            caseFolderOfDay(found.error);
        }
        return CaseDeleteResult::FolderRefused;
    }
    const std::filesystem::path aside = CaseAsideName(found.name);
    if (found) {
        // What an earlier delete of this case could not remove goes first.
        if (const FolderHandle earlier = Below::Walk(found.day, aside, Below::Owner::User)) {
            std::vector<LeftBehind> ignored;
            RemoveFolder(found.day, aside, earlier, ignored);
        }
        if (!Below::Rename(found.day, found.name, found.day, aside, true)) {
            const int renameError = errno;
            // A day's folder in which nothing may be renamed keeps all its cases: it is the
            // one named. Otherwise the case's own folder would not move (busy, immutable).
            const bool dayAtFault = ChangeRefused(found.day) != 0;
            const std::filesystem::path atFault = dayAtFault ? found.day.Path() : found.day.Path() / found.name;
            note = {FolderKeptText(Paths::ToWide(atFault), renameError), Paths::ToWide(atFault),
                    std::to_wstring(renameError), {}};
            if (!dayAtFault) {
                caseFolderOfDay(renameError);
            }
            return CaseDeleteResult::FolderKept;
        }
    }
    if (const auto failure = StoreFailure([&] { DeleteCaseRow(app.m_db, id); })) {
        if (found) {
            Below::Rename(found.day, aside, found.day, found.name, true);
        }
        note.words = *failure;
        return CaseDeleteResult::RowFailed;
    }
    if (found) {
        // What cannot be removed stays aside, under a name no case has, and the user learns
        // which files and why.
        std::vector<LeftBehind> left;
        if (!RemoveFolder(found.day, aside, found.folder, left)) {
            note.words = LeftBehindText(found, aside, left);
            note.where = Paths::ToWide(found.day.Path());
            for (const LeftBehind& entry : left) {
                note.why += L" " + std::to_wstring(entry.error);
            }
        }
        RemoveDayFolderIfEmpty(found);
    }
    return CaseDeleteResult::Deleted;
}

void CCaseReviewDlg::DeleteCases(const std::vector<StoredCase>& cases)
{
    // Each cause is told once with the count of its cases: a hundred cases of one locked day
    // make one line in one box, not a hundred lines or a hundred boxes.
    CauseTally kept;
    CauseTally leftBehind;
    std::optional<std::wstring> failure;
    for (const StoredCase& stored : cases) {
        CaseDeleteNote note;
        const CaseDeleteResult result = DeleteOneCase(stored.id, stored.checkTime, note);
        if (result == CaseDeleteResult::FolderKept || result == CaseDeleteResult::FolderRefused) {
            kept.Add(note.where, note.why, note.words, note.together);
        } else if (result == CaseDeleteResult::Deleted && !note.words.empty()) {
            leftBehind.Add(note.where, note.why, note.words);
        } else if (result == CaseDeleteResult::RowFailed) {
            // The store refuses: nothing after this case is deleted.
            failure = note.words;
            break;
        }
    }
    if (kept.Cases() > 0) {
        ShellMessageBox(this, FormatText(GetLanguageText(L"CaseFilesKept"), {kept.Cases()}) + L"\n" + kept.Text(),
                        MsgBoxIcon::Exclamation);
    }
    if (leftBehind.Cases() > 0) {
        ShellMessageBox(this, leftBehind.Text(), MsgBoxIcon::Exclamation);
    }
    if (failure) {
        SayStoreRefused(*failure);
    }
    OnSearch();
}

void CCaseReviewDlg::SayStoreRefused(const std::wstring& message)
{
    ShellMessageBox(this, GetLanguageText(L"IDC_TXT_FAIL") + L"\n" + message, MsgBoxIcon::Exclamation);
}

void CCaseReviewDlg::OnDeleteSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShellMessageBox(this, GetLanguageText(L"IDC_TXT_0005"));
        return;
    }
    if (!ShellQuestionBox(this, GetLanguageText(L"IDC_TXT_0006"), GetLanguageText(L"Warning"),
                          MsgBoxIcon::Exclamation)) {
        return;
    }
    // Read before anything goes: the list is searched again only at the end.
    std::vector<StoredCase> cases;
    for (const int row : rows) {
        cases.push_back({Trimmed(m_listCases->GetItemText(row, 0)), Trimmed(m_listCases->GetItemText(row, 6))});
    }
    if (SayReadFailure()) {
        return; // some of the rows could not be read: they are no longer listed
    }
    DeleteCases(cases);
}

void CCaseReviewDlg::OnDeleteAll()
{
    // Every stored case, whatever the list's filter shows; the question says how many go.
    std::vector<StoredCase> cases;
    if (const auto failure = StoreFailure([&] { cases = ReadStoredCases(TheApp().m_db); })) {
        SayStoreRefused(*failure);
        return;
    }
    const std::wstring question = FormatText(GetLanguageText(L"DeleteAllAsk"), {static_cast<int>(cases.size())});
    if (!ShellQuestionBox(this, question, GetLanguageText(L"Warning"), MsgBoxIcon::Exclamation)) {
        return;
    }
    // Only the cases' folders go: the download buffer and anything else under data/ stay.
    DeleteCases(cases);
}

void CCaseReviewDlg::OnModifyPatient()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    RunModify(rows);
    OnSearch();
}

void CCaseReviewDlg::RunModify(const std::vector<int>& rows)
{
    CEcgAppState& app = TheApp();
    const int first = rows.front();
    const auto cell = [&](int row, int column) { return m_listCases->GetItemText(row, column).toStdWString(); };
    int firstId = 0;
    std::wstring storedSex;
    if (ParseCaseId(Trimmed(m_listCases->GetItemText(first, 0)), firstId)) {
        StoreFailure([&] { storedSex = ReadCaseSex(app.m_db, firstId); });
    }
    CPatientDlg dialog(this);
    dialog.m_strPatientName = UndoubleAmpersands(cell(first, 2));
    dialog.m_strPatientSex = cell(first, 3);
    dialog.m_nSexIndex = SexIndexOf(storedSex);
    dialog.m_strPatientAge = cell(first, 4);
    dialog.m_strPatientDiagnosis = cell(first, 9);
    if (SayReadFailure()) {
        return; // the row could not be read: it is no longer listed
    }
    const std::wstring name = dialog.m_strPatientName;
    const int sexIndex = dialog.m_nSexIndex;
    const std::wstring age = dialog.m_strPatientAge;
    const std::wstring diagnosis = dialog.m_strPatientDiagnosis;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    UpdateData(true);
    // Only what was changed in the dialog goes to the cases; the rest stays each case's own.
    PatientChanges changes;
    if (dialog.m_strPatientName != name) {
        changes.name = dialog.m_strPatientName;
    }
    if (dialog.m_nSexIndex != sexIndex) {
        changes.sexIndex = dialog.m_nSexIndex;
    }
    if (dialog.m_strPatientAge != age) {
        changes.age = dialog.m_strPatientAge;
    }
    if (dialog.m_strPatientDiagnosis != diagnosis) {
        changes.diagnosis = dialog.m_strPatientDiagnosis;
    }
    if (!changes.Any()) {
        return;
    }
    for (const int row : rows) {
        int id = 0;
        if (!ParseCaseId(Trimmed(m_listCases->GetItemText(row, 0)), id)) {
            continue;
        }
        // A file of the store's that refuses the write refuses the next one too: it is named
        // with why once, and the edit stops there.
        const auto failure = StoreFailure([&] { WritePatientChanges(app.m_db, id, changes); }, Said::FileAtFault);
        if (failure && !failure->empty()) {
            SayStoreRefused(*failure);
            return;
        }
    }
}
