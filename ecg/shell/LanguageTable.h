// Talvix's texts: one UTF-16 language file per language in the "language" folder beside the
// program, key=text lines, loaded one at a time into a table. The program has no built-in
// texts: a key the loaded file lacks gives an empty text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A language file's contents: the display name from its first line and its texts.
struct LanguageFileText {
    std::wstring displayName;
    std::map<std::wstring, std::wstring> texts;
};

// Parses the bytes of a language file (16-bit little-endian units; a byte-order mark is part
// of the first line). Line 1 gives the display name (the text after its first ";", trailing
// white space removed); in every further line that is neither empty nor a ";" comment, "\t"
// and "\n" become a tab and a line feed, the line splits at its last "=", and key and text,
// trimmed, are taken when neither is empty; a later key replaces an earlier one.
LanguageFileText ParseLanguageFile(std::string_view bytes);
// The display name alone (the first line).
std::wstring ParseLanguageDisplayName(std::string_view bytes);

class CLanguageTable {
public:
    // Loads the file that the display name maps to (ScanLanguages); the number of texts now in
    // the table, 0 on failure. An unknown name or a file that cannot be read changes nothing.
    int Load(const std::wstring& displayName);
    // The key's text, or an empty text.
    std::wstring GetText(const std::wstring& key) const;
    const std::wstring& LoadedLanguage() const { return m_language; }
    size_t Size() const { return m_texts.size(); }
    void Clear();

private:
    std::map<std::wstring, std::wstring> m_texts;
    std::wstring m_language;
};

// The process-wide table, the language folder and the display-name map (display name ->
// file title), filled at start-up and read-only afterwards.
CLanguageTable& GetLanguageTable();
std::map<std::wstring, std::wstring>& GetLanguageFiles();
void SetLanguageFolder(const std::wstring& folder);
// Apart from the suite language table's ".\Language" getter of the same name, so that Talvix's
// parts link beside SpO2's.
namespace Talvix {
const std::wstring& GetLanguageFolder();
} // namespace Talvix

// Fills the display-name map from the folder's "*.ini" files; the number of entries.
int ScanLanguages();
// Loads g_strLanguage, else the first file title that loads (g_strLanguage becomes it), else
// nothing (g_strLanguage "English", every text empty).
void LoadCurrentLanguage();
std::wstring GetLanguageText(const std::wstring& key);

// A language text with its "%d", "%s" (and the like) fields replaced by the values in order,
// "%%" by "%". The texts come from language files, so the fields never decide how a value
// is read: any field takes the next value as text; fields beyond the values stay as written.
std::wstring FormatText(const std::wstring& format, const std::vector<std::variant<int, std::wstring>>& values);
