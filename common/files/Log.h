// The daily diagnostic log: "log\%Y-%m-%d.txt" under the program folder, UTF-16LE.
#pragma once

#include <functional>
#include <string>

// Appends one entry (a "%Y-%m-%d %H:%M:%S" stamp line, then the text, each ending in
// CR LF) to the day's file. Safe from any thread; an entry that cannot be written is lost
// silently. The log folder is not created here.
void WriteLog(std::wstring text);

// The system's words for an error number (strerror), for the reason of a failed step; the
// seam's refusals (FolderHandle.h: ELOOP, kOthersFolderError, kOthersLinkError, ESTALE) in
// words of their own.
std::wstring SystemErrorText(int error);

// The program's own words, in its language, for the refusals SystemErrorText words itself
// (ELOOP: a link in a file's place; kOthersFolderError; kOthersLinkError: another user's link
// in a folder's place; ESTALE: another file in the place of the one first read): asked with
// the error, an empty answer keeps the English words. Each program sets its language
// table's at its start.
void SetOwnErrorWords(std::function<std::wstring(int error)> words);
