// The language step that start-up, the password dialog and the main window share.
#pragma once

#include <string>

// SpO2.ini [General] "Language", or empty.
std::wstring StoredLanguageName();

// The same read straight from the file, without the settings store (which makes a missing
// file), for a start that must write nothing.
std::wstring StoredLanguageNameUntouched();

// Loads the language file named in SpO2.ini [General] "Language"; with none stored, runs
// the language chooser, which stores the choice. Returns the name stored afterwards. The
// ANSI code page follows the language (GBK for Chinese, Windows-1252 otherwise).
std::wstring LoadStoredLanguage();
