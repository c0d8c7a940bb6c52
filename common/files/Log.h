// The daily diagnostic log: "log\%Y-%m-%d.txt" under the program folder, UTF-16LE.
#pragma once

#include <functional>
#include <span>
#include <string>

// Appends one entry (a "%Y-%m-%d %H:%M:%S" stamp line, then the text, each ending in
// CR LF) to the day's file. Safe from any thread; an entry that cannot be written is lost
// silently. The log folder is not created here.
void WriteLog(std::wstring text);

// The system's words for an error number (strerror), for the reason of a failed step; the
// seam's refusals (FolderHandle.h: ELOOP, kOthersFolderError, kOthersLinkError,
// kSharedFolderLinkError, kSharedStoreFolderError, kOthersMayReadError, ESTALE, kOthersFileError,
// kSecondNameError) in words of their own.
std::wstring SystemErrorText(int error);

// The program's own words, in its language, for an error SystemErrorText words: the seam's
// refusals (ELOOP: a link in a file's place; kOthersFolderError; kOthersLinkError: another
// user's link in a folder's place; kSharedFolderLinkError: a link in a folder's place that
// stands in a folder others may write; kSharedStoreFolderError: a store's folder others may
// write or rename; kOthersMayReadError: a store file of the user's others may open; ESTALE:
// another file in the place of the one first read)
// and the system errors of WordedErrors. Asked with the error; an empty answer keeps the
// English words. Each program sets its language table's at its start.
void SetOwnErrorWords(std::function<std::wstring(int error)> words);

// The errors a refusal meets most, which every program's language table words: each error
// with the last part of its text's key ("NotAFolder" for ENOTDIR: SpO2's and Merlix's
// STR_ErrNotAFolder, Talvix's ErrNotAFolder). The system's errors, whose English texts are the
// system's own, and the refusals of a file written in place (kOthersFileError,
// kSecondNameError), which any program that writes a file in place may meet.
struct WordedError {
    int error;
    const wchar_t* name;
};
std::span<const WordedError> WordedErrors();

// The name WordedErrors gives the error, or null for one it leaves to the system's words.
const wchar_t* WordedErrorName(int error);
