// Our own private-profile engine: the INI files SpO2 shares with other programs, read and
// written with the rules of the Windows private-profile functions.
//
// Sections ("[name]") and keys ("key=value") are matched ignoring case; names (in the file
// and as given) and values are trimmed of blanks, and one pair of enclosing quotes is taken off a value when it is
// read. Lines starting with ";" are comments. A file is UTF-16LE when it starts with
// FF FE, UTF-8 when it starts with EF BB BF, and otherwise text in the ANSI code page;
// writes keep its encoding, create new files as ANSI text, and leave every line they do
// not change as it was. File names are Windows-style paths, resolved against the program
// folder ignoring case.
#pragma once

#include <cstdint>

namespace PrivateProfile {

// The value of the key, or the default (trailing blanks removed; null is empty) when the
// file, section or key is missing. A null key lists the section's keys and a null section
// lists the section names, each ending in a zero, the list in one more. The result is cut
// to fit the buffer; returns the characters copied without the final zero (size - 1 when
// a value was cut, size - 2 when a list was).
uint32_t GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                 wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// The leading decimal number of the value (an optional sign first; no digits: 0), or the
// default when the key is missing.
uint32_t GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* fileName);

// The section's entry lines ("key=value"), each ending in a zero, the list in one more.
// Returns the characters copied without the final zero (size - 2 when cut).
uint32_t GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// The names of all sections in file order, as a list like GetPrivateProfileSection's.
uint32_t GetPrivateProfileSectionNames(wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// Sets the key (adding it, its section and the file when missing). A null key deletes the
// section, a null value deletes the key. False when the section or file name is null or
// the file cannot be read or written; a file that exists but cannot be read is never
// written over.
bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* fileName);

// Replaces the section's lines with the given list (lines each ending in a zero, the list
// in one more); a null list deletes the section.
bool WritePrivateProfileSection(const wchar_t* section, const wchar_t* lines, const wchar_t* fileName);

} // namespace PrivateProfile
