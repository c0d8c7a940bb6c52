// Talvix's language files as the start-up and the settings dialog meet them, for all eight
// shipped files:
// - LoadEveryLanguage: each language loaded into the text table (read, decode, split,
//   unescape, trim, map), the folder having been scanned once;
// - ReadAndDecode, the reference: the same files read whole and decoded from UTF-16.
// Target: the load within 3 times the reference.
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/text/CodePage.h"
#include "ecg/shell/LanguageTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

const char* const kLanguages[] = {"English", "Chinese", "Dutch", "French", "German", "Italian", "Spanish", "Russian"};

void LoadEveryLanguage(benchmark::State& state)
{
    SetLanguageFolder(Paths::ToWide(TALVIX_LANGUAGES));
    ScanLanguages(); // once, at start-up
    size_t texts = 0;
    for (auto _ : state) {
        for (const char* language : kLanguages) {
            const std::wstring name(language, language + std::char_traits<char>::length(language));
            texts += static_cast<size_t>(GetLanguageTable().Load(name));
        }
    }
    benchmark::DoNotOptimize(texts);
}

void ReadAndDecode(benchmark::State& state)
{
    size_t characters = 0;
    for (auto _ : state) {
        for (const char* language : kLanguages) {
            const WholeFile file = ReadWholeFile(std::filesystem::path(TALVIX_LANGUAGES) / (std::string(language) + ".ini"));
            characters += CodePage::Utf16LeToWideKeepingUnits(file.bytes).size();
        }
    }
    benchmark::DoNotOptimize(characters);
}

} // namespace

BENCHMARK(LoadEveryLanguage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadAndDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
