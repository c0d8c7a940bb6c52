/*
 * Reads, checks and supplies the colours and bitmaps of a live-view colour scheme. The 18 colour
 * components come from the folder's config.ini in kKeys order, three per colour. The six bitmaps
 * are loaded in kFiles order, with file names matched ignoring case. ReadColorSchemeFolder fills a
 * record and reports whether everything was valid. CheckColorSchemeFolder only judges a folder and
 * names its first failure, and LoadDefaultColorScheme fills the record from the program's own
 * bitmaps.
 */
#include "spo2/graphs/draw/ColorScheme.h"

#include "common/files/Paths.h"
#include "common/files/PrivateProfile.h"
#include "common/files/WholeFile.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The 18 keys of [paramcolor] in file order: three components of each colour.
constexpr std::array<const wchar_t*, 18> kKeys = {
    L"prbmpR", L"prbmpG", L"prbmpB",
    L"spo2R", L"spo2G", L"spo2B",
    L"PIR", L"PIG", L"PIB",
    L"waveR", L"waveG", L"waveB",
    L"textColorSpo2R", L"textColorSpo2G", L"textColorSpo2B",
    L"textColorPulseR", L"textColorPulseG", L"textColorPulseB",
};

// A bitmap's size rule: with widthMultiple 0, the width must equal maxWidth and the height must be
// at most maxHeight, or exactly maxHeight when exactHeight is set. Otherwise the width may be any
// multiple of widthMultiple up to maxWidth, with any height up to maxHeight.
struct FileLimit {
    ColorSchemeCheck::File file;
    const wchar_t* name;
    int maxWidth;
    int widthMultiple;  // 0: the width is exactly maxWidth
    int maxHeight;
    bool exactHeight;
};

// Order of loading and checking, with the size limits of the chooser.
constexpr std::array<FileLimit, 6> kFiles = {{
    {ColorSchemeCheck::File::Spo2Digits, L"spo2map.bmp", 564, 12, 50, false},
    {ColorSchemeCheck::File::PrDigits, L"pulsemap.bmp", 564, 12, 50, false},
    {ColorSchemeCheck::File::PiDigits, L"PImap.bmp", 300, 12, 27, false},
    {ColorSchemeCheck::File::DecimalPoint, L"Decimal_point.bmp", 9, 1, 28, false},
    {ColorSchemeCheck::File::Spo2Bell, L"spo2_alarm.bmp", 17, 0, 25, true},
    {ColorSchemeCheck::File::PrBell, L"pulse_alarm.bmp", 17, 0, 25, true},
}};

std::filesystem::path InFolder(const std::filesystem::path& folder, const wchar_t* file)
{
    // Falls back to the path as written when no case-insensitive match is found.
    const std::filesystem::path path = folder / Paths::FromWide(file);
    return Paths::FindIgnoringCase(path).value_or(path);
}

// The largest strip is 564 x 50 pixels; a file far beyond that is no scheme bitmap.
constexpr std::uintmax_t kMostBitmapFileBytes = 4 * 1024 * 1024;

// A scheme's bitmap, read like every other user file: only a regular file of a sane size,
// so that a FIFO or a link to an endless device in the scheme folder cannot hang the
// program or fill its memory.
bool LoadSchemeBitmap(CBitmap& bitmap, const std::filesystem::path& path)
{
    const WholeFile file = ReadWholeFile(path, kMostBitmapFileBytes, Links::Followed);
    return file.status == WholeFile::Status::Read && bitmap.LoadFromBytes(file.bytes);
}

// The 18 components in key order; a missing file or key reads as 0.
std::array<int, 18> ReadComponents(const std::filesystem::path& folder)
{
    const std::wstring config = Paths::ToWide(InFolder(folder, L"config.ini"));
    std::array<int, 18> values{};
    for (size_t i = 0; i < kKeys.size(); ++i) {
        values[i] = static_cast<int>(PrivateProfile::GetPrivateProfileInt(L"paramcolor", kKeys[i], 0, config.c_str()));
    }
    return values;
}

bool InByteRange(int value)
{
    return value >= 0 && value <= 255;
}

COLORREF ColorOf(const std::array<int, 18>& values, size_t first)
{
    // Only the low byte of each component is used, so out-of-range values still make a colour: 300
    // gives 44 and -1 gives 255. The range is checked separately.
    return RGB(values[first] & 0xFF, values[first + 1] & 0xFF, values[first + 2] & 0xFF);
}

CBitmap& BitmapOf(ColorSchemeRecord& scheme, ColorSchemeCheck::File file)
{
    switch (file) {
    case ColorSchemeCheck::File::Spo2Digits: return scheme.spo2Digits;
    case ColorSchemeCheck::File::PrDigits: return scheme.prDigits;
    case ColorSchemeCheck::File::PiDigits: return scheme.piDigits;
    case ColorSchemeCheck::File::DecimalPoint: return scheme.decimalPoint;
    case ColorSchemeCheck::File::Spo2Bell: return scheme.spo2Bell;
    // PrBell leaves the switch and returns prBell after it, so each value yields a slot.
    case ColorSchemeCheck::File::PrBell: break;
    }
    return scheme.prBell;
}

bool WithinLimits(const FileLimit& limit, SIZE size)
{
    // For example, for the digit strips 564 x 50 passes and 560 fails, since 560 is no multiple of
    // 12; a bell must be exactly 17 x 25.
    if (limit.widthMultiple == 0) {
        return size.cx == limit.maxWidth && (limit.exactHeight ? size.cy == limit.maxHeight : size.cy <= limit.maxHeight);
    }
    return size.cx <= limit.maxWidth && size.cx % limit.widthMultiple == 0 && size.cy <= limit.maxHeight;
}

} // namespace

void LoadDefaultColorScheme(ColorSchemeRecord& scheme)
{
    scheme.prColor = RGB(255, 255, 0);
    scheme.spo2Color = RGB(0, 255, 255);
    scheme.piColor = RGB(0, 255, 0);
    scheme.waveColor = RGB(255, 255, 0);
    scheme.spo2TrendColor = RGB(0, 225, 255);
    scheme.prTrendColor = RGB(255, 255, 0);
    scheme.spo2Digits.LoadBitmap(179);
    scheme.prDigits.LoadBitmap(180);
    scheme.piDigits.LoadBitmap(178);
    scheme.decimalPoint.LoadBitmap(184);
    scheme.spo2Bell.LoadBitmap(181);
    scheme.prBell.LoadBitmap(183);
}

std::filesystem::path ColorSchemeFolder(const std::wstring& name)
{
    std::error_code ec;
    // If the current directory cannot be read, current_path gives an empty path and the folder
    // becomes relative.
    return std::filesystem::current_path(ec) / "colorscheme" / Paths::FromWide(name);
}

bool ReadColorSchemeFolder(const std::filesystem::path& folder, ColorSchemeRecord& scheme)
{
    const std::array<int, 18> values = ReadComponents(folder);
    // The colours are stored before the components are judged, so a rejected scheme still leaves
    // them in the record.
    scheme.prColor = ColorOf(values, 0);
    scheme.spo2Color = ColorOf(values, 3);
    scheme.piColor = ColorOf(values, 6);
    scheme.waveColor = ColorOf(values, 9);
    scheme.spo2TrendColor = ColorOf(values, 12);
    scheme.prTrendColor = ColorOf(values, 15);
    bool accepted = std::all_of(values.begin(), values.end(), InByteRange);
    for (const FileLimit& limit : kFiles) {
        CBitmap& bitmap = BitmapOf(scheme, limit.file);
        bitmap.DeleteObject();
        // The load comes first in the expression, so each bitmap is tried even after an earlier
        // failure; each slot is emptied before its load.
        accepted = LoadSchemeBitmap(bitmap, InFolder(folder, limit.name)) && accepted;
    }
    return accepted;
}

ColorSchemeCheck CheckColorSchemeFolder(const std::filesystem::path& folder)
{
    using Result = ColorSchemeCheck::Result;
    const std::array<int, 18> values = ReadComponents(folder);
    // A bad component is reported with the default file field, which then carries no meaning.
    if (!std::all_of(values.begin(), values.end(), InByteRange)) {
        return {Result::ColorValue, ColorSchemeCheck::File::Spo2Digits};
    }
    // All six are loaded before any is judged, so Missing names the first absent file in kFiles
    // order, and sizes are checked only when all six loaded.
    std::array<CBitmap, 6> bitmaps;
    for (size_t i = 0; i < kFiles.size(); ++i) {
        LoadSchemeBitmap(bitmaps[i], InFolder(folder, kFiles[i].name));
    }
    for (size_t i = 0; i < kFiles.size(); ++i) {
        if (bitmaps[i].IsNull()) {
            return {Result::Missing, kFiles[i].file};
        }
    }
    for (size_t i = 0; i < kFiles.size(); ++i) {
        if (!WithinLimits(kFiles[i], bitmaps[i].GetSize())) {
            return {Result::Size, kFiles[i].file};
        }
    }
    return {};
}

const wchar_t* ColorSchemeFileName(ColorSchemeCheck::File file)
{
    for (const FileLimit& limit : kFiles) {
        if (limit.file == file) {
            return limit.name;
        }
    }
    return L"";
}
