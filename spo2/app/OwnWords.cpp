/*
 * Supplies SpO2's language-table texts to lower layers. One function installs an error-words
 * callback that maps certain errno values and the way's own error codes to language keys. The
 * other fills a RuntimeFolderWords from keys, keeping the existing text wherever the table has
 * none.
 */
#include "spo2/app/OwnWords.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <cerrno>
#include <string>

namespace {

// The text in force for the key, or what stands there already while the table holds none.
void Take(QString& words, int key)
{
    // An empty text leaves the field as it was, so the words that RuntimeFolderWords already holds
    // survive a table that lacks the key.
    const std::wstring text = GetLngText(key);
    if (!text.empty()) {
        words = QString::fromStdWString(text);
    }
}

} // namespace

void UseSpO2WordsForFileRefusals()
{
    // The callback calls GetLngText on each use, so an error is worded in the language in force at
    // that moment, not the one in force when it was installed.
    SetOwnErrorWords([](int error) {
        // The codes are tested in order, and any code not named here is passed on to
        // LngErrorWords.
        return error == ELOOP                ? GetLngText(STR_LinkInPlace)
               : error == kOthersFolderError ? GetLngText(STR_OthersFolderInPlace)
               : error == kOthersLinkError   ? GetLngText(STR_OthersLinkInPlace)
               : error == kSharedFolderLinkError ? GetLngText(STR_SharedFolderLinkInPlace)
               : error == kSharedStoreFolderError ? GetLngText(STR_SharedStoreFolder)
               : error == kOthersMayReadError ? GetLngText(STR_OthersMayRead)
               : error == ESTALE             ? GetLngText(STR_OtherFileInPlace)
                                             : LngErrorWords(error);
    });
}

RuntimeFolderWords SpO2RuntimeFolderWords()
{
    // The struct starts from its own defaults, which Take replaces only where the table has a
    // text.
    RuntimeFolderWords words;
    Take(words.refused, STR_RuntimeFolderRefused);
    Take(words.advice, STR_RuntimeFolderAdvice);
    Take(words.notAbsolute, STR_RuntimeNotAbsolute);
    Take(words.cannotMake, STR_RuntimeCannotMake);
    Take(words.cannotExamine, STR_RuntimeCannotExamine);
    Take(words.notAFolder, STR_RuntimeNotAFolder);
    Take(words.otherUsers, STR_RuntimeOthersFolder);
    Take(words.openToOthers, STR_RuntimeOpenToOthers);
    Take(words.noneFound, STR_RuntimeNoneFound);
    return words;
}
