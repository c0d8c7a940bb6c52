// Whether the texts of a report page stay where the page means them to be, read from a
// recording paint device the page was drawn into: no text runs into another (overlaps it, or
// comes closer than a blank of its font to it on the same line without being its
// continuation), none crosses a rule (a straight line of the page at least three of the
// text's lines long: shorter marks, a chart's ticks and a grid's dashes, are not rules; a text
// may end at a rule, as an axis's labels do), none runs past the page's edges, none is cut
// short (ends with "...": fitted to its room at the smallest size and still too long), and a
// text that starts in a room the page gives (a cell of the user block, a column of a table,
// the page up to its right edge) ends inside it, on one line where the room is one line.
// Offenders are gathered into one table over pages, languages and media, as the dialogs'
// text-fit check does.
#pragma once

#include "tests/support/ColumnTable.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class RecordingPaintDevice;

// Where the page means a text to go. A text belongs to every room that holds its start (its
// cell's left edge, half-way down); it must end by the room's right edge.
struct TextRoom {
    QString name;        // what the room is, for the table: "user block, row 2, column 3"
    QRectF room;         // in device units
    bool oneLine = true; // what starts here is drawn on one line
};

struct ReportMisfit {
    std::wstring text;
    QRectF cell;         // where it was drawn
    QString why;         // "runs into \"Weight / kg : \"", "crosses the rule ...", ...
};

// Every offender among the texts drawn on the device, within the page (the image or sheet, in
// device units).
std::vector<ReportMisfit> FindReportTextMisfits(const RecordingPaintDevice& device, const QRectF& page,
                                                const std::vector<TextRoom>& rooms = {});

// The offenders of many pages, languages and media in one table.
class ReportMisfitTable {
public:
    ReportMisfitTable();
    void Add(const QString& page, const QString& language, const QString& medium,
             const std::vector<ReportMisfit>& misfits);
    bool Empty() const { return m_table.Empty(); }
    int Count() const { return m_table.Count(); }
    // A header line and one line per offender.
    QString Table() const { return m_table.Table(); }

private:
    ColumnTable m_table;
};
