// Field values of the case-store wrapper as tagged values in the manner of OLE VARIANTs,
// with the conversions the wrapper's getters and the store's field types apply to them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The value tags, numbered as the OLE VARIANT tags they stand for.
enum AdoVarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_DECIMAL = 14,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_ARRAY_UI1 = 0x2011, // a byte array (binary field)
};

// A 96-bit unsigned mantissa with a power-of-ten scale (0-28) and a sign byte (0x80 negative).
struct AdoDecimal {
    uint8_t scale = 0;
    uint8_t sign = 0;
    uint32_t hi32 = 0;
    uint64_t lo64 = 0;

    bool operator==(const AdoDecimal&) const = default;
    double ToDouble() const;
    // Exact decimal text ("-12.50" keeps its scale); parse accepts [+-]digits[.digits].
    std::string ToText() const;
    static std::optional<AdoDecimal> Parse(std::string_view text);
};

struct AdoVariant {
    AdoVarType vt = VT_EMPTY;
    int64_t intVal = 0;  // I2, I4, UI1, UI4, INT; BOOL as -1 or 0; CY in ten-thousandths
    double dblVal = 0.0; // R4, R8; DATE as days since 1899-12-30, the time as the fraction
    AdoDecimal decVal;   // DECIMAL
    std::wstring bstrVal; // BSTR
    std::string bytes;   // ARRAY_UI1

    static AdoVariant Empty() { return {}; }
    static AdoVariant Null();
    static AdoVariant I2(int16_t value);
    static AdoVariant I4(int32_t value);
    static AdoVariant UI1(uint8_t value);
    static AdoVariant UI4(uint32_t value);
    static AdoVariant Int(int value);
    static AdoVariant R4(float value);
    static AdoVariant R8(double value);
    static AdoVariant Bool(bool value);
    static AdoVariant Currency(int64_t tenThousandths);
    static AdoVariant Date(double oleDate);
    static AdoVariant Text(std::wstring value);
    static AdoVariant Decimal(AdoDecimal value);
    static AdoVariant Bytes(std::string value);

    bool IsNull() const { return vt == VT_EMPTY || vt == VT_NULL; }
    bool operator==(const AdoVariant&) const = default;
};

// ---- Reading values (the recordset getters) -----------------------------------------

// Integer view: EMPTY and NULL give 0, BOOL -1 or 0, I2 sign-extended, UI1 0-255, I4 and
// INT the value. Every other tag is refused (false, out unchanged): no caller reads such
// fields as integers, and a made-up number would pass for a real one.
bool VariantToInt(const AdoVariant& value, int& out);

// Text view, by the tag: empty for EMPTY/NULL; decimal digits for the integers; 10
// significant digits for R4, 20 for R8 and DECIMAL; the user's currency format for CY; the
// date through strftime codes (empty format: "%Y-%m-%d %H:%M:%S"); the text for BSTR; "T"
// or "F" for BOOL. Other tags: false, out unchanged.
bool VariantToText(const AdoVariant& value, std::wstring& out, const std::wstring& dateFormat = {});

std::wstring IntToText(int value);
std::wstring LongToText(int32_t value);
std::wstring ULongToText(uint32_t value);
// The value with that many significant digits, in the "%g" form.
std::wstring DoubleToText(double value, int digits);
std::wstring FloatToText(float value);
// The amount in the user's locale currency format; "%f" of the amount when the locale has
// none.
std::wstring CurrencyToText(int64_t tenThousandths);

// ---- OLE dates -----------------------------------------------------------------------

double OleDateFromParts(int year, int month, int day, int hour, int minute, int second);
// Broken-down local-free time of an OLE date (seconds rounded); false when out of range.
bool OleDateToTm(double oleDate, std::tm& out);
// "YYYY-MM-DD HH:MM:SS", or "YYYY-MM-DD" / "YYYY-MM-DD HH:MM" / with '/' or 'T'.
std::optional<double> ParseOleDate(std::string_view text);
std::string OleDateToText(double oleDate);

// ---- Converting values into a field's type (as the store does on write) ---------------

enum class AdoConvertResult { Ok, Mismatch, Overflow };
// Converts a value to the given tag. NULL and EMPTY stay NULL. Text converts to numbers,
// dates and booleans when it reads as one; numbers must fit the target's range.
AdoConvertResult ConvertVariant(const AdoVariant& value, AdoVarType target, AdoVariant& out);
