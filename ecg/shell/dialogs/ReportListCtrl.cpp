/*
 * Shows a table whose rows each carry a shared record of cell texts and colours beside the
 * QTableWidget items, with every cell drawn by a delegate and every header section drawn from
 * image strips. The records in m_rows stay parallel to the table's rows, and a null record means
 * the row has no cells yet. Rows can come from a CReportRowSource: paintEvent and the text getters
 * call LoadRows, which reads runs of rows, fills items and records with model signals blocked, and
 * unloads the rows loaded longest ago once more than the cap are held. A header click goes to
 * OnColumnClick, which moves the items and records of a plain list itself, or for a source
 * reorders the source and drops every loaded row so that painting reads them again.
 */
#include "ecg/shell/dialogs/ReportListCtrl.h"

#include "ecg/shell/ControlTexts.h"
#include "ecg/shell/SystemColors.h"
#include "ecg/shell/draw/BufferDC.h"
#include "platform/painting/Dc.h"

#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// A cell shown shortened in a narrow column keeps its whole text in its tooltip.
QTableWidgetItem* NewCell(const QString& text)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setToolTip(text);
    return cell;
}

RECT ToRect(const QRect& r)
{
    // RECT right and bottom lie one past the last pixel, so QRect(0, 0, 100, 20) becomes {0, 0,
    // 100, 20}; QRect::right() would give 99 here.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Copies columns [sourceX, sourceX + columns) of the image, each stretched to `width`
// columns when asked, at (x, y), rows 0 .. height.
void Blit(QPainter& painter, int x, int y, int width, int height, const QImage& image, int sourceX, int columns)
{
    // A null image or an empty target draws nothing.
    if (image.isNull() || width <= 0 || height <= 0) {
        return;
    }
    // The rows are clipped to the image's height: with a target 20 high and an image 16 high, only
    // 16 rows are painted.
    const int rows = std::min(height, image.height());
    // When width differs from columns, drawImage stretches the source, so one strip column can
    // fill a whole section.
    painter.drawImage(QRect(x, y, width, rows), image, QRect(sourceX, 0, columns, rows));
}

// Rows read from a source at a time, and the most rows kept read.
constexpr int kSourceRun = 64;
constexpr int kMostLoadedRows = 1024;

CFont GuiFont(const QFont& font)
{
    CFont result;
    // QFontInfo gives the pixel size the font actually resolved to, even when it was set in
    // points; it is passed negated.
    result.CreateFont(-QFontInfo(font).pixelSize(), FW_NORMAL, font.family().toStdWString());
    return result;
}

} // namespace

CReportHeaderCtrl::CReportHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_strip(QStringLiteral(":/talvix/135.png")),
      m_left(QStringLiteral(":/talvix/136.png")), m_right(QStringLiteral(":/talvix/137.png"))
{
    setFixedHeight(kHeight);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CReportHeaderCtrl::SetSortMark(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    viewport()->update();
}

void CReportHeaderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    CDC screen(painter);
    const RECT client = ToRect(viewport()->rect());
    // From here on, all drawing goes through the buffer DC's painter over the client rectangle.
    CBufferDC dc(&screen, &client);
    QPainter& p = dc.GetPainter();
    dc.FillSolidRect(client, RGB(255, 85, 118));
    // The strip's first column is stretched across the whole client area except its first pixel,
    // so the space right of the last section shows it as well.
    Blit(p, client.left + 1, 0, client.right - client.left - 1, client.bottom, m_strip, 0, 1);
    dc.SelectObject(GuiFont(font()));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i)) {
            continue;
        }
        // sectionViewportPosition accounts for horizontal scrolling, so r is in viewport
        // coordinates.
        const int left = sectionViewportPosition(i);
        const RECT r{left, 0, left + sectionSize(i), client.bottom};
        const int height = r.bottom - r.top;
        // The first visual section draws its left edge at its own left. Any other section draws it
        // one pixel into its neighbour and puts two strip columns after it. For a section at x =
        // 100 the edge covers 99..100, the strip 101..102, the stretched strip starts at 102, and
        // the right edge sits at right - 2.
        if (visualIndex(i) == 0) {
            Blit(p, r.left, r.top, 2, height, m_left, 0, 2);
        } else {
            Blit(p, r.left - 1, r.top, 2, height, m_left, 0, 2);
            Blit(p, r.left + 1, r.top, 2, height, m_strip, 0, 2);
        }
        Blit(p, r.left + 2, r.top, r.right - r.left - 4, height, m_strip, 0, 1);
        Blit(p, r.right - 2, 0, 2, height, m_right, 0, 2);
        // The text area is inset two pixels on every side to keep clear of the edges.
        RECT text{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        // The extras are drawn before the title, so the title is painted over an arrow where they
        // meet.
        DrawColumnExtras(dc, text, i);
        // Without a model the title is empty, and a longer title is cut to 255 characters before
        // drawing.
        const QString title = model() ? model()->headerData(i, orientation()).toString().left(255) : QString();
        dc.DrawText(title.toStdWString(), text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void CReportHeaderCtrl::DrawColumnExtras(CDC& dc, const RECT& text, int logicalIndex)
{
    // The stored sort column is compared with the section's visual index, not with its logical
    // one.
    if (visualIndex(logicalIndex) == m_sortColumn) {
        DrawSortArrow(dc, text, kSortArrowColor);
    }
}

void CReportHeaderCtrl::DrawSortArrow(CDC& dc, const RECT& text, COLORREF color)
{
    const auto arrow = SortArrow(text, m_ascending);
    // When SortArrow gives no triangle, the section gets no arrow.
    if (!arrow) {
        return;
    }
    QPainter& p = dc.GetPainter();
    // The painter is shared with the title drawn next, so its pen, brush and render hints are
    // saved and restored around the triangle.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(color));
    const QPoint points[3] = {{(*arrow)[0].x, (*arrow)[0].y}, {(*arrow)[1].x, (*arrow)[1].y},
                              {(*arrow)[2].x, (*arrow)[2].y}};
    p.drawPolygon(points, 3, Qt::OddEvenFill);
    p.restore();
}

void CReportHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a divider never sizes the column to its contents.
    const int x = static_cast<int>(event->position().x());
    for (int i = 0; i < count(); ++i) {
        const int edge = sectionViewportPosition(i) + sectionSize(i);
        // A hit is within 4 pixels of a visible section's right edge: for an edge at 150 that is x
        // 146..154. Elsewhere the base handling still runs.
        if (!isSectionHidden(i) && std::abs(x - edge) <= 4) {
            event->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// The delegate that paints every cell of the list from its row record and the list's selection
// settings.
class CReportListCtrl::CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(CReportListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const int column = index.column();
        // A row with no record (unloaded, or outside m_rows) binds to a temporary null Row and
        // keeps the system window colours.
        const Row& record = row < static_cast<int>(m_list.m_rows.size()) ? m_list.m_rows[row] : Row();
        CellColors normal{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
        if (record) {
            // A column added after the row's record was made has no Cell in it, so it falls back
            // to the system text colour.
            normal.text = column < static_cast<int>(record->size()) ? (*record)[column].textColor
                                                                    : GetSysColor(COLOR_WINDOWTEXT);
            normal.back = RGB(255, 255, 255);
        }
        CellState state;
        state.selected = option.state & QStyle::State_Selected;
        state.fullRowSelect = m_list.m_extendedStyle & LVS_EX_FULLROWSELECT;
        state.column = column;
        state.listHasFocus = m_list.hasFocus();
        state.showSelectionAlways = m_list.m_showSelectionAlways;
        const CellColors colors = GetCellColors(state, normal);

        CDC dc(*painter);
        RECT rect = ToRect(option.rect);
        // The background is filled before the empty-text check, so empty cells still show their
        // selection colour.
        dc.FillSolidRect(rect, colors.back);
        const QString text = index.data().toString();
        if (text.isEmpty()) {
            return;
        }
        unsigned align = DT_LEFT;
        // The alignment comes from the header item set in InsertColumn. Centre is tested before
        // right, and anything else draws left.
        if (const QTableWidgetItem* head = m_list.horizontalHeaderItem(column)) {
            const int flags = head->textAlignment();
            align = (flags & Qt::AlignHCenter) ? DT_CENTER : (flags & Qt::AlignRight) ? DT_RIGHT : DT_LEFT;
        }
        rect.left += 3;
        // The GDI font is rebuilt only when the list's font changes; the fields are mutable
        // because paint is const. The optional is empty at first, so the first paint builds it.
        if (!m_fontFor || *m_fontFor != m_list.font()) {
            m_fontFor = m_list.font();
            m_font = GuiFont(*m_fontFor);
        }
        dc.SelectObject(m_font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(colors.text);
        dc.DrawText(text.toStdWString(), rect, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | align);
    }

private:
    CReportListCtrl& m_list;
    mutable std::optional<QFont> m_fontFor;
    mutable CFont m_font;
};

CReportListCtrl::CReportListCtrl(QWidget* parent) : QTableWidget(parent), m_header(new CReportHeaderCtrl(this))
{
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    // Rows are four pixels taller than the font's line height.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    setItemDelegate(new CellPainter(*this));
    // Sorting stays off so the QTableWidget never reorders its items itself; only OnColumnClick
    // moves them, and it keeps m_rows in step.
    setSortingEnabled(false);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    connect(m_header, &QHeaderView::sectionClicked, this, &CReportListCtrl::OnColumnClick);
}

CReportListCtrl::~CReportListCtrl() = default;

void CReportListCtrl::PreSubclassWindow(QWidget* old)
{
    // Only a QTableWidget template passes on its selection mode and header visibility; any other
    // widget changes nothing.
    if (auto* table = qobject_cast<QTableWidget*>(old)) {
        setSelectionMode(table->selectionMode());
        m_header->setVisible(!table->horizontalHeader()->isHidden());
    }
}

int CReportListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    // An out-of-range column is clamped: -1 inserts at 0, and 7 in a three-column list appends at
    // 3.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* item = new QTableWidgetItem(heading);
    // A heading or cell too long for its column is drawn shortened: its tooltip shows it whole.
    item->setToolTip(heading);
    item->setTextAlignment(format == LVCFMT_CENTER ? Qt::AlignCenter
                           : format == LVCFMT_RIGHT ? (Qt::AlignRight | Qt::AlignVCenter)
                                                    : (Qt::AlignLeft | Qt::AlignVCenter));
    setHorizontalHeaderItem(column, item);
    setColumnWidth(column, width);
    // The locks are keyed by column number, so after an insertion they are applied again to
    // whatever column now holds each number.
    ApplyLocks();
    return column;
}

void CReportListCtrl::SetExtendedStyle(unsigned style)
{
    m_extendedStyle = style;
    // The full-row bit also decides in CellPainter whether a whole selected row is coloured.
    setShowGrid(style & LVS_EX_GRIDLINES);
    setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    viewport()->update();
}

int CReportListCtrl::InsertItem(int row, const QString& text)
{
    // No row is inserted while a source fills the list.
    if (row < 0 || m_source) {
        return -1;
    }
    row = std::min(row, rowCount());
    insertRow(row);
    // Every column gets an item, so SetItemText and sorting find one for each of them.
    for (int column = 0; column < columnCount(); ++column) {
        setItem(row, column, new QTableWidgetItem(column == 0 ? text : QString()));
    }
    // Sized by the columns there are now: a column added later has no record in this row.
    auto cells = std::make_shared<std::vector<Cell>>(static_cast<size_t>(columnCount()),
                                                     Cell{QString(), GetSysColor(COLOR_WINDOWTEXT)});
    // The record goes in at the same index as the table row, keeping m_rows parallel.
    m_rows.insert(m_rows.begin() + row, std::move(cells));
    return row;
}

int CReportListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return 0;
    }
    // A source row is loaded first, so its items exist and a later LoadRows skips it rather than
    // replacing the text set here.
    LoadRows(row, row);
    QTableWidgetItem* cell = item(row, column);
    // A column added after the row was inserted may have no item yet.
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(text);
    cell->setToolTip(text);
    const Row& record = m_rows[row];
    // When the record is shorter than the columns, only the shown text changes, and sorting reads
    // that cell as empty.
    if (record && column < static_cast<int>(record->size())) {
        (*record)[column].text = text;
    }
    viewport()->update(visualRect(model()->index(row, column)));
    return 1;
}

QString CReportListCtrl::GetItemText(int row, int column) const
{
    // For an unloaded source row, the source's known text avoids reading a whole run; only without
    // it is the row loaded.
    if (m_source && row >= 0 && row < rowCount() && !m_rows[static_cast<size_t>(row)]) {
        if (std::optional<QString> known = m_source->KnownText(row, column)) {
            return *known;
        }
        LoadRows(row, row);
    }
    const QTableWidgetItem* cell = item(row, column);
    // A missing item reads as an empty string.
    return cell ? cell->text() : QString();
}

QString CReportListCtrl::CellRecordText(int row, int column) const
{
    // Loading first lets a source row's record be read; without a source, LoadRows does nothing.
    LoadRows(row, row);
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[row] || column < 0 ||
        column >= static_cast<int>(m_rows[row]->size())) {
        return {};
    }
    return (*m_rows[row])[column].text;
}

int CReportListCtrl::DeleteAllItems()
{
    // Clearing ends any row source along with the load order and records.
    m_source.reset();
    m_loadOrder.clear();
    m_rows.clear();
    setRowCount(0);
    return 1;
}

void CReportListCtrl::SetRowSource(std::unique_ptr<CReportRowSource> source)
{
    // The old rows and source go first; a null source leaves an empty list with no source.
    DeleteAllItems();
    if (!source) {
        return;
    }
    // A negative row count from the source is taken as 0.
    const int count = std::max(source->RowCount(), 0);
    m_source = std::move(source);
    // The rows exist without their cells; painting and the text getters read them.
    setRowCount(count);
    // Every record starts null, meaning not read yet.
    m_rows.assign(static_cast<size_t>(count), Row());
    viewport()->update();
}

int CReportListCtrl::LoadedRowCount() const
{
    // Without a source, every row counts as loaded.
    return m_source ? static_cast<int>(m_loadOrder.size()) : rowCount();
}

void CReportListCtrl::LoadRows(int first, int last) const
{
    if (!m_source) {
        return;
    }
    // The range is clamped to the rows there are: -5 .. 10000 on 300 rows becomes 0 .. 299, and an
    // empty range returns at once.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last) {
        return;
    }
    // Filling the cells is no change the views need to hear of: they are about to show them.
    auto& self = const_cast<CReportListCtrl&>(*this);
    const QSignalBlocker quiet(self.model());
    const int columns = columnCount();
    // Runs start at multiples of kSourceRun: rows 70..140 read the runs starting at 64 and 128.
    for (int start = first / kSourceRun * kSourceRun; start <= last; start += kSourceRun) {
        // The last run is shorter: with 300 rows, the run at 256 holds 44.
        const int count = std::min(kSourceRun, rowCount() - start);
        bool complete = true;
        // A run whose rows all hold records is skipped; a single missing row makes the whole run
        // be read.
        for (int row = start; row < start + count && complete; ++row) {
            complete = m_rows[static_cast<size_t>(row)] != nullptr;
        }
        if (complete) {
            continue;
        }
        // The source may return fewer rows than asked; the rest stay null and are asked for again
        // on a later call.
        const std::vector<std::vector<QString>> rows = m_source->ReadRows(start, count);
        for (int i = 0; i < count && i < static_cast<int>(rows.size()); ++i) {
            const int row = start + i;
            if (m_rows[static_cast<size_t>(row)]) {
                continue; // read before: it may hold texts set since
            }
            const std::vector<QString>& texts = rows[static_cast<size_t>(i)];
            // The records are sized by the columns there are now, and texts the source left out
            // stay empty.
            auto cells = std::make_shared<std::vector<Cell>>(static_cast<size_t>(columns),
                                                             Cell{QString(), GetSysColor(COLOR_WINDOWTEXT)});
            for (int column = 0; column < columns; ++column) {
                const QString text = column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)]
                                                                             : QString();
                self.setItem(row, column, NewCell(text));
                (*cells)[static_cast<size_t>(column)].text = text;
            }
            self.m_rows[static_cast<size_t>(row)] = std::move(cells);
            // Each newly read row joins the back of the load order, so the front is the oldest.
            m_loadOrder.push_back(row);
        }
    }
    // Only so many rows stay read: the longest read go first, never those asked for now.
    for (size_t turns = m_loadOrder.size(); static_cast<int>(m_loadOrder.size()) > kMostLoadedRows && turns > 0;
         --turns) {
        // The loop makes at most one turn per loaded row. Rows inside first..last go to the back,
        // so when the requested range itself holds more than kMostLoadedRows rows, more than that
        // stay loaded.
        const int row = m_loadOrder.front();
        m_loadOrder.pop_front();
        if (row >= first && row <= last) {
            m_loadOrder.push_back(row);
        } else {
            UnloadRow(row);
        }
    }
}

void CReportListCtrl::UnloadRow(int row) const
{
    // Unloading is called from the const loader and from sorting, so it casts away const like
    // LoadRows.
    auto& self = const_cast<CReportListCtrl&>(*this);
    const QSignalBlocker quiet(self.model());
    for (int column = 0; column < columnCount(); ++column) {
        // takeItem removes an item without deleting it, so it is deleted here. The caller removes
        // the row from m_loadOrder.
        delete self.takeItem(row, column);
    }
    // A null record makes the next LoadRows read this row again.
    self.m_rows[static_cast<size_t>(row)] = nullptr;
}

void CReportListCtrl::SetAllItems(const std::vector<std::vector<QString>>& rows)
{
    // This also ends any row source.
    DeleteAllItems();
    const int columns = columnCount();
    const int count = static_cast<int>(rows.size());
    // With no rows or no columns, the list is left empty: rows given to a list without columns are
    // dropped.
    if (count == 0 || columns == 0) {
        return;
    }
    // The row count is set before the signal blocker, so row insertion is still announced to the
    // views.
    setRowCount(count);
    m_rows.reserve(rows.size());
    // The cells go in quietly and the views hear of them once, as one changed block.
    {
        const QSignalBlocker quiet(model());
        for (int row = 0; row < count; ++row) {
            const std::vector<QString>& texts = rows[static_cast<size_t>(row)];
            auto cells = std::make_shared<std::vector<Cell>>(static_cast<size_t>(columns),
                                                             Cell{QString(), GetSysColor(COLOR_WINDOWTEXT)});
            for (int column = 0; column < columns; ++column) {
                const QString text = column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)]
                                                                             : QString();
                setItem(row, column, NewCell(text));
                (*cells)[static_cast<size_t>(column)].text = text;
            }
            m_rows.push_back(std::move(cells));
        }
    }
    // The blocked setItem calls are announced as one change covering every cell.
    Q_EMIT model()->dataChanged(model()->index(0, 0), model()->index(count - 1, columns - 1));
    viewport()->update();
}

void CReportListCtrl::RegisterColumn(int column, bool resizable)
{
    // Each registered column has one entry, and a later call for the same column replaces it.
    m_locks[column] = resizable ? -1 : column;
    ApplyLocks();
}

bool CReportListCtrl::IsColumnResizable(int column) const
{
    return !IsColumnLocked(m_locks, column);
}

void CReportListCtrl::ApplyLocks()
{
    for (int column = 0; column < columnCount(); ++column) {
        // Fixed stops the user from dragging that section's width.
        m_header->setSectionResizeMode(column, IsColumnResizable(column) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    }
}

void CReportListCtrl::OnColumnClick(int column)
{
    // NextSortAscending picks the direction from the previously sorted column and direction before
    // the new column is stored.
    m_ascending = NextSortAscending(column, m_sortColumn, m_ascending);
    m_sortColumn = column;
    m_header->SetSortMark(column, m_ascending);
    const int rows = rowCount();
    // With fewer than two rows nothing is reordered, but the header mark and the signal still
    // follow.
    if (m_source) {
        if (rows >= 2) {
            SortFromSource(column);
        }
    } else if (rows >= 2) {
        std::vector<std::wstring> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // Keys come from the kept records, so a row whose text was only given to InsertItem
            // sorts as empty.
            keys[r] = CellRecordText(r, column).toStdWString();
        }
        std::vector<int> order(static_cast<size_t>(rows));
        std::iota(order.begin(), order.end(), 0);
        // order[r] is the old index of the row that ends up at r. The sort is stable, so rows that
        // compare equal keep their present order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return CompareRows(keys[a], keys[b], m_ascending) < 0; });
        // Lift every row out with its selection, and put them back in the new order.
        const int columns = columnCount();
        std::vector<std::vector<QTableWidgetItem*>> items(static_cast<size_t>(rows));
        std::vector<bool> selected(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // Selection is recorded before the items are taken, while the old indices still hold.
            selected[r] = selectionModel()->isRowSelected(r, QModelIndex());
            for (int c = 0; c < columns; ++c) {
                items[r].push_back(takeItem(r, c));
            }
        }
        std::vector<Row> records(static_cast<size_t>(rows));
        // The old selection is cleared so no stale row stays selected after the move.
        clearSelection();
        for (int r = 0; r < rows; ++r) {
            const int from = order[r];
            // The record moves with its items by copying the shared pointer.
            records[r] = m_rows[from];
            for (int c = 0; c < columns; ++c) {
                setItem(r, c, items[from][c]);
            }
        }
        m_rows = std::move(records);
        for (int r = 0; r < rows; ++r) {
            // Each new row is selected when the old row it came from was.
            if (selected[order[r]]) {
                selectionModel()->select(model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    // Listeners hear of the click only after the rows are in their new order.
    emit ColumnClicked(column);
}

void CReportListCtrl::SortFromSource(int column)
{
    const int rows = rowCount();
    const std::vector<QString> keys = m_source->ReadColumn(column);
    // When the column cannot be read whole, the rows keep their order, though the header mark has
    // already moved.
    if (static_cast<int>(keys.size()) != rows) {
        return; // the column could not be read: the rows stay as they are
    }
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareRows(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], m_ascending) < 0;
    });
    // The selection goes with its rows; every row is read again in its new place.
    std::vector<bool> selected(static_cast<size_t>(rows));
    // selectedRows() gives only the rows whose every column is selected.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        selected[static_cast<size_t>(index.row())] = true;
    }
    clearSelection();
    // All loaded cells belong to the old positions, so they are dropped, and painting reads the
    // rows again from the reordered source.
    for (const int row : m_loadOrder) {
        UnloadRow(row);
    }
    m_loadOrder.clear();
    m_source->Reorder(order);
    QItemSelection selection;
    // Runs of adjacent selected rows become one range each: new rows 3, 4 and 5 make a single
    // range 3..5 across every column.
    for (int r = 0; r < rows; ++r) {
        if (!selected[static_cast<size_t>(order[static_cast<size_t>(r)])]) {
            continue;
        }
        int end = r;
        while (end + 1 < rows && selected[static_cast<size_t>(order[static_cast<size_t>(end + 1)])]) {
            ++end;
        }
        // The column is kept at 0 or more so a list without columns still forms a valid index.
        selection.select(model()->index(r, 0), model()->index(end, std::max(columnCount() - 1, 0)));
        r = end;
    }
    if (!selection.isEmpty()) {
        selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    viewport()->update();
}

void CReportListCtrl::paintEvent(QPaintEvent* event)
{
    if (m_source && rowCount() > 0) {
        // Visible rows are loaded before the base class paints, so their items exist. rowAt gives
        // -1 below the last row, and then loading runs to the end.
        const int first = std::max(rowAt(0), 0);
        const int last = rowAt(viewport()->height() - 1);
        LoadRows(first, last < 0 ? rowCount() - 1 : last);
    }
    QTableWidget::paintEvent(event);
    // The empty-list message is drawn only when there are no rows.
    if (rowCount() != 0) {
        return;
    }
    QPainter painter(viewport());
    CDC dc(painter);
    RECT rect = ToRect(viewport()->rect());
    // The viewport starts below the header.
    rect.top += 10;
    dc.FillSolidRect(rect, GetSysColor(COLOR_WINDOW));
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkMode(TRANSPARENT);
    // The text is centred and wraps at words when the viewport is narrow.
    dc.DrawText(ControlText("no item"), rect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
}
