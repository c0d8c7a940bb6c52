// Talvix's lists: a report list that keeps its own copy of every cell's text, draws every
// cell itself, sorts its rows on a header click (as numbers when both texts are digits,
// else as text), can lock the width of chosen columns and says "no item" when empty; and its
// header, painted from three small strips, with an orange arrow on the sorted column. A list
// of many rows can take them from a row source, which it reads only for the rows it shows.
#pragma once

#include "ecg/shell/ReportSort.h"

#include <QHeaderView>
#include <QImage>
#include <QTableWidget>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CDC;

class CReportHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    explicit CReportHeaderCtrl(QWidget* parent = nullptr);

    // Column -1: no arrow.
    void SetSortMark(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    static constexpr int kHeight = 20;

protected:
    // Draws what a column shows besides its title: the sort arrow.
    virtual void DrawColumnExtras(CDC& dc, const RECT& text, int logicalIndex);
    void DrawSortArrow(CDC& dc, const RECT& text, COLORREF color);

    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_sortColumn = -1;
    bool m_ascending = true;
    QImage m_strip;   // 135: the blue gloss
    QImage m_left;    // 136: grey, then white
    QImage m_right;   // 137: white
};

// Extended styles of the list.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x00000001;
inline constexpr unsigned LVS_EX_SUBITEMIMAGES = 0x00000002;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x00000020;
// Column formats.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

// Where a list of many rows gets them: it knows how many there are, and reads the cells of a
// run of rows when the list shows them (or is asked for one of their texts).
class CReportRowSource {
public:
    virtual ~CReportRowSource() = default;
    virtual int RowCount() const = 0;
    // The cell texts of rows first .. first + count - 1, one text per column; fewer rows than
    // asked for when they cannot be read now (they are asked for again later).
    virtual std::vector<std::vector<QString>> ReadRows(int first, int count) = 0;
    // A cell the source knows without reading its row (a key it holds), else nothing.
    virtual std::optional<QString> KnownText(int row, int column) const = 0;
    // One column's texts of every row, in row order, for sorting.
    virtual std::vector<QString> ReadColumn(int column) = 0;
    // The rows now stand in this order: order[i] is the row that is now row i.
    virtual void Reorder(const std::vector<int>& order) = 0;
};

class CReportListCtrl : public QTableWidget {
    Q_OBJECT

public:
    explicit CReportListCtrl(QWidget* parent = nullptr);
    ~CReportListCtrl() override;

    // Takes the selection rules of the template's list.
    void PreSubclassWindow(QWidget* old);

    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = 80);
    void SetExtendedStyle(unsigned style);
    unsigned GetExtendedStyle() const { return m_extendedStyle; }
    void SetShowSelectionAlways(bool on) { m_showSelectionAlways = on; viewport()->update(); }

    // A row at `row` (at most the row count) with its cell records, one per column there is
    // now; the text is not kept for sorting. -1 for a negative row.
    int InsertItem(int row, const QString& text);
    // Sets the shown text and the kept copy; 0 when row or column is out of range.
    int SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int DeleteAllItems();
    // Replaces every row by the given rows of cell texts, one text per column (missing ones
    // empty), as DeleteAllItems and InsertItem with SetItemText for every cell would, but in
    // one insertion: a list of thousands of rows fills at once.
    void SetAllItems(const std::vector<std::vector<QString>>& rows);
    // Replaces every row by the source's rows. Only the rows shown are read, a run at a time,
    // and only so many are kept, so the list costs little however many rows the source has.
    // Sorting reads the sorted column of every row. InsertItem refuses rows while a source
    // fills the list; DeleteAllItems and SetAllItems end it.
    void SetRowSource(std::unique_ptr<CReportRowSource> source);
    bool HasRowSource() const { return m_source != nullptr; }
    // How many rows hold their cells now (all of them without a source).
    int LoadedRowCount() const;
    // A column that is not resizable cannot be dragged wider or narrower.
    void RegisterColumn(int column, bool resizable);
    bool IsColumnResizable(int column) const;

    CReportHeaderCtrl& Header() { return *m_header; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }
    // The kept text of a cell (what sorting reads); empty without a record.
    QString CellRecordText(int row, int column) const;

signals:
    // A header click, after the rows were sorted.
    void ColumnClicked(int column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Cell {
        QString text;
        COLORREF textColor;
    };
    using Row = std::shared_ptr<std::vector<Cell>>;
    class CellPainter;

    void OnColumnClick(int column);
    void SortFromSource(int column);
    void ApplyLocks();
    // Reads the rows first .. last from the source when they are not there yet.
    void LoadRows(int first, int last) const;
    void UnloadRow(int row) const;

    CReportHeaderCtrl* m_header;
    std::vector<Row> m_rows;   // parallel to the table's rows; null: no records (or not read yet)
    std::unique_ptr<CReportRowSource> m_source;
    mutable std::deque<int> m_loadOrder; // rows read from the source, the oldest first
    int m_sortColumn = -1;
    bool m_ascending = true;
    std::map<int, int> m_locks;
    unsigned m_extendedStyle = 0;
    bool m_showSelectionAlways = false;
};
