// Lines of text in columns of fixed widths under a heading line: what a failing test lists
// its offenders in.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class ColumnTable {
public:
    struct Column {
        QString heading;
        int width;  // characters, the blank after it included; the last column takes what it needs
    };
    explicit ColumnTable(std::vector<Column> columns) : m_columns(std::move(columns)) {}

    // One line of the cells, each padded to its column's width.
    QString Line(const QStringList& cells) const;
    void Add(const QStringList& cells) { m_lines << Line(cells); }
    bool Empty() const { return m_lines.isEmpty(); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    // The heading line and the lines added.
    QString Table() const;

private:
    std::vector<Column> m_columns;
    QStringList m_lines;
};
