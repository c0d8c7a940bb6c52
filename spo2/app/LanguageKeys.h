// The language keys of SpO2: one id constant per key (STR_Error, BTN_Ok, ...), registered
// with ids 1001 to 1495 during static initialisation, and the built-in English texts.
#pragma once

#include "common/language/LngTable.h"

#include <span>

#define LNG_KEY(name, text) extern const int name;
#include "spo2/app/LanguageKeys.inc"
#undef LNG_KEY

// Every key with its built-in text, in registration order (the text table of LoadLanguage).
std::span<const LngDefaultText> DefaultLngTexts();
