// The report list on screen (offscreen): header clicks sort by the kept texts (numbers as
// numbers, anything else as text) and turn the direction round, the arrow follows, the
// direction outlives an emptied list, rows carry records for the columns of their time,
// locked columns keep their width, and an empty list says "no item". Shots under
// $SUITE_SHOTS/talvix.
#include "ecg/shell/dialogs/ReportListCtrl.h"

#include "ecg/shell/ControlTexts.h"
#include "ecg/shell/SystemColors.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

class ReportListCtrlTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override
    {
        SetControlTextSource([](const std::string& key) {
            return key == "no item" ? std::wstring(L"No record") : std::wstring();
        });
        list = std::make_unique<CReportListCtrl>();
        list->resize(420, 160);
        list->InsertColumn(0, "ID", LVCFMT_LEFT, 60);
        list->InsertColumn(1, "Name", LVCFMT_LEFT, 120);
        list->InsertColumn(2, "Time", LVCFMT_CENTER, 160);
        list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    }
    void TearDown() override { SetControlTextSource({}); }

    void Fill(const std::vector<std::array<const char*, 3>>& rows)
    {
        for (const auto& row : rows) {
            const int r = list->InsertItem(list->rowCount(), QString());
            for (int c = 0; c < 3; ++c) {
                list->SetItemText(r, c, QString::fromUtf8(row[c]));
            }
        }
    }
    std::vector<QString> Column(int column) const
    {
        std::vector<QString> texts;
        for (int r = 0; r < list->rowCount(); ++r) {
            texts.push_back(list->GetItemText(r, column));
        }
        return texts;
    }
    void Click(int column)
    {
        const QPoint at(list->Header().sectionViewportPosition(column) + 10, 10);
        QTest::mouseClick(list->Header().viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<CReportListCtrl> list;
};

TEST_F(ReportListCtrlTest, HeaderClicksSortAndTurnTheDirectionRound)
{
    Fill({{"10", "Berg", "2024-03-05 10:00:00"},
          {"9", "Abel", "2023-12-31 23:59:59"},
          {"", "Cole", "2024-03-05 09:59:59"},
          {"  100", "Dahl", "2022-01-01 00:00:00"}});
    list->show();
    std::vector<int> seen;
    QObject::connect(list.get(), &CReportListCtrl::ColumnClicked, [&](int c) { seen.push_back(c); });

    const struct {
        int column;
        bool ascending;
        std::vector<QString> ids;
    } steps[] = {
        {0, true, {"", "9", "10", "  100"}},
        {0, false, {"  100", "10", "9", ""}},
        {2, true, {"  100", "9", "", "10"}},   // times as text, in time order
        {2, false, {"10", "", "9", "  100"}},
        {1, true, {"9", "10", "", "  100"}},
    };
    for (const auto& step : steps) {
        Click(step.column);
        EXPECT_EQ(list->Header().SortColumn(), step.column);
        EXPECT_EQ(list->Header().SortAscending(), step.ascending);
        EXPECT_EQ(Column(0), step.ids) << step.column << step.ascending;
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 2, 2, 1}));
    // Each row's texts went with it.
    EXPECT_EQ(list->GetItemText(0, 1), "Abel");
    EXPECT_EQ(list->CellRecordText(0, 2), "2023-12-31 23:59:59");
}

TEST_F(ReportListCtrlTest, DirectionOutlivesAnEmptiedList)
{
    Fill({{"1", "a", ""}, {"2", "b", ""}});
    list->show();
    Click(0);   // ascending
    list->DeleteAllItems();
    list->Header().SetSortMark(-1, true);
    Fill({{"1", "a", ""}, {"2", "b", ""}});
    Click(0);   // the same column again: descending
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(Column(0), (std::vector<QString>{"2", "1"}));
}

TEST_F(ReportListCtrlTest, OneRowShowsTheArrowWithoutSorting)
{
    Fill({{"5", "x", ""}});
    list->show();
    Click(1);
    EXPECT_EQ(list->Header().SortColumn(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "5");
}

TEST_F(ReportListCtrlTest, RecordsAreSizedPerRow)
{
    EXPECT_EQ(list->InsertItem(-1, "x"), -1);
    EXPECT_EQ(list->InsertItem(99, "first"), 0);     // at the end
    EXPECT_EQ(list->GetItemText(0, 0), "first");
    EXPECT_EQ(list->CellRecordText(0, 0), "");       // the insert text is not kept
    list->InsertColumn(3, "Late", LVCFMT_RIGHT, 50);
    const int second = list->InsertItem(1, QString());
    // The first row has no record for the late column: shown, never kept; the second has one.
    EXPECT_EQ(list->SetItemText(0, 3, "shown"), 1);
    EXPECT_EQ(list->GetItemText(0, 3), "shown");
    EXPECT_EQ(list->CellRecordText(0, 3), "");
    EXPECT_EQ(list->SetItemText(second, 3, "kept"), 1);
    EXPECT_EQ(list->CellRecordText(second, 3), "kept");
    EXPECT_EQ(list->SetItemText(2, 0, "out"), 0);
    EXPECT_EQ(list->SetItemText(0, 4, "out"), 0);
    EXPECT_EQ(list->SetItemText(-1, 0, "out"), 0);
}

TEST_F(ReportListCtrlTest, LockedColumnsKeepTheirWidth)
{
    list->RegisterColumn(1, false);
    list->RegisterColumn(2, true);
    EXPECT_FALSE(list->IsColumnResizable(0));   // never registered: locked
    EXPECT_FALSE(list->IsColumnResizable(1));
    EXPECT_TRUE(list->IsColumnResizable(2));
    list->show();
    // Dragging the divider of column 1 leaves it; column 2 follows the mouse.
    QWidget* header = list->Header().viewport();
    const int edge1 = list->Header().sectionViewportPosition(1) + list->Header().sectionSize(1);
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(edge1 - 1, 10));
    QTest::mouseMove(header, QPoint(edge1 + 40, 10));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(edge1 + 40, 10));
    EXPECT_EQ(list->columnWidth(1), 120);
    const int edge2 = list->Header().sectionViewportPosition(2) + list->Header().sectionSize(2);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(edge2 - 1, 10));
    EXPECT_EQ(list->columnWidth(2), 160);   // a double click never sizes it to its contents
}

TEST_F(ReportListCtrlTest, ShotsOfTheSortedAndTheEmptyList)
{
    Fill({{"3", "Berg", "2024-03-05 10:00:00"}, {"12", "Abel", "2023-12-31 23:59:59"}, {"7", "Cole", "2024-01-01 08:00:00"}});
    list->show();
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    Click(0);
    list->selectRow(1);
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    QImage sorted = list->grab().toImage();
    SaveTalvixShot(sorted, "report-list-sorted");
    // The selected row in the highlight colours while the list has the focus.
    const int y = list->visualRect(list->model()->index(1, 1)).center().y() + list->Header().height();
    EXPECT_EQ(sorted.pixel(150, y), qRgb(0, 120, 215));   // right of the name's text
    // The arrow of the sorted column: orange near the right of its title.
    bool orange = false;
    for (int x = 30; x < 60; ++x) {
        for (int yy = 2; yy < 18; ++yy) {
            orange |= sorted.pixel(x, yy) == qRgb(255, 158, 10);
        }
    }
    EXPECT_TRUE(orange);

    list->DeleteAllItems();
    list->Header().SetSortMark(-1, true);
    const QImage empty = list->grab().toImage();
    SaveTalvixShot(empty, "report-list-empty");
    // Text below the header: dark pixels 10 or more pixels under it, none above.
    int firstDark = -1;
    for (int yy = 20; yy < empty.height() && firstDark < 0; ++yy) {
        for (int x = 0; x < empty.width(); ++x) {
            if (qGray(empty.pixel(x, yy)) < 100) {
                firstDark = yy;
                break;
            }
        }
    }
    EXPECT_GE(firstDark, 20 + 10);
    EXPECT_LT(firstDark, 20 + 30);
}

} // namespace

TEST_F(ReportListCtrlTest, AllItemsAtOnceAreRowsAsInsertedOneByOne)
{
    Fill({{"7", "old", "x"}});
    list->SetAllItems({{"10", "Berg", "2024-03-05 10:00:00"}, {"9"}, {"", "Cole", "2024-03-05 09:59:59", "extra"}});
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(Column(0), (std::vector<QString>{"10", "9", ""}));
    EXPECT_EQ(Column(1), (std::vector<QString>{"Berg", "", "Cole"}));
    EXPECT_EQ(list->CellRecordText(2, 2), "2024-03-05 09:59:59");
    list->show();
    Click(0); // sorted by the kept texts, as for inserted rows
    EXPECT_EQ(Column(1), (std::vector<QString>{"Cole", "", "Berg"}));
    list->SetAllItems({});
    EXPECT_EQ(list->rowCount(), 0);
}

namespace {

// A source of numbered rows that counts what it is asked to read.
class CountingSource : public CReportRowSource {
public:
    explicit CountingSource(int rows, int* readRows) : m_readRows(readRows)
    {
        for (int i = 0; i < rows; ++i) {
            m_numbers.push_back(i);
        }
    }
    int RowCount() const override { return static_cast<int>(m_numbers.size()); }
    std::vector<std::vector<QString>> ReadRows(int first, int count) override
    {
        *m_readRows += count;
        std::vector<std::vector<QString>> rows;
        for (int i = first; i < first + count; ++i) {
            const int n = m_numbers[static_cast<size_t>(i)];
            rows.push_back({QString::number(n), QStringLiteral("name %1").arg(n % 7), QStringLiteral("t%1").arg(n)});
        }
        return rows;
    }
    std::optional<QString> KnownText(int row, int column) const override
    {
        return column == 0 ? std::optional<QString>(QString::number(m_numbers[static_cast<size_t>(row)])) : std::nullopt;
    }
    std::vector<QString> ReadColumn(int column) override
    {
        std::vector<QString> texts;
        for (int row = 0; row < RowCount(); ++row) {
            texts.push_back(ReadRows(row, 1).front()[static_cast<size_t>(column)]);
        }
        return texts;
    }
    void Reorder(const std::vector<int>& order) override
    {
        std::vector<int> numbers;
        for (const int from : order) {
            numbers.push_back(m_numbers[static_cast<size_t>(from)]);
        }
        m_numbers = numbers;
    }

private:
    std::vector<int> m_numbers;
    int* m_readRows;
};

} // namespace

// A list of 20,000 rows from a source: it reads the rows it shows, in runs, keeps only so many
// read, reads a row asked for by its texts, and sorts through the source with the selection.
TEST_F(ReportListCtrlTest, RowsFromASourceAreReadWhereShown)
{
    int read = 0;
    list->SetRowSource(std::make_unique<CountingSource>(20000, &read));
    EXPECT_EQ(list->rowCount(), 20000);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(list->InsertItem(0, "x"), -1);
    list->show();
    SaveTalvixShot(list->grab().toImage(), "report-list-from-source");
    EXPECT_GT(read, 0);
    EXPECT_LE(read, 128);
    EXPECT_EQ(list->item(0, 1)->text(), "name 0");
    EXPECT_EQ(list->item(19999, 1), nullptr);
    // A key the source holds is given without reading; other texts read their run.
    const int before = read;
    EXPECT_EQ(list->GetItemText(19999, 0), "19999");
    EXPECT_EQ(read, before);
    EXPECT_EQ(list->GetItemText(19999, 2), "t19999");
    EXPECT_EQ(list->CellRecordText(10000, 2), "t10000");
    // Scrolling through the rows keeps no more than a bound of them read.
    for (int row = 0; row < 20000; row += 250) {
        list->scrollTo(list->model()->index(row, 0));
        list->grab();
    }
    EXPECT_LE(list->LoadedRowCount(), 1024 + 64);
    EXPECT_GT(read, 5000);
    int held = 0;
    for (int row = 0; row < list->rowCount(); ++row) {
        held += list->item(row, 1) != nullptr;
    }
    EXPECT_EQ(held, list->LoadedRowCount());
    // Sorted by the name column; the selected row goes with its texts.
    list->scrollToTop();
    list->selectRow(8); // "name 1"
    Click(1);
    EXPECT_EQ(list->GetItemText(0, 1), "name 0");
    EXPECT_EQ(list->GetItemText(1, 0), "7");
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(list->GetItemText(selected.front().row(), 0), "8");
    Click(1);
    EXPECT_EQ(list->GetItemText(0, 1), "name 6");
    // Set texts show until the row is read again; DeleteAllItems ends the source.
    EXPECT_EQ(list->SetItemText(3, 2, "changed"), 1);
    EXPECT_EQ(list->GetItemText(3, 2), "changed");
    list->DeleteAllItems();
    EXPECT_FALSE(list->HasRowSource());
    EXPECT_EQ(list->InsertItem(0, "x"), 0);
}
