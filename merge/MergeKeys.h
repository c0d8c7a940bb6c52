// The language keys of Merlix: one id constant per key (STR_Merlix, BTN_Merge, ...),
// registered with ids 1001 to 1040 during static initialisation, and the built-in English
// texts that stand until a language file replaces them.
#pragma once

#include "common/language/LngTable.h"

#include <span>

#define LNG_KEY(name, text) extern const int name;
#include "merge/MergeKeys.inc"
#undef LNG_KEY

// Every key with its built-in text, in registration order (the text table of LoadLanguage).
std::span<const LngDefaultText> MergeLngTexts();
