// Screen against paper: one drawing, given as a function of a CDC and the print flag, drawn
// on screen (print flag clear) into an image and into a recording paint device, and on paper
// (print flag set, print scale 1) into a recording device and into a PDF of the same size in
// points; the texts the recording devices kept must be in the PDF, as pdftotext reads it, at
// the same places within two pixels. PNG shots of the image and of the PDF (through pdftoppm)
// go to the shot folder.
#pragma once

#include "tests/support/painting/RecordingPaintDevice.h"

#include <QImage>
#include <QRectF>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CDC;

using PageDrawing = std::function<void(CDC& dc, bool print)>;

// One word as pdftotext -bbox gives it, in points from the page's top-left corner.
struct PdfWord {
    std::wstring text;
    QRectF box;
};

// The words of every page of the PDF, in reading order, ligatures written out as their
// letters; empty when pdftotext fails.
std::vector<PdfWord> ReadPdfWords(const std::filesystem::path& pdf);

// Saves the PDF's first page as the shot $SUITE_SHOTS/<shot>.png at that resolution, through
// pdftoppm; nothing without a shot folder. Returns what went wrong (no pdftoppm, or its
// output when it failed), empty when nothing did.
std::string SavePdfShot(const std::filesystem::path& pdf, const std::string& shot, int dpi);

struct ScreenAndPaper {
    QImage screen;                          // print flag clear
    std::vector<RecordedText> screenTexts;  // print flag clear
    std::vector<RecordedText> paperTexts;   // print flag set
    std::filesystem::path pdf;              // print flag set
    std::vector<PdfWord> pdfWords;
    // Every recorded text (screen and paper) that the PDF lacks at its place, described.
    std::vector<std::string> misses;
};

// Draws as described above. The PDF is written into the folder (which must exist), named
// after the shot; shots are "<shot>.png" (the screen) and "<shot>_pdf.png" (the PDF).
// The print scale is 1 while it draws and is left at 1.
ScreenAndPaper DrawScreenAndPaper(int width, int height, const PageDrawing& draw, const std::filesystem::path& folder,
                                  const std::string& shot);

// The same, as test expectations: the PDF was read, its words hold the recorded texts at
// their places, and there was something to compare. Returns the result for further checks.
ScreenAndPaper ExpectScreenAndPaperAlike(int width, int height, const PageDrawing& draw,
                                         const std::filesystem::path& folder, const std::string& shot);
