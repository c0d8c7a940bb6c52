// Drevik's texts: one private-profile file per language in the program folder, one section
// in it, chosen by the language index of the command line.
#pragma once

#include <string>

struct ChartLanguage {
    const wchar_t* file;    // Windows-style, relative to the program folder
    const wchar_t* section;
    const char* codePage;   // of an ANSI file (iconv name)
};

// The language of an index: 0 English, 1 Chinese, 2 Dutch, 3 French, 4 German, 5 Italian,
// 6 Spanish, 7 Russian; any other index is Chinese.
const ChartLanguage& ChartLanguageFor(int index);

// Makes the index the run's language (GetChartOptions) and its code page the ANSI code page,
// so that an ANSI language file, the step-file names and the paths read in it.
void SetChartLanguage(int index);

// The key's text in the run's language: what the private-profile read gives with an empty
// default and a buffer of 256 characters, so at most 255 characters, and an empty text for a
// missing file, section or key. The file is UTF-16 with a byte-order mark or ANSI text.
std::wstring LoadChartText(const wchar_t* key);

// A title from a language text used as a format: its first "%s" becomes `value`; everything
// else, other "%" sequences included, stays as it stands.
std::wstring FillTitleFormat(const std::wstring& format, const std::wstring& value);
