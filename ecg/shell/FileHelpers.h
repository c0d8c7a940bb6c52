// The small helpers Talvix's pages share: folder and file tests, making and removing folders,
// file listing, number texts and the wide-to-ANSI copy. Paths are the programs' wide texts,
// turned into paths on this machine by the one path helper.
#pragma once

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
// Removes a folder with everything in it, hidden and read-only files too, but only a folder
// strictly inside dataDir once ".." and links are resolved; a link inside is removed, never
// followed. False when refused, missing, or when anything could not be removed (nothing more
// is removed after that).
bool DeleteFolderTree(const std::wstring& path, const std::wstring& dataDir);
// Gives a folder strictly inside dataDir (as DeleteFolderTree checks it) another name in the
// same parent, in one step: it is there whole under one name or the other. False when refused,
// when the new name is taken or holds a separator, or when the rename fails.
bool RenameFolderInPlace(const std::wstring& path, const std::wstring& newName, const std::wstring& dataDir);
// True when the folder holds nothing but "." and "..", or cannot be read.
bool IsFolderEmpty(const std::wstring& path);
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
