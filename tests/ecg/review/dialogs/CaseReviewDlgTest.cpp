// The review page's list side on a real case store in a temporary program folder: the list
// cells and columns, the search through the page's fields, deleting and editing cases, the
// panel switch and the write-back of the diagnosis and doctor texts, Enter and Escape.
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/PatientDlg.h"
#include "ecg/review/dialogs/TraceView.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/OwnWords.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ecg/StoreFaults.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/WhenModal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One stored case; a null text is NULL.
struct Row {
    const char* name;
    const char* sex;
    const char* age;
    const char* time;
    const char* length;
    const char* remark = nullptr;
    const char* doctor = nullptr;
};

std::wstring Wide(const char* text)
{
    return QString::fromUtf8(text).toStdWString();
}

class CaseReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        Paths::SetProgramFolder(SourceFolder() / "res" / "talvix"); // the title picture
        SetLanguage("English");
        m_app.m_strExeDir = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strDataDir = m_app.m_strExeDir + L"data/";
        m_app.m_nAnalyze = 1;
        CreateCaseStoreFile(Store());
        ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
    }
    void TearDown() override { g_strLanguage = L"English"; }

    static void SetLanguage(const char* language)
    {
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = Wide(language);
        LoadCurrentLanguage();
    }

    fs::path Store() const { return m_folder / "CaseManage.mdb"; }
    fs::path Data() const { return m_folder / "data"; }

    // Stores the case and, for a time that names a day, its folder with a sample file.
    int Add(const Row& row)
    {
        try {
            return AddRow(row);
        } catch (const CppSQLite3Exception& e) {
            ADD_FAILURE() << e.ErrorMessage();
        }
        return 0;
    }
    int AddRow(const Row& row)
    {
        CppSQLite3DB db;
        db.Open(Store().string().c_str());
        {
            CppSQLite3Statement insert = db.CompileStatement(
                "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, Doctor, "
                "CaseType) VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
            const char* texts[] = {row.name, row.sex, row.age, row.time, row.length, row.remark, row.doctor};
            for (int i = 0; i < 7; ++i) {
                texts[i] ? insert.Bind(i + 1, texts[i]) : insert.BindNull(i + 1);
            }
            insert.ExecuteUpdate();
        }
        const int id = db.ExecuteScalar("SELECT max(ID) FROM CaseManage");
        db.Close();
        if (row.time) {
            if (const auto folder = CaseFolderPath(m_app.m_strDataDir, Wide(row.time), id)) {
                fs::create_directories(*folder);
                EXPECT_TRUE(WriteEcgSamples(*folder / "ecg.dat", std::vector<int16_t>(2500, 2048)));
            }
        }
        return id;
    }

    std::string Rows(const char* columns = "ID, CaseName, CaseSex, CaseAge, CaseRemark, Doctor") const
    {
        return DatabaseRows(Store(), std::string("SELECT ") + columns + " FROM CaseManage ORDER BY ID");
    }

    // The page as the main window makes it.
    std::unique_ptr<CCaseReviewDlg> MakePage()
    {
        auto page = std::make_unique<CCaseReviewDlg>();
        page->InitDialog();
        page->show();
        return page;
    }

    // Selects the rows whose ID cells are given (nothing else).
    static void Select(CCaseReviewDlg& page, const std::vector<int>& ids)
    {
        CReportListCtrl& list = page.List();
        list.clearSelection();
        for (int row = 0; row < list.rowCount(); ++row) {
            const int id = list.GetItemText(row, 0).toInt();
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                list.selectionModel()->select(list.model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    // Deletes the case on a new page, every box answered with its first button; the texts of
    // the boxes shown, in order.
    std::vector<std::wstring> DeleteOnNewPage(int id)
    {
        auto page = MakePage();
        Select(*page, {id});
        std::vector<std::wstring> messages;
        const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox&) {
            messages.push_back(request.text);
            return 1;
        });
        page->OnCommand(CCaseReviewDlg::kDeleteCommand);
        return messages;
    }

    static std::vector<std::wstring> Column(CCaseReviewDlg& page, int column)
    {
        std::vector<std::wstring> texts;
        for (int row = 0; row < page.List().rowCount(); ++row) {
            texts.push_back(page.List().GetItemText(row, column).toStdWString());
        }
        return texts;
    }

    TempFolder m_folder;
    CEcgAppState m_app;
};

TEST_F(CaseReviewTest, ListCellsColumnsAndTotal)
{
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500", "sinus", "Dr A"});
    Add({"Bob", "1", "50", "2013-05-06 11:00:00", "3749"});
    Add({"Cy", "2", nullptr, "2013-05-07 09:30:00", nullptr});
    Add({"Di", nullptr, "7", nullptr, ""});
    auto page = MakePage();
    CReportListCtrl& list = page->List();
    ASSERT_EQ(list.columnCount(), 11);
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(Column(*page, 2), (std::vector<std::wstring>{L"Ann", L"Bob", L"Cy", L"Di"}));
    EXPECT_EQ(Column(*page, 3), (std::vector<std::wstring>{L"Male", L"Female", L"", L""}));
    EXPECT_EQ(Column(*page, 4), (std::vector<std::wstring>{L"40", L"50", L"", L"7"}));
    EXPECT_EQ(Column(*page, 5), (std::vector<std::wstring>{L"10s", L"14s", L"0s", L"0s"}));
    EXPECT_EQ(Column(*page, 6)[2], L"2013-05-07 09:30:00");
    EXPECT_EQ(list.GetItemText(0, 9).toStdWString(), L"sinus");
    EXPECT_EQ(list.GetItemText(0, 10).toStdWString(), L"Dr A");
    EXPECT_EQ(list.horizontalHeaderItem(5)->text(), QStringLiteral("Length"));
    EXPECT_EQ(page->TotalText(), L"Total 4 items");
    EXPECT_EQ(page->RecordCount(), 4);
    EXPECT_EQ(list.verticalHeader()->defaultSectionSize(), 20);
    EXPECT_FALSE(list.IsColumnResizable(0));
    EXPECT_FALSE(list.IsColumnResizable(1));
    const int analyzeWidths[] = {0, 0, 55, 55, 52, 55, 125, 40, 75, 75, 60};
    for (int column = 0; column < 11; ++column) {
        EXPECT_EQ(list.columnWidth(column), analyzeWidths[column]) << column;
    }
    for (int column = 8; column < 11; ++column) {
        EXPECT_TRUE(list.IsColumnResizable(column)) << column;
    }
    SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-list-English-analyze"));

    // Analyze off: Mark, Remark and Doctor hidden and locked, the remark filter and the case
    // button hidden, a double-click opens nothing.
    m_app.m_nAnalyze = 0;
    page->OnSearch();
    page->SetWaveMode(false);
    const int plainWidths[] = {0, 0, 100, 70, 70, 70, 160, 80, 0, 0, 0};
    for (int column = 0; column < 11; ++column) {
        EXPECT_EQ(list.columnWidth(column), plainWidths[column]) << column;
    }
    for (int column = 8; column < 11; ++column) {
        EXPECT_FALSE(list.IsColumnResizable(column)) << column;
    }
    for (const int id : {1547, 1590, 1591}) {
        EXPECT_FALSE(page->GetDlgItem(id)->isVisible()) << id;
    }
    EXPECT_TRUE(page->GetDlgItem(1587)->isVisible());
    Select(*page, {1});
    emit list.cellDoubleClicked(0, 2);
    EXPECT_FALSE(page->IsWaveMode());
    SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-list-English-plain"));
}

// A store of thousands of cases: the list learns their count and reads the cells only of the
// rows it shows; a scroll, a request for a row's texts and a sort read what they need.
TEST_F(CaseReviewTest, ManyCasesAreReadOnlyWhereTheListShowsThem)
{
    constexpr int kCases = 3000;
    {
        CppSQLite3DB db;
        db.Open(Store().string().c_str());
        db.ExecuteUpdate("BEGIN");
        CppSQLite3Statement insert = db.CompileStatement(
            "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, CaseType) "
            "VALUES (?, '1', ?, '2013-05-06 10:00:00', '2500', ?, 0)");
        for (int i = 0; i < kCases; ++i) {
            insert.Bind(1, QStringLiteral("Case %1").arg(i, 4, 10, QLatin1Char('0')).toStdString().c_str());
            insert.Bind(2, (i * 37) % 90);
            insert.Bind(3, std::string(4000, static_cast<char>('a' + i % 26)).c_str());
            insert.ExecuteUpdate();
            insert.Reset();
        }
        db.ExecuteUpdate("COMMIT");
    }
    auto page = MakePage();
    page->resize(900, 480);
    page->grab();
    CReportListCtrl& list = page->List();
    EXPECT_EQ(list.rowCount(), kCases);
    EXPECT_EQ(page->TotalText(), L"Total 3000 items");
    const auto rowsHeld = [&] {
        int held = 0;
        for (int row = 0; row < list.rowCount(); ++row) {
            held += list.item(row, 2) != nullptr;
        }
        return held;
    };
    EXPECT_GT(rowsHeld(), 0);
    EXPECT_LE(rowsHeld(), 128);
    ASSERT_NE(list.item(0, 2), nullptr);
    EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("Case 0000"));
    EXPECT_EQ(list.item(0, 3)->text(), QStringLiteral("Female"));
    EXPECT_EQ(list.item(0, 5)->text(), QStringLiteral("10s"));
    EXPECT_EQ(list.item(kCases - 1, 2), nullptr);
    // The last rows once scrolled to; any row's texts when asked for.
    list.scrollToBottom();
    page->grab();
    ASSERT_NE(list.item(kCases - 1, 2), nullptr);
    EXPECT_EQ(list.item(kCases - 1, 2)->text(), QStringLiteral("Case 2999"));
    EXPECT_EQ(list.GetItemText(1500, 0), QStringLiteral("1501"));
    EXPECT_EQ(list.GetItemText(1500, 4), QStringLiteral("60"));
    EXPECT_EQ(list.GetItemText(1500, 9).size(), 4000);
    EXPECT_LE(rowsHeld(), 256);
    // Sorted by age, the selected case goes along.
    Select(*page, {1501});
    emit list.Header().sectionClicked(4);
    EXPECT_EQ(list.GetItemText(0, 4), QStringLiteral("0"));
    EXPECT_EQ(list.GetItemText(kCases - 1, 4), QStringLiteral("89"));
    const std::vector<int> selected = page->SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(list.GetItemText(selected.front(), 2), QStringLiteral("Case 1500"));
    SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-list-many-cases-by-age"));
}

TEST_F(CaseReviewTest, ShotsInChineseAndRussian)
{
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500", "sinus", "Dr A"});
    Add({"Bob", "1", "50", "2013-05-06 11:00:00", "3749"});
    for (const char* language : {"Chinese", "Russian"}) {
        SetLanguage(language);
        for (const int analyze : {1, 0}) {
            m_app.m_nAnalyze = analyze;
            auto page = MakePage();
            EXPECT_EQ(page->List().horizontalHeaderItem(2)->text().toStdWString(), GetLanguageText(L"List_Name"));
            EXPECT_EQ(Column(*page, 3)[0], GetLanguageText(L"sex0"));
            SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-list-%1-%2")
                                                       .arg(QString::fromLatin1(language),
                                                            analyze ? QStringLiteral("analyze") : QStringLiteral("plain")));
        }
    }
}

TEST_F(CaseReviewTest, SearchReadsThePagesFields)
{
    Add({"O'Brien", "0", "40", "2013-05-06 10:00:00", "2500"});
    Add({"Li", "1", "20", "2013-05-01 10:00:00", "2500"});
    Add({"Bo%Li", nullptr, "60", "2013-05-09 10:00:00", "2500"});
    auto page = MakePage();
    auto* name = page->GetDlgItem<QLineEdit>(1587);
    name->setText(QStringLiteral("O'Brien"));
    page->OnSearch();
    EXPECT_EQ(Column(*page, 2), std::vector<std::wstring>{L"O'Brien"});
    EXPECT_EQ(page->TotalText(), L"Total 1 items");

    name->setText(QStringLiteral("%"));
    page->OnSearch();
    EXPECT_EQ(Column(*page, 2), std::vector<std::wstring>{L"Bo%Li"});

    name->clear();
    page->GetDlgItem<QComboBox>(1546)->setCurrentIndex(2); // the empty entry: NULL sex
    page->OnSearch();
    EXPECT_EQ(Column(*page, 2), std::vector<std::wstring>{L"Bo%Li"});

    page->GetDlgItem<QComboBox>(1546)->setCurrentIndex(-1);
    page->GetDlgItem<QLineEdit>(1593)->setText(QStringLiteral("50"));
    page->GetDlgItem<QLineEdit>(1594)->setText(QStringLiteral("30"));
    page->OnSearch();
    EXPECT_EQ(Column(*page, 2), std::vector<std::wstring>{L"O'Brien"});

    // The time filter: the check box turns the pickers on; the dates swap when reversed.
    page->OnClear();
    EXPECT_EQ(page->List().rowCount(), 3);
    EXPECT_FALSE(page->GetDlgItem(1528)->isEnabled());
    EXPECT_EQ(page->GetDlgItem<QLineEdit>(1593)->text(), QString());
    page->GetDlgItem<QAbstractButton>(1522)->click();
    EXPECT_TRUE(page->m_bTimeFilter);
    EXPECT_TRUE(page->GetDlgItem(1528)->isEnabled());
    page->GetDlgItem<QDateEdit>(1528)->setDate(QDate(2013, 5, 6));
    page->GetDlgItem<QDateEdit>(1530)->setDate(QDate(2013, 5, 1));
    page->OnSearch();
    EXPECT_EQ(Column(*page, 2), (std::vector<std::wstring>{L"O'Brien", L"Li"}));
}

TEST_F(CaseReviewTest, PageSwitchSearchesAgainAndEnterEscapeNeverClose)
{
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500"});
    auto page = MakePage();
    EXPECT_EQ(page->List().rowCount(), 1);
    Add({"Bob", "1", "50", "2013-05-06 11:00:00", "2500"});
    WindowMessage shown(WindowMessage::kUserBase + 300, 1, 0);
    QCoreApplication::sendEvent(page.get(), &shown);
    EXPECT_EQ(page->List().rowCount(), 2);
    EXPECT_FALSE(page->IsWaveMode());

    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(page->GetDlgItem(1587), &press);
        QCoreApplication::sendEvent(page->GetDlgItem(1531), &press);
        EXPECT_TRUE(page->isVisible());
    }
    auto* diagnosis = page->GetDlgItem<QPlainTextEdit>(1564);
    diagnosis->setPlainText(QStringLiteral("a"));
    diagnosis->moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(diagnosis, &enter);
    EXPECT_EQ(diagnosis->toPlainText(), QStringLiteral("a\n"));
}

TEST_F(CaseReviewTest, ContextMenuOffersModifyAndDelete)
{
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500"});
    auto page = MakePage();
    int shown = 0;
    QStringList texts;
    const ScopedMenuResponder responder([&](QMenu& menu, const QPoint&) {
        ++shown;
        for (QAction* action : menu.actions()) {
            texts << action->text();
        }
        return 0;
    });
    page->OnRclickCaseList(QPoint(10, 10)); // nothing selected: no menu
    EXPECT_EQ(shown, 0);
    Select(*page, {1});
    page->OnRclickCaseList(QPoint(10, 10));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(texts, (QStringList{QString::fromStdWString(GetLanguageText(L"32773")),
                                  QString::fromStdWString(GetLanguageText(L"32774"))}));
}

// A table case's test name: its description, with '_' for every character a name cannot hold.
template <typename Case>
std::string CaseTestName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.what;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// ---- deleting ----

struct DeleteCase {
    const char* what;
    std::vector<Row> rows;
    std::vector<int> selected; // 1-based positions of the added rows
    bool all = false;          // Delete All instead of Delete
    int answer = 1;            // 1 Yes, 2 No
    std::vector<std::string> messages;  // keys of the boxes shown, in order ("key:n" for a count)
    std::string rowsAfter;     // IDs left
    std::vector<const char*> gone;      // paths below data/ that are gone afterwards
    std::vector<const char*> kept;      // paths below data/ that stay
    int failingId = 0;         // a case whose delete statement fails
    int hiddenId = 0;          // a case whose folder holds a hidden file
    const char* lockedDay = nullptr; // a day folder nothing may be renamed in
    int opens = 0;             // a case that still opens afterwards
    int asideId = 0;           // a case whose folder an interrupted delete left aside
};

// Test names print the case name, not the bytes.
void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.what;
}

class CaseDeleteTest : public CaseReviewTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CaseDeleteTest, RowsThenFolders)
{
    const DeleteCase& c = GetParam();
    std::vector<int> ids;
    for (const Row& row : c.rows) {
        ids.push_back(Add(row));
    }
    WriteFileBytes(Data() / "stray.txt", "x");
    WriteFileBytes(Data() / "tmp.dat", "x");
    // A hidden file in a case folder (a file manager's, say) is a file like any other.
    if (c.hiddenId) {
        const auto folder =
            CaseFolderPath(m_app.m_strDataDir, Wide(c.rows[static_cast<size_t>(c.hiddenId - 1)].time), c.hiddenId);
        ASSERT_TRUE(folder);
        WriteFileBytes(*folder / ".held", "x");
    }
    // A day folder the user may not change: its cases' folders can be neither renamed nor
    // removed, though the files in them could be.
    if (c.lockedDay) {
        fs::permissions(Data() / c.lockedDay, fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (c.asideId) {
        const auto folder =
            CaseFolderPath(m_app.m_strDataDir, Wide(c.rows[static_cast<size_t>(c.asideId - 1)].time), c.asideId);
        ASSERT_TRUE(folder);
        fs::rename(*folder, folder->parent_path() / (folder->filename().string() + ".deleting"));
    }
    if (c.failingId) {
        CppSQLite3DB db;
        db.Open(Store().string().c_str());
        db.ExecuteUpdate(("CREATE TRIGGER refuse BEFORE DELETE ON CaseManage WHEN old.ID = " +
                          std::to_string(c.failingId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .c_str());
        db.Close();
    }
    auto page = MakePage();
    std::vector<int> selected;
    for (const int position : c.selected) {
        selected.push_back(ids[static_cast<size_t>(position - 1)]);
    }
    Select(*page, selected);
    std::vector<std::string> messages;
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox&) {
        for (const char* key : {"IDC_TXT_0005", "IDC_TXT_0006", "IDC_TXT_0008"}) {
            if (request.text == GetLanguageText(Wide(key))) {
                messages.push_back(key);
            }
        }
        // A refusal of the store: the failure text, then what the store said.
        const std::wstring failed = GetLanguageText(L"IDC_TXT_FAIL") + L"\n";
        if (request.text.rfind(failed, 0) == 0) {
            messages.push_back("IDC_TXT_FAIL:" + QString::fromStdWString(request.text.substr(failed.size())).toStdString());
        }
        for (const char* key : {"DeleteAllAsk", "CaseFilesKept"}) {
            for (int n = 0; n < 5; ++n) {
                // The kept cases' box goes on with why they stay.
                const std::wstring said = FormatText(GetLanguageText(Wide(key)), {n});
                if (request.text == said || request.text.starts_with(said + L"\n")) {
                    messages.push_back(key + (":" + std::to_string(n)));
                }
            }
        }
        return c.answer;
    });
    {
        const OrdinaryFileRights ordinary;
        if (c.all) {
            page->OnDeleteAll();
        } else {
            page->OnCommand(CCaseReviewDlg::kDeleteCommand);
        }
    }
    if (c.lockedDay) {
        fs::permissions(Data() / c.lockedDay, fs::perms::owner_all);
    }
    if (c.opens) {
        Select(*page, {c.opens});
        page->OnCaseReview();
        EXPECT_TRUE(page->IsWaveMode()) << "case " << c.opens << " opens";
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(Rows("ID"), c.rowsAfter);
    EXPECT_EQ(page->List().rowCount(), static_cast<int>(std::count(c.rowsAfter.begin(), c.rowsAfter.end(), '\n')));
    for (const char* path : c.gone) {
        EXPECT_FALSE(fs::exists(Data() / path)) << path;
    }
    for (const char* path : c.kept) {
        EXPECT_TRUE(fs::exists(Data() / path)) << path;
    }
}

const Row kMay6a{"A", "0", "40", "2013-05-06 10:00:00", "2500"};
const Row kMay6b{"B", "1", "41", "2013-05-06 11:00:00", "2500"};
const Row kMay7{"C", "0", "42", "2013-05-07 09:00:00", "2500"};
// A start that names no day: the case has no folder, and nothing on disk is touched for it.
const Row kNoDay{"D", "0", "43", "../2013-05-06", "2500"};

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseDeleteTest,
    ::testing::Values(
        DeleteCase{"only case of a day", {kMay6a, kMay7}, {2}, false, 1, {"IDC_TXT_0006"}, "1\n",
                   {"2013-05-07"}, {"2013-05-06/1/ecg.dat", "stray.txt"}},
        DeleteCase{"one of two", {kMay6a, kMay6b}, {1}, false, 1, {"IDC_TXT_0006"}, "2\n",
                   {"2013-05-06/1"}, {"2013-05-06/2/ecg.dat"}},
        // Only the cases' folders go: the download buffer and other files under data/ stay.
        DeleteCase{"delete all", {kMay6a, kMay6b, kMay7}, {}, true, 1, {"DeleteAllAsk:3"}, "",
                   {"2013-05-06", "2013-05-07"}, {"stray.txt", "tmp.dat"}},
        DeleteCase{"answered No", {kMay6a, kMay7}, {1, 2}, false, 2, {"IDC_TXT_0006"}, "1\n2\n", {},
                   {"2013-05-06/1/ecg.dat", "2013-05-07/2/ecg.dat"}},
        DeleteCase{"delete all answered No", {kMay6a}, {}, true, 2, {"DeleteAllAsk:1"}, "1\n", {},
                   {"2013-05-06/1/ecg.dat", "stray.txt"}},
        DeleteCase{"no selection", {kMay6a}, {}, false, 1, {"IDC_TXT_0005"}, "1\n", {}, {"2013-05-06/1/ecg.dat"}},
        DeleteCase{"a start naming no day", {kMay6a, kNoDay}, {2}, false, 1, {"IDC_TXT_0006"}, "1\n", {},
                   {"2013-05-06/1/ecg.dat", "stray.txt"}},
        // A refused statement keeps its case whole (it still opens), says what the store
        // said, and stops there.
        DeleteCase{"a failing statement stops there", {kMay6a, kMay6b, kMay7}, {1, 2, 3}, false, 1,
                   {"IDC_TXT_0006", "IDC_TXT_FAIL:refused"}, "2\n3\n", {"2013-05-06/1", "2013-05-06/2.deleting"},
                   {"2013-05-06/2/ecg.dat", "2013-05-07/3/ecg.dat"}, 2, 0, nullptr, 2},
        DeleteCase{"delete all failing", {kMay6a}, {}, true, 1, {"DeleteAllAsk:1", "IDC_TXT_FAIL:refused"}, "1\n",
                   {"2013-05-06/1.deleting"}, {"2013-05-06/1/ecg.dat", "stray.txt"}, 1, 0, nullptr, 1},
        // Hidden files go with their case.
        DeleteCase{"a hidden file goes with its case", {kMay6a, kMay6b}, {2}, false, 1, {"IDC_TXT_0006"}, "1\n",
                   {"2013-05-06/2"}, {"2013-05-06/1/ecg.dat"}, 0, 2},
        DeleteCase{"delete all with hidden files", {kMay6a, kMay6b, kMay7}, {}, true, 1, {"DeleteAllAsk:3"}, "",
                   {"2013-05-06", "2013-05-07"}, {"stray.txt", "tmp.dat"}, 0, 2},
        // A folder that cannot be moved keeps its case whole, samples and all, and the user is
        // told; the kept case still opens.
        DeleteCase{"a folder that stays keeps its case whole", {kMay6a, kMay6b, kMay7}, {1, 2, 3}, false, 1,
                   {"IDC_TXT_0006", "CaseFilesKept:1"}, "3\n", {"2013-05-06"}, {"2013-05-07/3/ecg.dat"}, 0, 0,
                   "2013-05-07", 3},
        DeleteCase{"delete all keeps the case whose folder stays", {kMay6a, kMay6b, kMay7}, {}, true, 1,
                   {"DeleteAllAsk:3", "CaseFilesKept:2"}, "1\n2\n", {"2013-05-07"},
                   {"2013-05-06/1/ecg.dat", "2013-05-06/2/ecg.dat", "stray.txt", "tmp.dat"}, 0, 0, "2013-05-06", 2},
        // A delete that stopped after moving the folder aside, before the row went: the next
        // delete takes the folder aside with its case.
        DeleteCase{"a folder left aside goes with its case", {kMay6a, kMay6b}, {2}, false, 1, {"IDC_TXT_0006"}, "1\n",
                   {"2013-05-06/2", "2013-05-06/2.deleting"}, {"2013-05-06/1/ecg.dat"}, 0, 0, nullptr, 0, 2}),
    CaseTestName<DeleteCase>);

// ---- folders that are not the user's, and files that stay ----

struct ForeignFolderCase {
    const char* what;
    const char* where; // below data/: the day's folder or the case's
    bool link;         // a link to the user's photos; else a folder of the other user's
};

void PrintTo(const ForeignFolderCase& c, std::ostream* os)
{
    *os << c.what;
}

class ForeignFolderDeleteTest : public CaseReviewTest, public ::testing::WithParamInterface<ForeignFolderCase> {};

// The data folder is shared with the other user's group, who has put a link to the user's
// photos, or a folder of their own, where a case's folders belong. Deleting the case moves
// and removes nothing through it: the case stays whole, and the user is told which folder was
// refused and why.
TEST_P(ForeignFolderDeleteTest, KeepsTheCaseAndRemovesNothingThroughIt)
{
    const ForeignFolderCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    const int id = Add(kMay6a);
    ASSERT_EQ(id, 1);
    fs::remove_all(Data() / "2013-05-06");
    const fs::path photos = m_folder / "photos";
    fs::create_directories(photos / "1");
    WriteFileBytes(photos / "1" / "holiday.jpg", "sunny");
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
    const bool caseLevel = std::string(c.where).find('/') != std::string::npos;
    if (caseLevel) {
        fs::create_directories(Data() / "2013-05-06");
        ASSERT_TRUE(OtherUser::ShareWithGroup(Data() / "2013-05-06"));
    }
    const fs::path where = Data() / c.where;
    const std::string whereText = where.string();
    const std::string target = (c.link ? (caseLevel ? photos / "1" : photos) : where).string();
    const std::string theirFile = (caseLevel ? where : where / "1").string() + "/ecg.dat";
    ASSERT_TRUE(OtherUser::Run([&] {
        if (c.link) {
            return ::symlink(target.c_str(), whereText.c_str()) == 0;
        }
        const std::string caseFolder = caseLevel ? whereText : whereText + "/1";
        if (::mkdir(whereText.c_str(), 0777) != 0 || ::chmod(whereText.c_str(), 0777) != 0 ||
            (!caseLevel && (::mkdir(caseFolder.c_str(), 0777) != 0 || ::chmod(caseFolder.c_str(), 0777) != 0))) {
            return false;
        }
        const int fd = ::open(theirFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
    }));

    const std::vector<std::wstring> messages = DeleteOnNewPage(id);
    const std::wstring reason = GetLanguageText(c.link ? L"OthersLinkInFolderPlace" : L"OthersFolderInFolderPlace");
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(messages, (std::vector<std::wstring>{
                            GetLanguageText(L"IDC_TXT_0006"),
                            FormatText(GetLanguageText(L"CaseFilesKept"), {1}) + L"\n" +
                                FormatText(GetLanguageText(L"CaseFolderKept"), {Paths::ToWide(where), reason})}));
    EXPECT_EQ(Rows("ID"), "1\n");
    EXPECT_EQ(ReadFileBytes(photos / "1" / "holiday.jpg"), "sunny");
    if (!c.link) {
        EXPECT_EQ(ReadFileBytes(theirFile), "theirs");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(where.parent_path() / (where.filename().string() + ".deleting"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Data() / "2013-05-06" / "1.deleting")));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForeignFolderDeleteTest,
    ::testing::Values(ForeignFolderCase{"a link for the day", "2013-05-06", true},
                      ForeignFolderCase{"another users day folder", "2013-05-06", false},
                      ForeignFolderCase{"a link for the case", "2013-05-06/1", true},
                      ForeignFolderCase{"another users case folder", "2013-05-06/1", false}),
    CaseTestName<ForeignFolderCase>);

// Delete All over many cases of one day that all stay for one cause: the box says the cause
// once, with the count of its cases, in the user's language, and fits the screen with its
// button on it. A day folder nothing may be renamed in; a day folder of another user's.
struct ManyKeptCase {
    const char* what;
    const char* language;
    bool othersFolder;
    const wchar_t* reason;
    const wchar_t* count;
};

void PrintTo(const ManyKeptCase& c, std::ostream* os)
{
    *os << c.what;
}

class ManyKeptTest : public CaseReviewTest, public ::testing::WithParamInterface<ManyKeptCase> {};

TEST_P(ManyKeptTest, DeleteAllSaysTheCauseOnceWithTheCountInABoxThatFits)
{
    const ManyKeptCase& c = GetParam();
    if (c.othersFolder && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    UseTalvixWordsForFileRefusals();
    SetLanguage(c.language);
    constexpr int kCases = 112;
    std::vector<int> ids;
    for (int i = 0; i < kCases; ++i) {
        ids.push_back(Add(kMay6a));
    }
    // A day's folder that keeps its cases is the one named, whatever keeps them.
    const fs::path day = Data() / "2013-05-06";
    if (c.othersFolder) {
        fs::remove_all(day);
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
        const std::string dayText = day.string();
        ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(dayText.c_str(), 0777) == 0; }));
    } else {
        fs::permissions(day, fs::perms::owner_read | fs::perms::owner_exec);
    }
    std::vector<std::wstring> messages;
    QSize kept;
    QSize screen;
    auto page = MakePage();
    {
        const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox& box) {
            messages.push_back(request.text);
            if (messages.size() == 2) {
                box.show();
                kept = box.frameGeometry().size();
                screen = box.screen()->availableGeometry().size();
                QAbstractButton* ok = MsgBoxButtons(box).at(0);
                EXPECT_TRUE(box.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
                SaveShot(box, QStringLiteral("Talvix_%1_DeleteAll_many_kept").arg(QLatin1String(c.language)));
                box.hide();
            }
            return 1;
        });
        const OrdinaryFileRights ordinary;
        page->OnDeleteAll();
    }
    fs::permissions(day, fs::perms::owner_all);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], FormatText(GetLanguageText(L"CaseFilesKept"), {kCases}) + L"\n" +
                               FormatText(GetLanguageText(L"CaseFolderKept"), {Paths::ToWide(day), c.reason}) + L" " +
                               c.count);
    EXPECT_LE(kept.height(), std::min(screen.height(), 1000));
    EXPECT_LE(kept.width(), screen.width());
    EXPECT_EQ(page->List().rowCount(), kCases);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ManyKeptTest,
    ::testing::Values(ManyKeptCase{"a day folder nothing may be renamed in", "German", false, L"Keine Berechtigung",
                                   L"(112 Fälle)"},
                      ManyKeptCase{"another users day folder", "English", true,
                                   L"a folder of another user's is in its place", L"(112 cases)"}),
    CaseTestName<ManyKeptCase>);

// Cases of two days whose folders both keep them for one reason: each folder has its line
// with the count of its own cases, named as the folder that refused the delete, in a delete's
// words and the user's language. Another user's folders or links, or day folders nothing may
// be renamed in.
enum class DayKeeper { OthersFolder, OthersLink, ReadOnly };

struct TwoDaysCase {
    const char* what;
    const char* language;
    DayKeeper keeper;
    const wchar_t* reason;
    const wchar_t* counts[2]; // the count of the first day's cases, of the second's
};

void PrintTo(const TwoDaysCase& c, std::ostream* os)
{
    *os << c.what;
}

class TwoDaysKeptTest : public CaseReviewTest, public ::testing::WithParamInterface<TwoDaysCase> {};

TEST_P(TwoDaysKeptTest, DeleteAllNamesEachDayFolderWithItsOwnCount)
{
    const TwoDaysCase& c = GetParam();
    if (c.keeper != DayKeeper::ReadOnly && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    UseTalvixWordsForFileRefusals();
    SetLanguage(c.language);
    for (const Row& row : {kMay6a, kMay6b, kMay7, kMay6a}) {
        Add(row);
    }
    const fs::path days[] = {Data() / "2013-05-06", Data() / "2013-05-07"};
    const fs::path elsewhere = m_folder / "elsewhere";
    fs::create_directories(elsewhere);
    if (c.keeper != DayKeeper::ReadOnly) {
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
    }
    for (const fs::path& day : days) {
        if (c.keeper == DayKeeper::ReadOnly) {
            fs::permissions(day, fs::perms::owner_read | fs::perms::owner_exec);
            continue;
        }
        fs::remove_all(day);
        const std::string dayText = day.string();
        const std::string target = (elsewhere / day.filename()).string();
        ASSERT_TRUE(OtherUser::Run([&] {
            return c.keeper == DayKeeper::OthersFolder ? ::mkdir(dayText.c_str(), 0777) == 0
                                                       : ::mkdir(target.c_str(), 0777) == 0 &&
                                                             ::symlink(target.c_str(), dayText.c_str()) == 0;
        }));
    }
    std::vector<std::wstring> messages;
    auto page = MakePage();
    {
        const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox& box) {
            messages.push_back(request.text);
            if (messages.size() == 2) {
                box.show();
                SaveShot(box, QStringLiteral("Talvix_%1_DeleteAll_two_days_kept_%2")
                                  .arg(QLatin1String(c.language), QString::number(static_cast<int>(c.keeper))));
                box.hide();
            }
            return 1;
        });
        const OrdinaryFileRights ordinary;
        page->OnDeleteAll();
    }
    for (const fs::path& day : days) {
        fs::permissions(day, fs::perms::owner_all);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], FormatText(GetLanguageText(L"CaseFilesKept"), {4}) + L"\n" +
                               FormatText(GetLanguageText(L"CaseFolderKept"), {Paths::ToWide(days[0]), c.reason}) +
                               c.counts[0] + L"\n" +
                               FormatText(GetLanguageText(L"CaseFolderKept"), {Paths::ToWide(days[1]), c.reason}) +
                               c.counts[1]);
    EXPECT_EQ(page->List().rowCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Keepers, TwoDaysKeptTest,
    ::testing::Values(TwoDaysCase{"another users day folders", "English", DayKeeper::OthersFolder,
                                  L"a folder of another user's is in its place", {L" (3 cases)", L""}},
                      TwoDaysCase{"another users links in Russian", "Russian", DayKeeper::OthersLink,
                                  L"на её месте находится ссылка другого пользователя",
                                  {L" (записей: 3)", L""}},
                      TwoDaysCase{"day folders nothing may be renamed in", "German", DayKeeper::ReadOnly,
                                  L"Keine Berechtigung", {L" (3 Fälle)", L""}}),
    CaseTestName<TwoDaysCase>);

// Delete All over days whose case folders, not the day folders, keep their cases for one
// reason (another user's folders or links stand in their places): the many case folders of one
// day make one line, naming the day folder with the count of its cases; a day with one such
// case names that case's folder.
struct CaseFoldersCase {
    const char* what;
    const char* language;
    bool links;                 // another user's links in the case folders' places; else their folders
    int cases[2];               // of the first day, of the second
    const wchar_t* counts[2];   // after the first day's line, after the second's
};

void PrintTo(const CaseFoldersCase& c, std::ostream* os)
{
    *os << c.what;
}

class CaseFoldersKeptTest : public CaseReviewTest, public ::testing::WithParamInterface<CaseFoldersCase> {};

TEST_P(CaseFoldersKeptTest, DeleteAllNamesTheDayFolderOnceWithTheCountOfItsCases)
{
    const CaseFoldersCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    UseTalvixWordsForFileRefusals();
    SetLanguage(c.language);
    const Row rows[] = {kMay6a, kMay7};
    const fs::path days[] = {Data() / "2013-05-06", Data() / "2013-05-07"};
    std::vector<std::pair<int, int>> stored; // ID and day
    for (int day = 0; day < 2; ++day) {
        for (int i = 0; i < c.cases[day]; ++i) {
            stored.emplace_back(Add(rows[day]), day);
        }
    }
    const int total = c.cases[0] + c.cases[1];
    // The data and day folders are the user's, shared with the other user's group, who has
    // put their own folder, or a link to one, in every case folder's place.
    const fs::path elsewhere = m_folder / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
    ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
    std::vector<std::string> places;
    for (const auto& [id, day] : stored) {
        fs::remove_all(days[day] / std::to_string(id));
        places.push_back((days[day] / std::to_string(id)).string());
    }
    for (const fs::path& day : days) {
        if (fs::exists(day)) {
            ASSERT_TRUE(OtherUser::ShareWithGroup(day));
        }
    }
    const std::string target = elsewhere.string();
    ASSERT_TRUE(OtherUser::Run([&] {
        for (const std::string& place : places) {
            if (c.links ? ::symlink(target.c_str(), place.c_str()) != 0 : ::mkdir(place.c_str(), 0777) != 0) {
                return false;
            }
        }
        return true;
    }));

    std::vector<std::wstring> messages;
    auto page = MakePage();
    {
        const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox& box) {
            messages.push_back(request.text);
            if (messages.size() == 2) {
                box.show();
                SaveShot(box, QStringLiteral("Talvix_%1_DeleteAll_case_folders_kept_%2_%3")
                                  .arg(QLatin1String(c.language), QString::number(c.cases[0]),
                                       QString::number(c.cases[1])));
                box.hide();
            }
            return 1;
        });
        page->OnDeleteAll();
    }
    const std::wstring reason = GetLanguageText(c.links ? L"OthersLinkInFolderPlace" : L"OthersFolderInFolderPlace");
    ASSERT_FALSE(reason.empty());
    // The line of a day: its own folder with the count of its cases, or the one case's folder.
    const auto dayLine = [&](int day) {
        if (c.cases[day] == 1) {
            const int id = std::find_if(stored.begin(), stored.end(), [day](const auto& s) { return s.second == day; })->first;
            return FormatText(GetLanguageText(L"CaseFolderKept"),
                              {Paths::ToWide(days[day] / std::to_string(id)), reason});
        }
        return FormatText(GetLanguageText(L"CaseFoldersKept"), {Paths::ToWide(days[day]), reason}) + c.counts[day];
    };
    std::wstring expected = FormatText(GetLanguageText(L"CaseFilesKept"), {total});
    for (int day = 0; day < 2; ++day) {
        if (c.cases[day] > 0) {
            expected += L"\n" + dayLine(day);
        }
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], expected);
    EXPECT_EQ(page->List().rowCount(), total);
    for (const std::string& place : places) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(place))) << place;
        EXPECT_FALSE(fs::exists(fs::symlink_status(place + ".deleting"))) << place;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keepers, CaseFoldersKeptTest,
    ::testing::Values(CaseFoldersCase{"sixty folders of another users in one day", "English", false, {60, 0},
                                      {L" (60 cases)", L""}},
                      CaseFoldersCase{"sixty links of another users in one day in German", "German", true, {60, 0},
                                      {L" (60 Fälle)", L""}},
                      CaseFoldersCase{"three of one day and one of another in Chinese", "Chinese", false, {3, 1},
                                      {L" （3 个病例）", L""}}),
    CaseTestName<CaseFoldersCase>);

// A case whose folder holds what cannot be removed (a read-only file system mounted inside it)
// is deleted, and the user learns which files stayed, where and why.
TEST_F(CaseReviewTest, FilesThatCannotBeRemovedAreNamedWithWhy)
{
    const int id = Add(kMay6a);
    const fs::path sub = Data() / "2013-05-06" / "1" / "sub";
    SmallDisk disk(sub, 64 * 1024);
    if (!disk.Ready()) {
        GTEST_SKIP() << "a small file system of its own needs a test running as root";
    }
    WriteFileBytes(sub / "notes.txt", "n");
    ASSERT_TRUE(disk.MakeReadOnly());
    const std::vector<std::wstring> messages = DeleteOnNewPage(id);
    const fs::path aside = Data() / "2013-05-06" / "1.deleting";
    // The disk went with the folder it is mounted in.
    ::umount2((aside / "sub").c_str(), MNT_DETACH);
    EXPECT_EQ(messages, (std::vector<std::wstring>{
                            GetLanguageText(L"IDC_TXT_0006"),
                            FormatText(GetLanguageText(L"CaseFilesLeft"),
                                       {Paths::ToWide(aside), L"sub/notes.txt: " + SystemErrorText(EROFS)})}));
    EXPECT_EQ(Rows("ID"), "");
    EXPECT_FALSE(fs::exists(aside / "ecg.dat"));
    EXPECT_FALSE(fs::exists(Data() / "2013-05-06" / "1"));
}

// ---- a damaged store ----

struct DamageCase {
    const char* what;
    size_t remarkBytes;      // every case's remark
    size_t sixthRemarkBytes; // case 6's remark
    bool overflowPage;       // the page spoiled holds the middle of case 6's remark, else its row
    int listed;              // the cases listed (1 to listed); -1: those before the spoiled page's
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.what;
}

class DamagedStoreTest : public CaseReviewTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    // Overwrites with garbage the first whole page of the store that holds the text, skipping
    // pages that hold the other one.
    void Spoil(const std::string& text, const std::string& notText)
    {
        const std::string bytes = ReadFileBytes(Store());
        constexpr size_t kPage = 4096;
        for (size_t page = kPage; page + kPage <= bytes.size(); page += kPage) {
            const std::string_view content(bytes.data() + page, kPage);
            if (content.find(text) != std::string_view::npos &&
                (notText.empty() || content.find(notText) == std::string_view::npos)) {
                std::fstream file(Store(), std::ios::binary | std::ios::in | std::ios::out);
                file.seekp(static_cast<std::streamoff>(page));
                file.write(std::string(kPage, '\xA5').data(), kPage);
                m_spoiled = std::string(content);
                return;
            }
        }
        ADD_FAILURE() << "no page holds " << text;
    }

    // The first case (of "Case 101" to "Case 111") whose row the spoiled page held; 0 for none.
    int FirstCaseSpoiled() const
    {
        for (int i = 1; i <= 11; ++i) {
            if (m_spoiled.find("Case " + std::to_string(100 + i)) != std::string::npos) {
                return i;
            }
        }
        return 0;
    }

    std::string m_spoiled;
};

// One page of a real store overwritten with garbage: what SQLite says is said, and only the
// cases read before the damage are listed and counted, with their texts. Deleting every case
// then removes what can be removed and says where the store refused.
TEST_P(DamagedStoreTest, SaysSoAndListsOnlyTheCasesRead)
{
    const DamageCase& c = GetParam();
    const std::string filler(c.remarkBytes, 'r');
    const std::string longRemark(c.sixthRemarkBytes, 'x');
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "Case " + std::to_string(100 + i);
        const std::string time = "2013-05-06 10:" + std::to_string(10 + i) + ":00";
        Add({name.c_str(), "0", "40", time.c_str(), "2500", i == 6 ? longRemark.c_str() : filler.c_str()});
    }
    m_app.m_db.Close();
    if (c.overflowPage) {
        Spoil(std::string(2000, 'x'), "Case 106");
    } else {
        Spoil("Case 106", "");
    }
    ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
    const std::wstring malformed = Wide(sqlite3_errstr(SQLITE_CORRUPT));

    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    const int listed = c.listed >= 0 ? c.listed : FirstCaseSpoiled() - 1;
    ASSERT_GE(listed, 0);
    auto page = MakePage();
    page->resize(900, 480);
    page->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::wstring>{malformed});
    std::vector<std::wstring> names;
    for (int i = 1; i <= listed; ++i) {
        names.push_back(L"Case " + std::to_wstring(100 + i));
    }
    EXPECT_EQ(Column(*page, 2), names);
    EXPECT_EQ(page->RecordCount(), listed);
    EXPECT_EQ(page->TotalText(), L"Total " + std::to_wstring(listed) + L" items");
    SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-list-damaged-store-%1").arg(listed));

    // A case listed opens.
    if (listed > 0) {
        messages.clear();
        Select(*page, {listed});
        page->OnCaseReview();
        EXPECT_TRUE(page->IsWaveMode());
        EXPECT_TRUE(messages.empty());
        page->SetWaveMode(false);
    }

    // Deleting every case: the store refuses where it is damaged and that is said; every case
    // folder left is whole.
    messages.clear();
    page->OnDeleteAll();
    const std::wstring refused = GetLanguageText(L"IDC_TXT_FAIL") + L"\n" + malformed;
    EXPECT_NE(std::find(messages.begin(), messages.end(), refused), messages.end());
    for (int i = 1; i <= 11; ++i) {
        const fs::path folder = Data() / "2013-05-06" / std::to_string(i);
        EXPECT_EQ(fs::exists(folder), fs::exists(folder / "ecg.dat")) << i;
        EXPECT_FALSE(fs::exists(Data() / "2013-05-06" / (std::to_string(i) + ".deleting"))) << i;
    }
    EXPECT_TRUE(fs::exists(Data() / "2013-05-06" / "6" / "ecg.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DamagedStoreTest,
    ::testing::Values(DamageCase{"the table's only page", 20, 20, false, 0},
                      DamageCase{"a page of the table", 1500, 1500, false, -1},
                      DamageCase{"an overflow page of a long remark", 20, 12000, true, 5}),
    CaseTestName<DamageCase>);

// ---- modifying ----

TEST_F(CaseReviewTest, ModifyWritesOnlyTheChangedFieldsToEverySelectedCase)
{
    Add({"A&&B", "1", "40", "2013-05-06 10:00:00", "2500", "sinus"});
    Add({"Bob", "0", "50", "2013-05-06 11:00:00", "2500", "AF"});
    Add({"Cy", nullptr, nullptr, "2013-05-07 09:00:00", "2500", nullptr});
    Add({"Other", "0", "60", "2013-05-07 10:00:00", "2500", "kept"});
    auto page = MakePage();
    Select(*page, {1, 2, 3});
    std::optional<std::wstring> shownName;
    std::optional<int> shownSex;
    std::optional<int> shownAge;
    std::optional<QString> shownDiagnosis;
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        shownName = dialog.GetDlgItem<QLineEdit>(1578)->text().toStdWString();
        shownSex = dialog.GetDlgItem<QComboBox>(1552)->currentIndex();
        shownAge = dialog.GetDlgItem<QSpinBox>(1575)->value();
        shownDiagnosis = dialog.GetDlgItem<QPlainTextEdit>(1579)->toPlainText();
        SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("patient-dialog-English"));
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("Dee"));
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    page->OnCommand(CCaseReviewDlg::kModifyCommand);
    EXPECT_EQ(shownName, L"A&B");
    EXPECT_EQ(shownSex, 1);
    EXPECT_EQ(shownAge, 40);
    EXPECT_EQ(shownDiagnosis, QStringLiteral("sinus"));
    EXPECT_EQ(Rows(), "1|Dee|1|40|sinus|NULL\n"
                      "2|Dee|0|50|AF|NULL\n"
                      "3|Dee|NULL|NULL|NULL|NULL\n"
                      "4|Other|0|60|kept|NULL\n");
    EXPECT_EQ(Column(*page, 2), (std::vector<std::wstring>{L"Dee", L"Dee", L"Dee", L"Other"}));
}

TEST_F(CaseReviewTest, ModifyKeepsTheAmpersandNameUnlessEditedAndStoresTheDialogsText)
{
    Add({"A&&B", "0", "40", "2013-05-06 10:00:00", "2500"});
    auto page = MakePage();
    Select(*page, {1});
    // Sex and age changed: the name, as shown, is not written.
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        dialog.GetDlgItem<QComboBox>(1552)->setCurrentIndex(2);
        dialog.GetDlgItem<QSpinBox>(1575)->setValue(41);
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    page->OnModifyPatient();
    EXPECT_EQ(Rows(), "1|A&&B|NULL|41|NULL|NULL\n");
    // The name edited in the dialog is stored as typed there.
    Select(*page, {1});
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        EXPECT_EQ(dialog.GetDlgItem<QComboBox>(1552)->currentIndex(), 2);
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("A&B"));
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("A&B "));
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("A&B"));
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    page->OnModifyPatient();
    EXPECT_EQ(Rows(), "1|A&&B|NULL|41|NULL|NULL\n"); // the same text as shown: no change
    Select(*page, {1});
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("A&C"));
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    page->OnModifyPatient();
    EXPECT_EQ(Rows(), "1|A&C|NULL|41|NULL|NULL\n");
}

TEST_F(CaseReviewTest, ModifySexComesFromTheStoredValueInEveryLanguage)
{
    Add({"Ann", "1", "40", "2013-05-06 10:00:00", "2500", "sinus"});
    Add({"Bob", nullptr, "", "2013-05-06 11:00:00", "2500"});
    for (const char* language : {"Russian", "German"}) {
        SetLanguage(language);
        auto page = MakePage();
        for (const auto& [caseId, entry] : {std::pair{1, 1}, std::pair{2, 2}}) {
            const int id = caseId; // a lambda below takes it
            Select(*page, {id});
            std::optional<int> shownSex;
            WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
                shownSex = dialog.GetDlgItem<QComboBox>(1552)->currentIndex();
                EXPECT_FALSE(dialog.GetDlgItem(1579)->isHidden());
                if (std::strcmp(language, "Russian") == 0 && id == 1) {
                    SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("patient-dialog-Russian"));
                }
                dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
            });
            page->OnModifyPatient();
            EXPECT_EQ(shownSex, entry) << language << " " << id;
        }
    }
    // OK without a change wrote nothing: the sexes and the empty age stay as stored.
    EXPECT_EQ(Rows("ID, CaseSex, CaseAge"), "1|1|40\n2|NULL|\n");
}

TEST_F(CaseReviewTest, CancelAndNoSelectionChangeNothing)
{
    Add({"Ann", "1", "40", "2013-05-06 10:00:00", "2500", "sinus"});
    auto page = MakePage();
    page->OnModifyPatient(); // nothing selected
    Select(*page, {1});
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("Zed"));
        dialog.GetDlgItem<QAbstractButton>(IDCANCEL)->click();
    });
    page->OnModifyPatient();
    EXPECT_EQ(Rows(), "1|Ann|1|40|sinus|NULL\n");
}

TEST_F(CaseReviewTest, PatientDialogWithoutAnalyzeHidesTheDiagnosisAndKeepsIt)
{
    m_app.m_nAnalyze = 0;
    Add({"Ann", "1", "40", "2013-05-06 10:00:00", "2500", "sinus"});
    Add({"Bob", "0", "50", "2013-05-06 11:00:00", "2500", "AF"});
    auto page = MakePage();
    Select(*page, {1, 2});
    WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
        EXPECT_TRUE(dialog.GetDlgItem(1579)->isHidden());
        EXPECT_TRUE(dialog.GetDlgItem(1612)->isHidden());
        // Enter in the name does nothing; Escape does not close.
        for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.GetDlgItem(1578), &press);
        }
        EXPECT_TRUE(dialog.isVisible());
        SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("patient-dialog-English-plain"));
        dialog.GetDlgItem<QSpinBox>(1575)->setValue(33);
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    page->OnModifyPatient();
    EXPECT_EQ(Rows("ID, CaseAge, CaseRemark"), "1|33|sinus\n2|33|AF\n");
}

} // namespace

// ---- leaving the trace panel ----

namespace {

struct LeaveCase {
    const char* what;
    bool failing;        // the update statement fails
    bool byDoubleClick;  // else by the main window hiding the page
};

// Test names print the case name, not the bytes.
void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.what;
}

class TraceLeaveTest : public CaseReviewTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(TraceLeaveTest, TextsGoToTheOpenedCase)
{
    const LeaveCase& c = GetParam();
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500", "sinus", "Dr A"});
    Add({"Bob", "1", "50", "2013-05-06 11:00:00", "2500", "AF", nullptr});
    if (c.failing) {
        CppSQLite3DB db;
        db.Open(Store().string().c_str());
        db.ExecuteUpdate("CREATE TRIGGER refuse BEFORE UPDATE ON CaseManage BEGIN SELECT RAISE(ABORT, 'no'); END");
        db.Close();
    }
    auto page = MakePage();
    Select(*page, {2});
    page->OnCaseReview();
    ASSERT_TRUE(page->IsWaveMode());
    EXPECT_FALSE(page->GetDlgItem(1507)->isVisible());
    EXPECT_TRUE(page->GetDlgItem(1564)->isVisible());
    auto* diagnosis = page->GetDlgItem<QPlainTextEdit>(1564);
    EXPECT_EQ(diagnosis->toPlainText(), QStringLiteral("AF"));
    diagnosis->setPlainText(QStringLiteral("AF, it's new"));
    page->GetDlgItem<QLineEdit>(1613)->setText(QStringLiteral("Dr Z"));
    if (!c.failing && !c.byDoubleClick) {
        SaveTalvixShot(page->grab().toImage(), QStringLiteral("review-page-trace-panel"));
    }
    Select(*page, {1}); // the selection moved meanwhile: the texts still belong to case 2
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    if (c.byDoubleClick) {
        const RECT& trace = page->Trace().TraceRect();
        page->OnLButtonDblClk(QPoint(trace.right + 40, trace.top + 5)); // beside the trace: nothing
        EXPECT_TRUE(page->IsWaveMode());
        emit page->Trace().traceDoubleClicked(QPoint(page->Trace().TraceRect().left + 5, page->Trace().TraceRect().top + 5));
    } else {
        WindowMessage hidden(WindowMessage::kUserBase + 300, 0, 0);
        QCoreApplication::sendEvent(page.get(), &hidden);
    }
    EXPECT_FALSE(page->IsWaveMode());
    EXPECT_TRUE(page->GetDlgItem(1507)->isVisible());
    if (c.failing) {
        EXPECT_EQ(messages, std::vector<std::wstring>{GetLanguageText(L"IDC_TXT_FAIL")});
        EXPECT_EQ(Rows("ID, CaseRemark, Doctor"), "1|sinus|Dr A\n2|AF|NULL\n");
        EXPECT_EQ(Column(*page, 9), (std::vector<std::wstring>{L"sinus", L"AF"}));
        EXPECT_EQ(Column(*page, 10), (std::vector<std::wstring>{L"Dr A", L""}));
    } else {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(Rows("ID, CaseRemark, Doctor"), "1|sinus|Dr A\n2|AF, it's new|Dr Z\n");
        EXPECT_EQ(Column(*page, 9), (std::vector<std::wstring>{L"sinus", L"AF, it's new"}));
        EXPECT_EQ(Column(*page, 10), (std::vector<std::wstring>{L"Dr A", L"Dr Z"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TraceLeaveTest,
                         ::testing::Values(LeaveCase{"PageHidden", false, false},
                                           LeaveCase{"DoubleClick", false, true},
                                           LeaveCase{"FailingWrite", true, false}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.what; });

// ---- a file of the store's at fault for a write ----

// What stands at the store's name, or at its journal's, when a write reaches the store the
// page holds open; or what kept the store from being written since the page opened it.
struct StoreFileFault {
    using Kind = StoreFault::Kind;
    const char* name;
    Kind kind;
    const wchar_t* reasonKey; // the words of why, in the language's table
    bool journal;             // the journal is the file at fault, else the store
    const wchar_t* wordsKey = L"FileRefused"; // the words that name the file with why
};

const StoreFileFault kStoreFileFaults[] = {
    // Renamed away while Talvix runs, and a copy put under its name: SQLite writes it no more.
    {"another store under its name", StoreFault::OtherStore, L"OtherFileInPlace", false},
    {"the store renamed away", StoreFault::StoreGone, L"ErrNoSuchFile", false},
    {"another users journal", StoreFault::OthersJournal, L"ErrOthersFile", true},
    {"a journal others may read", StoreFault::ReadableJournal, L"OthersMayRead", true},
    {"a link in the journals place", StoreFault::JournalLink, L"LinkInPlace", true},
    // SQLite opened the store for reading only, or could make no journal beside it.
    {"a read only store", StoreFault::ReadOnlyStore, L"ErrNoPermission", false, L"StoreReadOnly"},
    {"a store on a read only disk", StoreFault::ReadOnlyDisk, L"ErrReadOnlyDisk", false, L"StoreReadOnly"},
    {"a folder that takes no journal", StoreFault::ShutFolder, L"ErrNoPermission", true, L"JournalNotMade"},
};

enum class StoreWrite { Delete, DiagnosisWriteBack, PatientEdit };

struct StoreWriteCase {
    std::string what;
    StoreWrite write;
    StoreFileFault fault;
    const char* language;
};

void PrintTo(const StoreWriteCase& c, std::ostream* os)
{
    *os << c.what;
}

std::vector<StoreWriteCase> StoreWriteCases()
{
    const std::pair<const char*, StoreWrite> writes[] = {{"delete", StoreWrite::Delete},
                                                         {"diagnosis write back", StoreWrite::DiagnosisWriteBack},
                                                         {"patient edit", StoreWrite::PatientEdit}};
    std::vector<StoreWriteCase> cases;
    for (const auto& [name, write] : writes) {
        for (const StoreFileFault& fault : kStoreFileFaults) {
            for (const char* language : {"English", "German"}) {
                cases.push_back({std::string(name) + " " + fault.name + " " + language, write, fault, language});
            }
        }
    }
    return cases;
}

class StoreFileAtFaultTest : public CaseReviewTest, public ::testing::WithParamInterface<StoreWriteCase> {
protected:
    void TearDown() override
    {
        SetOwnErrorWords({});
        CaseReviewTest::TearDown();
    }

    fs::path Journal() const { return m_folder / "CaseManage.mdb-journal"; }

    // Puts the fault in place while the page holds the store open; one that comes before the
    // open is in place already.
    void Plant(const StoreFileFault& fault)
    {
        if (!BeforeTheOpen(fault.kind)) {
            PlantStoreFault(fault.kind, m_folder.Path());
        }
    }
};

// The store's name holds another file (or none) under the page's open connection, or its
// journal is another user's or a link; or the page's connection could open the store for
// reading only (not the user's to write, or on a read-only file system), or its folder takes
// no journal: the write is refused, and the box names the file at fault by the path the user
// knows, and why, in the user's language, never in SQLite's words; the case stays as it was.
TEST_P(StoreFileAtFaultTest, TheBoxNamesTheFileAndWhy)
{
    const StoreWriteCase& c = GetParam();
    if ((c.fault.kind == StoreFault::OthersJournal || c.fault.kind == StoreFault::ReadOnlyDisk) &&
        !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files and read-only file systems need a test running as root";
    }
    UseTalvixWordsForFileRefusals();
    SetLanguage(c.language);
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500", "sinus", "Dr A"});
    // What keeps the store from being written comes before the page's connection opens it.
    std::optional<UnwritableStore> unwritable;
    if (BeforeTheOpen(c.fault.kind)) {
        m_app.m_db.Close();
        unwritable.emplace(c.fault.kind, m_folder.Path());
        ASSERT_TRUE(unwritable->Ready());
        ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
    }
    auto page = MakePage();
    // A store that can only be read lists its cases all the same.
    ASSERT_EQ(Column(*page, 2), std::vector<std::wstring>{L"Ann"});
    Select(*page, {1});
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox& box) {
        messages.push_back(request.text);
        // The box that says why, as the user sees it.
        if (request.text.starts_with(GetLanguageText(L"IDC_TXT_FAIL"))) {
            box.show();
            SaveShot(box, QStringLiteral("Talvix_store_at_fault_%1").arg(QString::fromStdString(c.what).replace(' ', '_')));
            box.hide();
        }
        return 1;
    });
    switch (c.write) {
    case StoreWrite::Delete:
        Plant(c.fault);
        page->OnCommand(CCaseReviewDlg::kDeleteCommand);
        break;
    case StoreWrite::DiagnosisWriteBack: {
        page->OnCaseReview();
        ASSERT_TRUE(page->IsWaveMode());
        page->GetDlgItem<QPlainTextEdit>(1564)->setPlainText(QStringLiteral("AF"));
        Plant(c.fault);
        WindowMessage hidden(WindowMessage::kUserBase + 300, 0, 0);
        QCoreApplication::sendEvent(page.get(), &hidden);
        break;
    }
    case StoreWrite::PatientEdit:
        WhenModal<CPatientDlg>([&](CPatientDlg& dialog) {
            dialog.GetDlgItem<QLineEdit>(1578)->setText(QStringLiteral("Dee"));
            Plant(c.fault);
            dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
        });
        page->OnCommand(CCaseReviewDlg::kModifyCommand);
        break;
    }
    const fs::path atFault = c.fault.journal ? Journal() : Store();
    const std::wstring expected = GetLanguageText(L"IDC_TXT_FAIL") + L"\n" +
        FormatText(GetLanguageText(c.fault.wordsKey), {Paths::ToWide(atFault), GetLanguageText(c.fault.reasonKey)});
    EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end())
        << "told:\n" << QString::fromStdWString([&] {
               std::wstring all;
               for (const std::wstring& m : messages) {
                   all += m + L"\n--\n";
               }
               return all;
           }()).toStdString();
    for (const std::wstring& message : messages) {
        EXPECT_EQ(message.find(L"SQLITE_"), std::wstring::npos) << QString::fromStdWString(message).toStdString();
        EXPECT_EQ(message.find(L"readonly database"), std::wstring::npos) << QString::fromStdWString(message).toStdString();
    }
    // The case is as it was, in the store the page held, with its folder; a journal in the way
    // was left alone (and goes now, for the store to be read), and none was made where none could be.
    if (c.fault.journal && !BeforeTheOpen(c.fault.kind)) {
        EXPECT_EQ(ReadFileBytes(Journal()), std::string(512, 'j'));
        fs::remove(Journal());
    }
    EXPECT_FALSE(BeforeTheOpen(c.fault.kind) && fs::exists(fs::symlink_status(Journal())));
    EXPECT_EQ(DatabaseRows(StoreKept(c.fault.kind, m_folder.Path()), "SELECT ID, CaseName, CaseRemark FROM CaseManage"),
              "1|Ann|sinus\n");
    EXPECT_TRUE(fs::exists(Data() / "2013-05-06" / "1" / "ecg.dat"));
}

INSTANTIATE_TEST_SUITE_P(Faults, StoreFileAtFaultTest, ::testing::ValuesIn(StoreWriteCases()),
                         CaseTestName<StoreWriteCase>);

TEST_F(CaseReviewTest, HidingThePageOnTheListWritesNothing)
{
    Add({"Ann", "0", "40", "2013-05-06 10:00:00", "2500", "sinus", "Dr A"});
    auto page = MakePage();
    int boxes = 0;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest&, QMessageBox&) {
        ++boxes;
        return 1;
    });
    WindowMessage hidden(WindowMessage::kUserBase + 300, 0, 0);
    QCoreApplication::sendEvent(page.get(), &hidden);
    page->OnCaseReview(); // nothing selected: the trace view says so, the list stays
    EXPECT_FALSE(page->IsWaveMode());
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Rows("ID, CaseRemark, Doctor"), "1|sinus|Dr A\n");
}

} // namespace
