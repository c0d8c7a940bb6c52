#include "tests/support/report/ReportTextFit.h"

#include "tests/support/painting/RecordingPaintDevice.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// Texts drawn one after the other edge to edge (a label and its value, "SpO" and its lowered
// "2") meet within this much: their widths are measured in whole units where they are placed
// and in fractions where they are recorded.
constexpr qreal Chained = 1.0;
// What a text may go past an edge by before it counts.
constexpr qreal Tolerance = 0.5;

struct Rule {
    QRectF span;     // the pixels the rule covers
    bool vertical;
};

std::vector<Rule> Rules(const RecordingPaintDevice& device)
{
    std::vector<Rule> rules;
    for (const RecordedLine& line : device.Lines()) {
        if (line.joined) {
            continue;  // a curve's piece
        }
        const qreal dx = std::abs(line.to.x() - line.from.x());
        const qreal dy = std::abs(line.to.y() - line.from.y());
        const qreal half = std::max<qreal>(line.width, 1) / 2;
        if (dy < 0.5 && dx >= 4) {
            rules.push_back({QRectF(QPointF(std::min(line.from.x(), line.to.x()), line.from.y() - half),
                                    QPointF(std::max(line.from.x(), line.to.x()), line.from.y() + half)),
                             false});
        } else if (dx < 0.5 && dy >= 4) {
            rules.push_back({QRectF(QPointF(line.from.x() - half, std::min(line.from.y(), line.to.y())),
                                    QPointF(line.from.x() + half, std::max(line.from.y(), line.to.y()))),
                             true});
        }
    }
    // One-pixel lines on an image come as runs of filled pixels.
    for (const RecordedRect& rect : device.Rects()) {
        if (!rect.filled) {
            continue;
        }
        const qreal thin = std::min(rect.rect.width(), rect.rect.height());
        const qreal thick = std::max(rect.rect.width(), rect.rect.height());
        if (thin <= 6 && thick >= 4 && thick >= 4 * thin) {
            rules.push_back({rect.rect, rect.rect.height() > rect.rect.width()});
        }
    }
    return rules;
}

bool Crosses(const Rule& rule, const QRectF& cell)
{
    const qreal h = cell.height();
    // A rule is a line at least three lines of the text long; shorter marks (an axis's ticks,
    // a grid's dashes) belong to the drawing they mark.
    if (std::max(rule.span.width(), rule.span.height()) < 3 * h) {
        return false;
    }
    // The middle half of the cell holds the letters' bodies; a rule through its leading or its
    // descenders' room only touches.
    const QRectF body(QPointF(cell.left() + Tolerance, cell.top() + h / 4),
                      QPointF(cell.right() - Tolerance, cell.bottom() - h / 4));
    if (body.width() <= 0 || body.height() <= 0) {
        return false;
    }
    if (rule.vertical) {
        const qreal x = rule.span.center().x();
        return x > body.left() && x < body.right() && rule.span.top() < body.bottom() && rule.span.bottom() > body.top();
    }
    const qreal y = rule.span.center().y();
    return y > body.top() && y < body.bottom() && rule.span.left() < body.right() && rule.span.right() > body.left();
}

QString Quoted(const std::wstring& text)
{
    return QLatin1Char('"') + QString::fromStdWString(text) + QLatin1Char('"');
}

QString Where(const QRectF& r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)")
        .arg(qRound(r.left()))
        .arg(qRound(r.top()))
        .arg(qRound(r.right()))
        .arg(qRound(r.bottom()));
}

bool Blank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t'; });
}

} // namespace

std::vector<ReportMisfit> FindReportTextMisfits(const RecordingPaintDevice& device, const QRectF& page,
                                                const std::vector<TextRoom>& rooms)
{
    std::vector<ReportMisfit> misfits;
    const std::vector<RecordedText>& all = device.Texts();
    // The texts shown, with their places in the drawing order.
    std::vector<size_t> shown;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!Blank(all[i].text) && all[i].cell.width() > 0) {
            shown.push_back(i);
        }
    }
    const auto add = [&misfits](const RecordedText& t, QString why) { misfits.push_back({t.text, t.cell, std::move(why)}); };

    // A text fitted down to the floor and still too long ends with the dots: part of it is lost.
    for (const size_t i : shown) {
        if (all[i].text.ends_with(L"...") || all[i].text.ends_with(L"\u2026")) {
            add(all[i], QStringLiteral("is cut short"));
        }
    }

    for (const size_t i : shown) {
        const QRectF& cell = all[i].cell;
        if (cell.left() < page.left() - Tolerance || cell.right() > page.right() + Tolerance ||
            cell.top() < page.top() - Tolerance || cell.bottom() > page.bottom() + Tolerance) {
            add(all[i], QStringLiteral("runs past the page's edge ") + Where(page));
        }
    }

    // Neighbours on one line: overlapping, or closer than a blank of the left one's font as
    // drawn (the least that reads as a gap between words) unless the one is drawn right after
    // the other and starts where it ends.
    for (size_t a = 0; a < shown.size(); ++a) {
        for (size_t b = a + 1; b < shown.size(); ++b) {
            const RecordedText& first = all[shown[a]];
            const RecordedText& second = all[shown[b]];
            const qreal lower = std::min(first.cell.height(), second.cell.height());
            const qreal shared = std::min(first.cell.bottom(), second.cell.bottom()) -
                                 std::max(first.cell.top(), second.cell.top());
            if (shared < lower / 2) {
                continue;
            }
            const RecordedText& left = first.cell.left() <= second.cell.left() ? first : second;
            const RecordedText& right = &left == &first ? second : first;
            const qreal gap = right.cell.left() - left.cell.right();
            const bool chained = b == a + 1 && &left == &first && std::abs(gap) <= Chained;
            if (chained) {
                continue;
            }
            if (gap < -Chained) {
                add(left, QStringLiteral("runs into ") + Quoted(right.text));
            } else if (gap < QFontMetricsF(left.font, &device).horizontalAdvance(QLatin1Char(' ')) - Tolerance) {
                add(left, QStringLiteral("touches ") + Quoted(right.text));
            }
        }
    }

    const std::vector<Rule> rules = Rules(device);
    for (const size_t i : shown) {
        for (const Rule& rule : rules) {
            if (Crosses(rule, all[i].cell)) {
                add(all[i], QStringLiteral("crosses the rule ") + Where(rule.span));
                break;
            }
        }
    }

    // Rooms: a text ends inside every room that holds its start; in a room of one line, a text
    // drawn right after one of the room's texts, at its left edge and below it, is the rest of
    // it wrapped onto a second line.
    const auto roomsOf = [&rooms](const QRectF& cell) {
        std::vector<const TextRoom*> holding;
        const QPointF start(cell.left() + Tolerance, cell.center().y());
        for (const TextRoom& room : rooms) {
            if (room.room.contains(start)) {
                holding.push_back(&room);
            }
        }
        return holding;
    };
    const TextRoom* previousRoom = nullptr;
    const RecordedText* previous = nullptr;
    for (const size_t i : shown) {
        const RecordedText& t = all[i];
        if (previous && previousRoom && previousRoom->oneLine && std::abs(t.cell.left() - previous->cell.left()) <= Chained &&
            t.cell.top() >= previous->cell.bottom() - Chained) {
            add(t, QStringLiteral("wraps onto another line in ") + previousRoom->name);
            previous = &t;
            continue;
        }
        const std::vector<const TextRoom*> holding = roomsOf(t.cell);
        previousRoom = nullptr;
        for (const TextRoom* room : holding) {
            if (t.cell.right() > room->room.right() + Tolerance) {
                add(t, QStringLiteral("runs past its room, %1, ending at %2 of %3")
                           .arg(room->name)
                           .arg(qRound(t.cell.right()))
                           .arg(qRound(room->room.right())));
            }
            // A room of one line, where the text has one, is the one its wrapping would leave.
            if (!previousRoom || (room->oneLine && !previousRoom->oneLine)) {
                previousRoom = room;
            }
        }
        previous = &t;
    }
    return misfits;
}

ReportMisfitTable::ReportMisfitTable()
    : m_table({{QStringLiteral("page"), 14},
               {QStringLiteral("language"), 20},
               {QStringLiteral("medium"), 8},
               {QStringLiteral("drawn at"), 28},
               {QStringLiteral("text"), 44},
               {QStringLiteral("why"), 0}})
{
}

void ReportMisfitTable::Add(const QString& page, const QString& language, const QString& medium,
                            const std::vector<ReportMisfit>& misfits)
{
    for (const ReportMisfit& misfit : misfits) {
        m_table.Add({page, language, medium, Where(misfit.cell), Quoted(misfit.text), misfit.why});
    }
}
