/*
 * Pads each cell but the last to its column's width, and Table puts the heading line above the
 * lines added so far.
 */
#include "tests/support/ColumnTable.h"

QString ColumnTable::Line(const QStringList& cells) const
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Judged by the column count, so with width 10 the cell "ab" becomes ten characters: "ab",
        // seven blanks and one more.
        const bool last = i + 1 >= static_cast<qsizetype>(m_columns.size());
        // A blank after every cell but the last, however long it is.
        line += last ? cells[i] : cells[i].leftJustified(m_columns[static_cast<size_t>(i)].width - 1) + QLatin1Char(' ');
    }
    return line;
}

QString ColumnTable::Table() const
{
    QStringList headings;
    for (const Column& column : m_columns) {
        headings << column.heading;
    }
    return Line(headings) + QLatin1Char('\n') + m_lines.join(QLatin1Char('\n'));
}
