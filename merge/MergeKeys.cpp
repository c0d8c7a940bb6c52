#include "merge/MergeKeys.h"

namespace {

// Constant data, in place before any initialiser below runs.
constexpr LngDefaultText kMergeLngTexts[] = {
#define LNG_KEY(name, text) {L"" #name, text},
#include "merge/MergeKeys.inc"
#undef LNG_KEY
};

} // namespace

// Initialised in the order of the list, so the n-th key gets id 1000 + n.
#define LNG_KEY(name, text) const int name = RegisterLngKey(L"" #name);
#include "merge/MergeKeys.inc"
#undef LNG_KEY

namespace {

// After the last key: from here on LoadLanguage restores these texts before every file.
const bool kBuiltInTextsSet = (GetLngTable().SetBuiltInTexts(kMergeLngTexts), true);

} // namespace

std::span<const LngDefaultText> MergeLngTexts()
{
    return kMergeLngTexts;
}
