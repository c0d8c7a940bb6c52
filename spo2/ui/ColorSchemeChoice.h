// What the colour-scheme chooser lists and says: the scheme folders under the program
// folder's "colorscheme", the row chosen at start, and the message of each failed check.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The names of the folders in <programFolder>/colorscheme, sorted ignoring case; empty
// when there is no such folder.
std::vector<std::wstring> ListColorSchemes(const std::filesystem::path& programFolder);

// The row of the saved name (exact comparison), else row 0; -1 for an empty list.
int PreselectedScheme(const std::vector<std::wstring>& names, const std::wstring& saved);

// A failed check's language keys: the text and the caption.
struct SchemeMessage {
    int text;
    int caption;
};
// Which failure: 0 a colour value; for the bitmaps (spo2map, pulsemap, PImap, Decimal_point,
// spo2_alarm, pulse_alarm, 0..5) missing or of the wrong size.
SchemeMessage SchemeColorValueMessage();
SchemeMessage SchemeMissingMessage(int bitmap);
SchemeMessage SchemeSizeMessage(int bitmap);
// No row chosen.
SchemeMessage SchemeNoRowMessage();
