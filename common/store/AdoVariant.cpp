/*
 * Models field values as tagged values after OLE VARIANTs: each factory sets one tag and fills the
 * one payload field that tag uses, and the reading and converting functions switch on that tag.
 * The recordset getters go through VariantToInt and VariantToText, while ConvertVariant turns a
 * value into a field's tag, parsing text with the helpers in the unnamed namespace. Dates are day
 * counts from 1899-12-30 with the time as the fraction, turned to and from calendar dates through
 * day counts from 1970-01-01. Decimals hold a 96-bit mantissa, worked on here as 128-bit integers.
 */
#include "common/store/AdoVariant.h"

#include "common/text/CodePage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <locale.h>
#include <monetary.h>
#include <vector>

namespace {

using U128 = unsigned __int128;

// The finest scale a decimal keeps; Parse stops adding digits after the point once it is reached.
constexpr int kMaxDecimalScale = 28;
// 2^96 - 1, the largest mantissa that hi32 and lo64 can hold together.
constexpr U128 kMaxMantissa = (U128{1} << 96) - 1;

U128 Mantissa(const AdoDecimal& d)
{
    // hi32 supplies bits 64 to 95; for example hi32 = 1 and lo64 = 5 give 2^64 + 5.
    return (U128{d.hi32} << 64) | d.lo64;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day last, hence the shift of year and month. Worked:
    // 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: adding 719468 moves day 0 to 0000-03-01, then era, year of era and
// day of year are peeled off; z = 0 gives back 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// 1899-12-30, day 0 of the OLE calendar.
const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

std::wstring Widen(const std::string& text)
{
    // One wide character per byte, with no decoding; the callers pass number text made by
    // snprintf.
    return std::wstring(text.begin(), text.end());
}

std::string Trimmed(std::string_view text)
{
    // Strips spaces, tabs, CR and LF at both ends; an all-blank text becomes empty.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<double> ParseNumber(std::string_view text)
{
    std::string s = Trimmed(text);
    // std::from_chars refuses a leading '+', so one is dropped here; "+2.5" reads as 2.5.
    if (!s.empty() && s[0] == '+') {
        s.erase(0, 1);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be the number, so "2.5x" fails; out-of-range values and the "inf" or
    // "nan" that from_chars accepts are refused too.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseBool(std::string_view text)
{
    std::string s = Trimmed(text);
    // Words match case-insensitively, so "YES" and "Off" count; other text falls back to a number,
    // where "0.0" is false and "2" true.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "true" || s == "yes" || s == "on") {
        return true;
    }
    if (s == "false" || s == "no" || s == "off") {
        return false;
    }
    if (const auto number = ParseNumber(s)) {
        return *number != 0.0;
    }
    return std::nullopt;
}

bool IsIntegerTag(AdoVarType vt)
{
    // BOOL counts as an integer tag, so wherever numbers are taken, true reads as -1 and false as
    // 0.
    return vt == VT_I2 || vt == VT_I4 || vt == VT_UI1 || vt == VT_UI4 || vt == VT_INT || vt == VT_BOOL;
}

// The numeric value of a number-like value; nothing for text, bytes and NULL.
std::optional<double> NumberOf(const AdoVariant& v)
{
    if (IsIntegerTag(v.vt)) {
        return static_cast<double>(v.intVal);
    }
    switch (v.vt) {
    case VT_R4:
    case VT_R8:
    // A date's number is its OLE day count with the time as the fraction.
    case VT_DATE:
        return v.dblVal;
    case VT_CY:
        // Currency is kept in ten-thousandths: 12345 reads as 1.2345.
        return static_cast<double>(v.intVal) / 10000.0;
    case VT_DECIMAL:
        return v.decVal.ToDouble();
    default:
        return std::nullopt;
    }
}

struct IntegerRange {
    AdoVarType vt;
    int64_t min;
    int64_t max;
};

// Allowed ranges for each integer target in ConvertVariant; BOOL is handled on its own and has no
// entry.
constexpr IntegerRange kIntegerRanges[] = {
    {VT_I2, INT16_MIN, INT16_MAX},
    {VT_I4, INT32_MIN, INT32_MAX},
    {VT_INT, INT32_MIN, INT32_MAX},
    {VT_UI1, 0, UINT8_MAX},
    {VT_UI4, 0, UINT32_MAX},
};

// A currency amount (ten-thousandths) as a decimal of scale 4.
AdoDecimal CurrencyDecimal(int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN, which has no positive
    // int64. Worked: -12345 gives scale 4, sign 0x80, mantissa 12345, text "-1.2345".
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(tenThousandths)
                                        : static_cast<uint64_t>(tenThousandths);
    return AdoDecimal{4, static_cast<uint8_t>(negative ? 0x80 : 0), 0, magnitude};
}

std::string PlainNumberText(double value, int digits)
{
    char buffer[64];
    // %g with that many significant digits turns to exponent form for large or small values, as in
    // "1e+20" at 15 digits.
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

} // namespace

// ---- AdoDecimal ----------------------------------------------------------------------

double AdoDecimal::ToDouble() const
{
    long double value = static_cast<long double>(Mantissa(*this));
    for (int i = 0; i < scale; ++i) {
        // Scales by repeated division in long double; mantissa 1250 with scale 2 gives 12.5.
        value /= 10.0L;
    }
    return static_cast<double>(sign == 0x80 ? -value : value);
}

std::string AdoDecimal::ToText() const
{
    U128 m = Mantissa(*this);
    std::string digits;
    do {
        // Digits come out lowest first and are put at the front.
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    // Zero-padded until at least one digit stands before the point: mantissa 5 with scale 3
    // becomes "0005" and then "0.005".
    while (digits.size() <= scale) {
        digits.insert(digits.begin(), '0');
    }
    if (scale > 0) {
        digits.insert(digits.size() - scale, ".");
    }
    // A zero mantissa with the sign byte set prints without a minus.
    return (sign == 0x80 && Mantissa(*this) != 0 ? "-" : "") + digits;
}

std::optional<AdoDecimal> AdoDecimal::Parse(std::string_view text)
{
    const std::string s = Trimmed(text);
    size_t i = 0;
    AdoDecimal d;
    // One optional sign; a second sign or any other non-digit later fails in the loop.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        d.sign = s[i] == '-' ? 0x80 : 0;
        ++i;
    }
    U128 m = 0;
    bool anyDigit = false;
    bool afterPoint = false;
    int scale = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        // Only the first point is taken; a second one falls to the digit check and fails.
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        anyDigit = true;
        if (afterPoint && scale == kMaxDecimalScale) {
            continue; // digits beyond the finest scale are dropped
        }
        m = m * 10 + static_cast<unsigned>(c - '0');
        // Past 2^96 - 1 the text is refused rather than cut short.
        if (m > kMaxMantissa) {
            return std::nullopt;
        }
        scale += afterPoint ? 1 : 0;
    }
    // A lone sign, a lone point or empty text has no digit and is refused. Worked: "12.50" gives
    // mantissa 1250, scale 2.
    if (!anyDigit) {
        return std::nullopt;
    }
    d.scale = static_cast<uint8_t>(scale);
    d.hi32 = static_cast<uint32_t>(m >> 64);
    d.lo64 = static_cast<uint64_t>(m);
    return d;
}

// ---- AdoVariant factories ------------------------------------------------------------

AdoVariant AdoVariant::Null()
{
    AdoVariant v;
    v.vt = VT_NULL;
    return v;
}

namespace {
AdoVariant IntegerVariant(AdoVarType vt, int64_t value)
{
    AdoVariant v;
    v.vt = vt;
    // All integer tags, BOOL and CY share intVal; the tag decides how it is read back.
    v.intVal = value;
    return v;
}
AdoVariant RealVariant(AdoVarType vt, double value)
{
    AdoVariant v;
    v.vt = vt;
    v.dblVal = value;
    return v;
}
} // namespace

AdoVariant AdoVariant::I2(int16_t value) { return IntegerVariant(VT_I2, value); }
AdoVariant AdoVariant::I4(int32_t value) { return IntegerVariant(VT_I4, value); }
AdoVariant AdoVariant::UI1(uint8_t value) { return IntegerVariant(VT_UI1, value); }
AdoVariant AdoVariant::UI4(uint32_t value) { return IntegerVariant(VT_UI4, value); }
AdoVariant AdoVariant::Int(int value) { return IntegerVariant(VT_INT, value); }
// True is stored as -1, the OLE form of a true boolean.
AdoVariant AdoVariant::Bool(bool value) { return IntegerVariant(VT_BOOL, value ? -1 : 0); }
AdoVariant AdoVariant::Currency(int64_t tenThousandths) { return IntegerVariant(VT_CY, tenThousandths); }
// R4 is stored widened into dblVal, the field R8 and DATE also use.
AdoVariant AdoVariant::R4(float value) { return RealVariant(VT_R4, value); }
AdoVariant AdoVariant::R8(double value) { return RealVariant(VT_R8, value); }
AdoVariant AdoVariant::Date(double oleDate) { return RealVariant(VT_DATE, oleDate); }

AdoVariant AdoVariant::Text(std::wstring value)
{
    AdoVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = std::move(value);
    return v;
}

AdoVariant AdoVariant::Decimal(AdoDecimal value)
{
    AdoVariant v;
    v.vt = VT_DECIMAL;
    v.decVal = value;
    return v;
}

AdoVariant AdoVariant::Bytes(std::string value)
{
    AdoVariant v;
    v.vt = VT_ARRAY_UI1;
    v.bytes = std::move(value);
    return v;
}

// ---- Reading -------------------------------------------------------------------------

bool VariantToInt(const AdoVariant& value, int& out)
{
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        out = 0;
        return true;
    case VT_BOOL:
        out = value.intVal != 0 ? -1 : 0;
        return true;
    case VT_I2:
        // The cast sign-extends: an intVal of 65535 under I2 reads as -1.
        out = static_cast<int16_t>(value.intVal);
        return true;
    case VT_UI1:
        // Only the low eight bits are kept: 300 reads as 44.
        out = static_cast<uint8_t>(value.intVal);
        return true;
    case VT_I4:
    case VT_INT:
        out = static_cast<int32_t>(value.intVal);
        return true;
    // UI4, CY, the reals, dates, text and bytes land here; a UI4 can exceed the range of int.
    default:
        return false;
    }
}

std::wstring IntToText(int value)
{
    return std::to_wstring(value);
}

std::wstring LongToText(int32_t value)
{
    return std::to_wstring(value);
}

std::wstring ULongToText(uint32_t value)
{
    return std::to_wstring(value);
}

std::wstring DoubleToText(double value, int digits)
{
    // The digit count is clamped to 1-40 first, so 0 asks for one digit.
    return Widen(PlainNumberText(value, std::clamp(digits, 1, 40)));
}

std::wstring FloatToText(float value)
{
    return DoubleToText(static_cast<double>(value), 10);
}

std::wstring CurrencyToText(int64_t tenThousandths)
{
    // The amount as a double, e.g. 12345 becomes 1.2345; both the fallback and the locale path
    // start from it.
    const double amount = static_cast<double>(tenThousandths) / 10000.0;
    char plain[64];
    std::snprintf(plain, sizeof plain, "%f", amount);
    // An empty locale name takes the monetary settings from the environment (LC_ALL, LC_MONETARY,
    // LANG); when none can be loaded, the plain %f text is returned.
    const locale_t user = ::newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(nullptr));
    if (!user) {
        return Widen(plain);
    }
    char formatted[64];
    // %n is the national currency format; a negative return, as when the result does not fit 64
    // bytes, falls back to the plain text.
    const ssize_t n = ::strfmon_l(formatted, sizeof formatted, user, "%n", amount);
    ::freelocale(user);
    if (n < 0) {
        return Widen(plain);
    }
    // The locale's output is decoded as UTF-8.
    return CodePage::Utf8ToWide(std::string(formatted, static_cast<size_t>(n)));
}

double OleDateFromParts(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
    // Worked: 1900-01-01 06:00:00 is day 2 plus 0.25, giving 2.25; 1899-12-29 12:00:00 is day -1
    // and gives -1.5.
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day 0 the integer part counts back while the fraction still counts forward.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

bool OleDateToTm(double oleDate, std::tm& out)
{
    // The range of dates OLE accepts: years 100 to 9999.
    if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0) {
        return false;
    }
    // The fraction is read as a forward time even for negative dates, matching OleDateFromParts:
    // -1.5 is day -1 at 12:00.
    double whole = std::trunc(oleDate);
    int64_t seconds = std::llround(std::fabs(oleDate - whole) * 86400.0);
    int64_t days = static_cast<int64_t>(whole);
    // Rounding to whole seconds can reach a full day: 0.9999999 rounds to 86400 seconds and
    // becomes day 1 at 00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    const int64_t civil = days + kOleEpoch;
    CivilFromDays(civil, y, m, d);
    out = std::tm{};
    out.tm_year = static_cast<int>(y - 1900);
    out.tm_mon = static_cast<int>(m) - 1;
    out.tm_mday = static_cast<int>(d);
    out.tm_hour = static_cast<int>(seconds / 3600);
    out.tm_min = static_cast<int>(seconds / 60 % 60);
    out.tm_sec = static_cast<int>(seconds % 60);
    // civil % 7 is negative before 1970; adding 11 keeps the sum positive before the last % 7, and
    // civil 0 gives 4.
    out.tm_wday = static_cast<int>(((civil % 7) + 11) % 7); // 1970-01-01 was a Thursday
    out.tm_yday = static_cast<int>(civil - DaysFromCivil(y, 1, 1));
    // Daylight saving is marked unknown, since the value carries no time zone.
    out.tm_isdst = -1;
    return true;
}

std::optional<double> ParseOleDate(std::string_view text)
{
    const std::string s = Trimmed(text);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char sep1 = 0;
    char sep2 = 0;
    char sep3 = 0;
    int consumed = 0;
    // Single-digit months and days pass, as in "2024/1/5"; both separators must be the same, '-'
    // or '/'. %n is not counted in sscanf's result, so 5 means every date field was read.
    if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%n", &year, &sep1, &month, &sep2, &day, &consumed) != 5 ||
        sep1 != sep2 || (sep1 != '-' && sep1 != '/')) {
        return std::nullopt;
    }
    std::string rest = s.substr(static_cast<size_t>(consumed));
    if (!rest.empty()) {
        int timeConsumed = 0;
        // The separator, hour and minute must be read; the second %n is reached only when seconds
        // are read, so timeConsumed ends where parsing stopped.
        const int fields = std::sscanf(rest.c_str(), "%c%2d:%2d%n:%2d%n", &sep3, &hour, &minute, &timeConsumed,
                                       &second, &timeConsumed);
        if (fields < 3 || (sep3 != ' ' && sep3 != 'T')) {
            return std::nullopt;
        }
        // Only trailing blanks may follow, so "2024-01-05 10:30x" is refused.
        rest = Trimmed(rest.substr(static_cast<size_t>(timeConsumed)));
        if (!rest.empty()) {
            return std::nullopt;
        }
    }
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    const int64_t first = DaysFromCivil(year, static_cast<unsigned>(month), 1);
    const int64_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1)
                                     : DaysFromCivil(year, static_cast<unsigned>(month + 1), 1);
    // The month's length is the gap between its first day and the next month's: February 2024
    // gives 29, so day 30 is refused.
    if (day > next - first) {
        return std::nullopt;
    }
    return OleDateFromParts(year, month, day, hour, minute, second);
}

std::string OleDateToText(double oleDate)
{
    std::tm t{};
    if (!OleDateToTm(oleDate, t)) {
        // An empty text marks a date out of range; ConvertVariant turns it into Overflow.
        return {};
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

namespace {

std::wstring FormatDate(double oleDate, const std::wstring& format)
{
    std::tm t{};
    if (!OleDateToTm(oleDate, t)) {
        return {};
    }
    // Codes are those of wcsftime, so names such as %A follow the current C locale.
    const std::wstring pattern = format.empty() ? L"%Y-%m-%d %H:%M:%S" : format;
    // A format may legitimately give an empty text; grow until the result fits.
    for (size_t size = 64; size <= 64 * 1024; size *= 4) {
        std::vector<wchar_t> buffer(size);
        const size_t n = std::wcsftime(buffer.data(), buffer.size(), pattern.c_str(), &t);
        // Sizes run 64, 256, 1024, 4096, 16384 and 65536; at the last one whatever came back,
        // possibly empty, is returned.
        if (n > 0 || size >= 64 * 1024) {
            return std::wstring(buffer.data(), n);
        }
    }
    return {};
}

} // namespace

bool VariantToText(const AdoVariant& value, std::wstring& out, const std::wstring& dateFormat)
{
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        out.clear();
        return true;
    case VT_I2:
        out = IntToText(static_cast<int16_t>(value.intVal));
        return true;
    case VT_UI1:
        out = IntToText(static_cast<uint8_t>(value.intVal));
        return true;
    case VT_INT:
        out = IntToText(static_cast<int>(value.intVal));
        return true;
    case VT_I4:
        out = LongToText(static_cast<int32_t>(value.intVal));
        return true;
    case VT_UI4:
        out = ULongToText(static_cast<uint32_t>(value.intVal));
        return true;
    case VT_R4:
        out = FloatToText(static_cast<float>(value.dblVal));
        return true;
    case VT_R8:
        out = DoubleToText(value.dblVal, 20);
        return true;
    case VT_DECIMAL:
        out = DoubleToText(value.decVal.ToDouble(), 20);
        return true;
    case VT_CY:
        out = CurrencyToText(value.intVal);
        return true;
    case VT_DATE:
        out = FormatDate(value.dblVal, dateFormat);
        return true;
    case VT_BSTR:
        out = value.bstrVal;
        return true;
    case VT_BOOL:
        // This short "T"/"F" form differs from the "True"/"False" that ConvertVariant writes.
        out = value.intVal != 0 ? L"T" : L"F";
        return true;
    default:
        return false;
    }
}

// ---- Converting ----------------------------------------------------------------------

AdoConvertResult ConvertVariant(const AdoVariant& value, AdoVarType target, AdoVariant& out)
{
    // NULL is checked before the same-tag copy, so EMPTY comes out as NULL even for an EMPTY
    // target.
    if (value.IsNull()) {
        out = AdoVariant::Null();
        return AdoConvertResult::Ok;
    }
    if (value.vt == target) {
        out = value;
        return AdoConvertResult::Ok;
    }
    const bool isText = value.vt == VT_BSTR;
    // Text is encoded once as UTF-8 for the narrow parsers below.
    const std::string text = isText ? CodePage::WideToUtf8(value.bstrVal) : std::string();

    switch (target) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI4: {
        std::optional<double> number = isText ? ParseNumber(text) : NumberOf(value);
        if (!number) {
            return AdoConvertResult::Mismatch;
        }
        // Fractions round to even, as the OLE conversions do.
        const double rounded = std::nearbyint(*number);
        // Worked: "255.4" to UI1 rounds to 255 and fits; "256", or an I4 of 70000 to I2, gives
        // Overflow; 2.5 rounds to 2.
        for (const IntegerRange& range : kIntegerRanges) {
            if (range.vt == target) {
                if (rounded < static_cast<double>(range.min) || rounded > static_cast<double>(range.max)) {
                    return AdoConvertResult::Overflow;
                }
                out = IntegerVariant(target, static_cast<int64_t>(rounded));
                return AdoConvertResult::Ok;
            }
        }
        return AdoConvertResult::Mismatch;
    }
    case VT_BOOL: {
        std::optional<bool> flag;
        if (isText) {
            flag = ParseBool(text);
        } else if (const auto number = NumberOf(value)) {
            // A non-text value is true when its number is non-zero, dates and currency included;
            // bytes have no number and give Mismatch.
            flag = *number != 0.0;
        }
        if (!flag) {
            return AdoConvertResult::Mismatch;
        }
        out = AdoVariant::Bool(*flag);
        return AdoConvertResult::Ok;
    }
    case VT_R4:
    case VT_R8: {
        const std::optional<double> number = isText ? ParseNumber(text) : NumberOf(value);
        if (!number) {
            return AdoConvertResult::Mismatch;
        }
        // Values beyond float's largest finite value are refused; small ones only lose precision.
        if (target == VT_R4 && std::fabs(*number) > std::numeric_limits<float>::max()) {
            return AdoConvertResult::Overflow;
        }
        out = target == VT_R4 ? AdoVariant::R4(static_cast<float>(*number)) : AdoVariant::R8(*number);
        return AdoConvertResult::Ok;
    }
    case VT_CY: {
        const std::optional<double> number = isText ? ParseNumber(text) : NumberOf(value);
        if (!number) {
            return AdoConvertResult::Mismatch;
        }
        // Worked: 1.23456 scales to 12345.6 and rounds to 12346 ten-thousandths.
        const double scaled = std::nearbyint(*number * 10000.0);
        // 9.2e18 sits just under the int64 limit of about 9.22e18, so the cast below stays in
        // range.
        if (std::fabs(scaled) >= 9.2e18) {
            return AdoConvertResult::Overflow;
        }
        out = AdoVariant::Currency(static_cast<int64_t>(scaled));
        return AdoConvertResult::Ok;
    }
    case VT_DECIMAL: {
        std::optional<AdoDecimal> decimal;
        if (isText) {
            decimal = AdoDecimal::Parse(text);
        } else if (value.vt == VT_CY) {
            // Currency converts exactly, keeping scale 4.
            decimal = CurrencyDecimal(value.intVal);
        } else if (IsIntegerTag(value.vt)) {
            // Integer tags go through their decimal digits; a true BOOL becomes -1.
            decimal = AdoDecimal::Parse(std::to_string(value.intVal));
        } else if (const auto number = NumberOf(value)) {
            // Reals and dates take 15 significant digits: 12.5 gives mantissa 125, scale 1.
            decimal = AdoDecimal::Parse(PlainNumberText(*number, 15));
            if (!decimal && std::isfinite(*number)) {
                return AdoConvertResult::Overflow; // exponent form: beyond a decimal's reach
            }
        }
        if (!decimal) {
            return AdoConvertResult::Mismatch;
        }
        out = AdoVariant::Decimal(*decimal);
        return AdoConvertResult::Ok;
    }
    case VT_DATE: {
        if (isText) {
            const std::optional<double> date = ParseOleDate(text);
            if (!date) {
                return AdoConvertResult::Mismatch;
            }
            out = AdoVariant::Date(*date);
            return AdoConvertResult::Ok;
        }
        const std::optional<double> number = NumberOf(value);
        std::tm check{};
        // A number outside the OLE date range is Overflow; a value with no number, such as bytes,
        // is Mismatch.
        if (!number || !OleDateToTm(*number, check)) {
            return number ? AdoConvertResult::Overflow : AdoConvertResult::Mismatch;
        }
        out = AdoVariant::Date(*number);
        return AdoConvertResult::Ok;
    }
    case VT_BSTR: {
        std::string converted;
        // Integer tags other than BOOL print the full intVal, so a UI4 of 4000000000 keeps all its
        // digits.
        if (IsIntegerTag(value.vt) && value.vt != VT_BOOL) {
            converted = std::to_string(value.intVal);
        } else if (value.vt == VT_BOOL) {
            // BOOL becomes "True" or "False" here.
            converted = value.intVal != 0 ? "True" : "False";
        } else if (value.vt == VT_R4) {
            // 7 significant digits for R4 and 15 for R8; larger or smaller magnitudes come out in
            // exponent form.
            converted = PlainNumberText(value.dblVal, 7);
        } else if (value.vt == VT_R8) {
            converted = PlainNumberText(value.dblVal, 15);
        } else if (value.vt == VT_CY) {
            // Currency prints exactly with four places: 12345 gives "1.2345".
            converted = CurrencyDecimal(value.intVal).ToText();
        } else if (value.vt == VT_DECIMAL) {
            converted = value.decVal.ToText();
        } else if (value.vt == VT_DATE) {
            // Dates use the fixed "YYYY-MM-DD HH:MM:SS" form.
            converted = OleDateToText(value.dblVal);
            if (converted.empty()) {
                return AdoConvertResult::Overflow;
            }
        } else {
            return AdoConvertResult::Mismatch;
        }
        // The narrow text is widened back by UTF-8 decoding.
        out = AdoVariant::Text(CodePage::Utf8ToWide(converted));
        return AdoConvertResult::Ok;
    }
    case VT_ARRAY_UI1:
        // A byte array reaching here came from another tag, since bytes to bytes was copied above;
        // nothing converts into bytes.
        return AdoConvertResult::Mismatch;
    default:
        return AdoConvertResult::Mismatch;
    }
}
