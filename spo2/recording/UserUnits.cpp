/*
 * Reads the height and weight unit choices from the [General] section of the SpO2 ini file, and
 * converts between those units and centimetres or kilograms by fixed factors. Reading writes "0"
 * back over any unusable stored value, so later reads find a valid one. Recordings store heights
 * and weights as rounded thousandths of centimetres and kilograms, converted here as well.
 */
#include "spo2/recording/UserUnits.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include "common/text/CNumbers.h"

namespace {

// Centimetres per unit, indexed as GetHeightUnit returns: 1 m is 100 cm, 1 ft is 30.48 cm and 1 in
// is 2.54 cm, so 5.5 ft is 167.64 cm.
constexpr std::array<double, 4> kCmPerHeightUnit{1.0, 100.0, 30.48, 2.54};
// The pound as the programs have always counted it.
constexpr std::array<double, 2> kKgPerWeightUnit{1.0, 0.454};

int ReadUnit(const wchar_t* key, int highest)
{
    std::wstring text;
    CUnicodeIniFile& ini = GetSpO2Ini();
    if (!ini.GetValue(IniName::General, key, text)) {
        return 0;
    }
    int value = 0;
    // Only one or two ASCII digits count as a number, so std::stoi never sees a sign, a blank or a
    // value too large for an int.
    bool number = !text.empty() && text.size() <= 2 &&
                  std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (number) {
        value = std::stoi(text);
    }
    if (!number || value < 1 || value > highest) {
        // The write is skipped when the text already is "0", so a stored zero does not cause a
        // write on each read.
        if (text != L"0") {
            ini.SetValue(IniName::General, key, L"0", false);
        }
        return 0;
    }
    return value;
}

double HeightFactor(int index)
{
    return index >= 0 && index < static_cast<int>(kCmPerHeightUnit.size()) ? kCmPerHeightUnit[index] : 1.0;
}

double WeightFactor(int index)
{
    return index >= 0 && index < static_cast<int>(kKgPerWeightUnit.size()) ? kKgPerWeightUnit[index] : 1.0;
}

} // namespace

int GetHeightUnit()
{
    return ReadUnit(IniName::HeightUnit, 3);
}

int GetWeightUnit()
{
    return ReadUnit(IniName::WeightUnit, 1);
}

std::wstring GetHeightUnitText(int index)
{
    const int keys[] = {COMBOBOX_Cm, COMBOBOX_M, COMBOBOX_Ft, COMBOBOX_In};
    return GetLngText(keys[index >= 0 && index < 4 ? index : 0]);
}

std::wstring GetWeightUnitText(int index)
{
    return GetLngText(index == 1 ? COMBOBOX_Lb : COMBOBOX_Kg);
}

double HeightFromCm(double cm, int index)
{
    return cm / HeightFactor(index);
}

double HeightToCm(double value, int index)
{
    return value * HeightFactor(index);
}

double WeightFromKg(double kg, int index)
{
    return kg / WeightFactor(index);
}

double WeightToKg(double value, int index)
{
    return value * WeightFactor(index);
}

int ThousandthsOf(double value)
{
    const double thousandths = std::round(value * 1000.0);
    // The block holds a 32-bit count; anything beyond it is no height or weight anyway.
    if (!(thousandths >= static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::numeric_limits<int>::min();
    }
    if (thousandths > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(thousandths);
}

double FromThousandths(int thousandths)
{
    return thousandths / 1000.0;
}

bool IsDecimalText(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; });
}

double TextToDouble(const std::wstring& text)
{
    return CNumbers::ParseDouble(text.c_str());
}
