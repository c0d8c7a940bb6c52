/*
 * Draws one page drawing several ways and checks that the screen and paper drawings put their
 * texts in the same places. It draws into a screen image, into two recording canvases (print flag
 * clear, then set) and into a PDF at 72 dpi. It then reads the PDF's words back through pdftotext
 * -bbox. Compare splits every recorded text into words, places each word by its font's advance
 * from the text's cell, and Found looks for a PDF word there within Tolerance. The global print
 * scale is set to 1 before drawing and again after the PDF, and misses collect as described
 * strings that ExpectScreenAndPaperAlike turns into test expectations.
 */
#include "tests/support/report/ScreenAndPaper.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/PrintScale.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// In device units, which are points here because the PDF is written at 72 dpi; it bounds the
// vertical band, the top or centre match and the left or right edge match alike.
constexpr double Tolerance = 2.0;

std::wstring Unescape(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand goes last so that an escaped "&amp;lt;" decodes to "&lt;" and not on to "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // pdftotext writes the font's ligature glyphs as the ligature characters; the texts drawn
    // hold their letters.
    static const std::pair<char16_t, const char*> ligatures[] = {
        {u'\uFB00', "ff"}, {u'\uFB01', "fi"}, {u'\uFB02', "fl"}, {u'\uFB03', "ffi"},
        {u'\uFB04', "ffl"}, {u'\uFB05', "st"}, {u'\uFB06', "st"},
    };
    for (const auto& [ligature, letters] : ligatures) {
        text.replace(QChar(ligature), QLatin1String(letters));
    }
    return text.toStdWString();
}

// Each call draws afresh into a new canvas of the page size, so the screen and paper records come
// from separate drawings.
std::vector<RecordedText> Record(int width, int height, const PageDrawing& draw, bool print)
{
    RecordingCanvas canvas(width, height);
    draw(canvas.Dc(), print);
    return canvas.Device().Texts();
}

// Gives a line such as: paper "kg" of "Weight / kg" at (12.0, 40.5), where x is the word's
// computed left edge and y the cell's top; snprintf cuts anything past 255 bytes.
std::string Describe(const RecordedText& t, const std::wstring& word, double x, bool print)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s \"%s\" of \"%s\" at (%.1f, %.1f)", print ? "paper" : "screen",
                  QString::fromStdWString(word).toUtf8().constData(), QString::fromStdWString(t.text).toUtf8().constData(),
                  x, t.cell.top());
    return text;
}

// PDF words outside the cell's vertical band, widened by Tolerance on both sides, are skipped
// before any text comparison.
bool Found(const std::vector<PdfWord>& words, const std::wstring& word, double x, double xEnd, const QRectF& cell)
{
    for (const PdfWord& p : words) {
        const bool overlaps = p.box.top() < cell.bottom() + Tolerance && p.box.bottom() > cell.top() - Tolerance;
        if (!overlaps) {
            continue;
        }
        // Either the tops or the vertical centres may agree, so a box of another height still
        // matches when it is centred on the cell.
        const bool sameTop = std::abs(p.box.top() - cell.top()) <= Tolerance ||
                             std::abs(p.box.center().y() - cell.center().y()) <= Tolerance;
        if (p.text == word && sameTop && std::abs(p.box.left() - x) <= Tolerance) {
            return true;
        }
        // pdftotext joins texts drawn edge to edge into one word (a label and its smaller
        // index): the recorded text then begins or ends that word.
        if (p.text.size() > word.size()) {
            // These partial matches need only the band overlap, not sameTop: a prefix is placed by
            // its left edge, a suffix by its right edge. For example, a recorded "SpO" at x 10
            // matches a PDF word "SpO2" whose left edge is 10.5.
            if (p.text.compare(0, word.size(), word) == 0 && std::abs(p.box.left() - x) <= Tolerance) {
                return true;
            }
            if (p.text.compare(p.text.size() - word.size(), word.size(), word) == 0 &&
                std::abs(p.box.right() - xEnd) <= Tolerance) {
                return true;
            }
        }
    }
    return false;
}

void Compare(const std::vector<RecordedText>& texts, const std::vector<PdfWord>& words, int width, int height,
             bool print, std::vector<std::string>& misses)
{
    for (const RecordedText& t : texts) {
        // Only texts lying wholly off the page are skipped; a text partly on it is compared word
        // by word.
        if (t.cell.right() <= 0 || t.cell.left() >= width || t.cell.bottom() <= 0 || t.cell.top() >= height) {
            continue;
        }
        const QString text = QString::fromStdWString(t.text);
        const QFontMetricsF metrics(t.font);
        qsizetype i = 0;
        // A word is a run of non-space characters. If "Weight " advances 40, then "/" of "Weight /
        // kg" is expected at cell.left() + 40 and ends at the advance of "Weight /".
        while (i < text.size()) {
            while (i < text.size() && text[i].isSpace()) {
                ++i;
            }
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace()) {
                ++end;
            }
            if (end > i) {
                const std::wstring word = text.mid(i, end - i).toStdWString();
                const double x = t.cell.left() + metrics.horizontalAdvance(text.left(i));
                const double xEnd = t.cell.left() + metrics.horizontalAdvance(text.left(end));
                if (!Found(words, word, x, xEnd, t.cell)) {
                    misses.push_back(Describe(t, word, x, print));
                }
            }
            i = end;
        }
    }
}

} // namespace

std::vector<PdfWord> ReadPdfWords(const std::filesystem::path& pdf)
{
    // A missing or failing pdftotext gives an empty list, which ExpectScreenAndPaperAlike reports
    // as no words found.
    const std::filesystem::path program = FindProgram("pdftotext");
    if (program.empty()) {
        return {};
    }
    const ProgramResult result = RunProgram(program, {"-bbox", pdf.string(), "-"});
    if (result.exitCode != 0) {
        return {};
    }
    // Coordinates are read as runs of digits and points, and the word's text up to the next tag,
    // which Unescape decodes.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    const QString output = QString::fromUtf8(result.output);
    for (auto it = pattern.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double x0 = m.captured(1).toDouble();
        const double y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble();
        const double y1 = m.captured(4).toDouble();
        words.push_back({Unescape(m.captured(5)), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return words;
}

std::string SavePdfShot(const std::filesystem::path& pdf, const std::string& shot, int dpi)
{
    // Without a shot folder there is nothing to save and nothing is reported as wrong.
    const QString shots = ShotFolder();
    if (shots.isEmpty()) {
        return {};
    }
    const std::filesystem::path pdftoppm = FindProgram("pdftoppm");
    if (pdftoppm.empty()) {
        return "pdftoppm is needed for the shots of a PDF";
    }
    const std::string out = (std::filesystem::path(shots.toStdString()) / shot).string();
    const ProgramResult result =
        RunProgram(pdftoppm, {"-png", "-r", std::to_string(dpi), "-singlefile", pdf.string(), out});
    return result.exitCode == 0 ? std::string() : "pdftoppm failed: " + result.output;
}

ScreenAndPaper DrawScreenAndPaper(int width, int height, const PageDrawing& draw, const std::filesystem::path& folder,
                                  const std::string& shot)
{
    GuiTestApp();
    // Both the paper recording and the PDF draw at scale 1; it is set again after the PDF so the
    // scale is left at 1.
    GetPrintScale() = 1.0;
    ScreenAndPaper result;

    result.screen = QImage(width, height, QImage::Format_RGB32);
    result.screen.fill(Qt::white);
    {
        QPainter painter(&result.screen);
        CDC dc(painter);
        draw(dc, false);
    }
    SaveImageShot(result.screen, QString::fromStdString(shot));

    result.screenTexts = Record(width, height, draw, false);
    result.paperTexts = Record(width, height, draw, true);

    result.pdf = folder / (shot + ".pdf");
    {
        QPdfWriter writer(QString::fromStdString(result.pdf.string()));
        // With the page size given in points, one device unit is one point, so recorded cells and
        // pdftotext's boxes share coordinates without scaling.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        CDC dc(painter);
        draw(dc, true);
    }
    GetPrintScale() = 1.0;
    result.pdfWords = ReadPdfWords(result.pdf);

    // Its returned error is dropped, so a missing pdftoppm does not fail the comparison.
    SavePdfShot(result.pdf, shot + "_pdf", 72);

    // Screen and paper texts are both checked against the one PDF drawn with the print flag set,
    // so the screen must place its texts where paper does.
    Compare(result.screenTexts, result.pdfWords, width, height, false, result.misses);
    Compare(result.paperTexts, result.pdfWords, width, height, true, result.misses);
    return result;
}

ScreenAndPaper ExpectScreenAndPaperAlike(int width, int height, const PageDrawing& draw,
                                         const std::filesystem::path& folder, const std::string& shot)
{
    ScreenAndPaper result = DrawScreenAndPaper(width, height, draw, folder, shot);
    // A failing check does not stop the others, so one run reports every problem found.
    EXPECT_FALSE(result.pdfWords.empty()) << "pdftotext found no words in " << result.pdf;
    EXPECT_FALSE(result.screenTexts.empty()) << shot << ": nothing drawn on screen";
    EXPECT_FALSE(result.paperTexts.empty()) << shot << ": nothing drawn on paper";
    std::string misses;
    for (const std::string& miss : result.misses) {
        misses += "\n  " + miss;
    }
    EXPECT_TRUE(result.misses.empty()) << shot << ": not in the PDF at the same place:" << misses;
    return result;
}
