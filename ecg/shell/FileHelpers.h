// The small helpers Talvix's pages share: folder and file tests, making folders, file listing,
// the words for a refused folder, number texts and the wide-to-ANSI copy. Paths are the
// programs' wide texts, turned into paths on this machine by the one path helper.
#pragma once

#include "common/store/JournalFiles.h"

#include <optional>
#include <string>
#include <vector>

// Appends the names, less their last four characters, of the plain files in folder matching
// pattern ("*.ini"), skipping folders, hidden files and "." and "..", in directory order.
void ListFiles(const std::wstring& folder, std::vector<std::wstring>& names, const std::wstring& pattern);

// True for an existing folder whose last name matches exactly (case counts); an empty path
// is false; one trailing separator is ignored.
bool FolderExists(const std::wstring& path);
// Makes the folder and any missing parents (owner only); true when it exists afterwards.
bool CreateFolderPath(const std::wstring& path);
// Why a file or folder could not be used, in the user's language where Talvix has the words
// (a link, or another user's folder, in its place), else in the system's.
std::wstring RefusalReason(int error);
// The same of a folder: a link or another user's folder in a folder's place is told in words
// that speak of a folder (some languages word "its place" by the thing's gender).
std::wstring FolderRefusalReason(int error);
// The text that tells of a folder that was not used, with its path and why.
std::wstring FolderRefusedText(const std::wstring& folder, int error);
// The text that tells of a folder in which a delete removed nothing, with its path and why.
std::wstring FolderKeptText(const std::wstring& folder, int error);
// The same of the case folders in a day's folder, with the day folder's path and why.
std::wstring CaseFoldersKeptText(const std::wstring& dayFolder, int error);
// The same of a file.
std::wstring FileRefusedText(const std::wstring& file, int error);
// What a failed step on the case store tells the user: the file at fault (the store, or a
// journal beside it) by its path and why, in the user's language, and whether it was not used,
// could be read only (the store) or could not be made in its folder (a journal); else `said`,
// the store's own words.
std::wstring StoreFailureText(const std::optional<RefusedFile>& atFault, const std::wstring& said);

// Refusals of many cases told once per cause: the words of the first case that met it, and
// how many cases met it. A cause is a place and what went wrong there: a hundred cases refused
// by one folder for one reason make one line, not a hundred, and so do a hundred case folders
// of one day's folder refused each for one reason; each folder that refused cases has a line
// of its own.
class CauseTally {
public:
    // A case refused at `where` (the folder the words name, or the one that holds the folders
    // they name) for `why` (a key the caller makes of what went wrong, e.g. its error number),
    // told in `words` when it is the first of its cause. `together`, when given, are the words
    // of the cause once more cases met it (of the place `where`, not of the first case's).
    void Add(const std::wstring& where, const std::wstring& why, const std::wstring& words,
             const std::wstring& together = {});
    // The cases added.
    int Cases() const { return m_cases; }
    // One entry per cause in the order first met, apart by line breaks; "(N cases)" in the
    // user's language follows an entry that more than one case met.
    std::wstring Text() const;

private:
    struct Entry {
        std::wstring where;
        std::wstring why;
        std::wstring words;
        std::wstring together;
        int cases = 0;
    };
    std::vector<Entry> m_entries;
    int m_cases = 0;
};

bool FileExists(const std::wstring& path);
// The size in bytes; 0 when it cannot be read.
int GetFileLength(const std::wstring& path);

// "%d".
std::wstring FormatInt(int value);
// The value with that many decimals ("%.2f"); no decimal point for 0.
std::wstring FormatDouble(double value, int decimals);

// The text in the ANSI code page, zero-terminated, in a buffer the caller frees with
// FreeAnsiCopy; null for a null text.
char* AllocAnsiCopy(const wchar_t* text);
// Frees the buffer and sets the pointer to null.
void FreeAnsiCopy(char** buffer);
