// The language text table shared by the programs: keys registered at static initialisation
// with ids from 1001, their built-in texts, and the .LNG files (UTF-16LE or UTF-8 with a
// byte-order mark; lines "key <==> text") that replace those texts.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>

// One row of a program's built-in text table: the key name and its English text.
struct LngDefaultText {
    const wchar_t* key;
    const wchar_t* text;
};

// Header fields of a language file: "Language", "Author", "Version", "Date", "Help".
using LngHeader = std::map<std::wstring, std::wstring>;

class CLngTable {
public:
    CLngTable() = default;
    CLngTable(const CLngTable&) = delete;
    CLngTable& operator=(const CLngTable&) = delete;

    // The key's id; a missing key gets the next id when create is set, else 0 (unchanged).
    // Keys compare exactly, code unit by code unit.
    int RegisterKey(const std::wstring& key, bool create);

    // Sets every listed key's text to its built-in text; returns how many ids hold a text
    // afterwards (0, and nothing done, for an empty table).
    int LoadDefaultTexts(std::span<const LngDefaultText> texts);

    // The program's built-in table, put back in force by every LoadLanguage. Set once by
    // the program's key registration.
    void SetBuiltInTexts(std::span<const LngDefaultText> texts) { m_builtIn = texts; }

    // Built-in texts, then the file: a name holding ":" is a full path, any other name is
    // looked for in ".\Language". Returns the number of the file's key lines that replaced
    // a text (a repeated key counts each time); 0 leaves exactly the built-in texts.
    int LoadLanguage(const std::wstring& name);

    // The name given to the last LoadLanguage that replaced at least one text; empty while
    // only the built-in texts are in force (also after a failed load).
    const std::wstring& LoadedLanguage() const { return m_loaded; }

    // Reads a Windows-style path (the name's case is ignored) and parses it; 0 when it
    // cannot be read. Only a regular file of a few MB at most is read; a refused one is logged.
    int LoadFile(const std::wstring& path);
    // Reads a whole open file; 0 for a file without byte-order mark.
    int ParseFile(FILE* file);

    // The text in force for the id, empty when it holds none. A copy: a later load never
    // pulls it from under the caller.
    std::wstring GetText(int id) const;

    // The header fields of one file; empty when it does not open or has no byte-order mark.
    LngHeader ReadHeader(const std::wstring& path) const;

    int KeyCount() const { return static_cast<int>(m_keys.size()); }

private:
    int m_lastId = 1000;
    std::map<std::wstring, int> m_keys;
    std::map<int, std::wstring> m_texts;
    std::span<const LngDefaultText> m_builtIn;
    std::wstring m_loaded;
};

// The process-wide table, created on first use.
CLngTable& GetLngTable();

// Registers a key on the process table (create set); for the key initialisers only.
int RegisterLngKey(const std::wstring& key);

// The text in force for an id on the process table; empty for id 0 or before any load.
std::wstring GetLngText(int id);

// LoadLanguage on the process table.
int LoadLanguage(const std::wstring& name);

// The process table's words for a system error that WordedErrors (common/files/Log.h) names:
// the text of "STR_Err" + its name, empty where the table has no such key. What SpO2 and
// Merlix give SetOwnErrorWords.
std::wstring LngErrorWords(int error);

// The header of ".\Language\" + file name.
LngHeader ReadLngHeader(const std::wstring& fileName);

// ".\Language" (no trailing backslash).
const std::wstring& GetLanguageFolder();

// Fills each "%d" of a text, in order, with the next number; everything else (other
// conversions, "%d" beyond the numbers given, numbers beyond the "%d"s) is copied or
// dropped, never interpreted. Translated texts are data from a file, so they are never
// handed to printf as a format.
std::wstring FormatLngText(std::wstring_view text, std::initializer_list<long long> numbers);
// The same for texts: fills each "%s", in order, with the next text; nothing else is
// filled, and a filled-in text is never read for conversions.
std::wstring FormatLngText(std::wstring_view text, std::initializer_list<std::wstring_view> texts);

// Removes blanks, TABs, CRs and LFs from both ends, in place.
std::wstring& TrimWhite(std::wstring& text);

// The next UTF-16LE line (a CR, LF or CR LF line end becomes one LF at its end); its
// length, 0 only at the end of the file. A surrogate pair becomes one character.
int ReadLineUtf16(FILE* file, std::wstring& line);

// The next byte line decoded by DecodeUtf8 (line ends as above); the decoder's result.
int ReadLineUtf8(FILE* file, std::wstring& line);

// Decodes up to the first zero byte: one-, two- and three-byte forms; an inner EF BB BF is
// skipped. Returns the number of characters, or -1 (out left as it was) for anything else.
int DecodeUtf8(std::string_view bytes, std::wstring& out);
