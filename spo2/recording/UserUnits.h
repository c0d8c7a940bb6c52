// The units in which heights and weights are shown and typed (SpO2.ini [General] "Height
// Unit" and "Weight Unit"), their short texts and the conversions from and to the stored
// centimetres and kilograms; and the two text checks of the number fields.
#pragma once

#include <string>

// 0 centimetres, 1 metres, 2 feet, 3 inches; any other stored value is written back as "0".
int GetHeightUnit();
// 0 kilograms, 1 pounds; any other stored value is written back as "0".
int GetWeightUnit();
std::wstring GetHeightUnitText(int index);
std::wstring GetWeightUnitText(int index);

// No rounding, no clamping; an index outside the units counts as the first unit.
double HeightFromCm(double cm, int index);
double HeightToCm(double value, int index);
double WeightFromKg(double kg, int index);
double WeightToKg(double value, int index);

// A height in centimetres or a weight in kilograms as the thousandths a recording stores,
// rounded to the nearest (a typed 128.2 is 128200, not the 128199 its binary value cuts to).
int ThousandthsOf(double value);
// The stored thousandths as centimetres or kilograms.
double FromThousandths(int thousandths);

// True when every character is a digit 0-9 or "." (an empty text passes).
bool IsDecimalText(const std::wstring& text);
// The number the text begins with; 0 when it begins with none.
double TextToDouble(const std::wstring& text);
