// Colour schemes of the live view: a folder "colorscheme\<name>\" under the current
// directory holding config.ini (section [paramcolor], 18 components 0..255) and six
// bitmaps; and the built-in scheme of the program's own bitmaps.
#pragma once

#include "platform/painting/GdiObjects.h"

#include <filesystem>
#include <string>

struct ColorSchemeRecord {
    std::wstring name;
    COLORREF prColor = 0;          // "PRbpm" label and PR limit text
    COLORREF spo2Color = 0;        // "%SpO2" label and SpO2 limit text
    COLORREF piColor = 0;          // "PI%" label
    COLORREF waveColor = 0;        // sweep wave trace
    COLORREF spo2TrendColor = 0;   // SpO2 trend curve and its texts
    COLORREF prTrendColor = 0;     // PR trend curve and its texts
    CBitmap spo2Digits;            // "0123456789- " in 12 equal cells
    CBitmap prDigits;
    CBitmap piDigits;
    CBitmap decimalPoint;          // one cell: the "." of the PI digits
    CBitmap spo2Bell;
    CBitmap prBell;
};

// The six built-in colours and bitmaps (the name stays).
void LoadDefaultColorScheme(ColorSchemeRecord& scheme);

// The current directory + "colorscheme" + the name.
std::filesystem::path ColorSchemeFolder(const std::wstring& name);

// Reads the colours (missing keys read as 0) and bitmaps of a scheme folder into the record,
// file names ignoring case. False when a component lies outside 0..255 or a bitmap did not
// load; the record then holds what was read and is to be replaced.
bool ReadColorSchemeFolder(const std::filesystem::path& folder, ColorSchemeRecord& scheme);

// What the scheme chooser checks of a folder before it stores the choice, the first
// failure in its order: the colour components, then each bitmap's presence, then each
// bitmap's size against the limits the live view can draw.
struct ColorSchemeCheck {
    enum class Result { Ok, ColorValue, Missing, Size };
    // The bitmaps in the order they are checked.
    enum class File { Spo2Digits, PrDigits, PiDigits, DecimalPoint, Spo2Bell, PrBell };
    Result result = Result::Ok;
    File file = File::Spo2Digits;  // for Missing and Size
};
ColorSchemeCheck CheckColorSchemeFolder(const std::filesystem::path& folder);

// The file name of each bitmap in a scheme folder.
const wchar_t* ColorSchemeFileName(ColorSchemeCheck::File file);
