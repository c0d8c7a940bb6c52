// The one face table of the suite: which installed family stands in for each Windows face,
// the font files that must be registered first, and fonts made the way CreateFont makes them.
#pragma once

#include <QFont>
#include <QString>

#include <string>

// fonts-wine installs Tahoma, MS Sans Serif and System outside fontconfig's folders, so Qt
// cannot find them by name until they are added; Chinese text falls back to WenQuanYi Zen
// Hei in every face. Safe to call often; needs a QGuiApplication.
void RegisterDialogFonts();

// The installed family for a Windows face name: Arial, Times New Roman and Courier New are
// the metric-compatible Liberation faces, the others are themselves (matched ignoring case).
QString FontFamilyForFace(const std::wstring& face);

// A Windows font: face, height in device units (positive: the cell height, ascent plus
// descent; negative: the character height, the em size; 0: a cell of 16), weight (400
// normal, 700 bold), italic, underline and the pitch-and-family hint (FF_SWISS ...) for
// faces that are not installed. Fonts are made once and kept.
QFont GdiFont(const std::wstring& face, int height, int weight, bool italic = false, bool underline = false,
              int pitchAndFamily = 0);
