/*
 * Lets the layers below use the language table's texts. One function installs a callback that maps
 * error numbers to language keys and looks each text up on every call. The other builds a
 * RuntimeFolderWords whose fields change only where the loaded table has a non-empty text. Both
 * read through GetLanguageText, so the texts come from whatever language is loaded when the lookup
 * runs.
 */
#include "ecg/shell/OwnWords.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "ecg/shell/LanguageTable.h"

#include <cerrno>
#include <string>

namespace {

// The key's text, or what stands there already while the table holds none.
void Take(QString& words, const wchar_t* key)
{
    const std::wstring text = GetLanguageText(key);
    // An empty text means the key is missing or no file is loaded, so the field keeps the value
    // the struct already holds.
    if (!text.empty()) {
        words = QString::fromStdWString(text);
    }
}

} // namespace

void UseTalvixWordsForFileRefusals()
{
    // The first matching test picks the key. Codes with a worded name form the key "Err" plus that
    // name. Any other code gives an empty text.
    SetOwnErrorWords([](int error) {
        return error == ELOOP                ? GetLanguageText(L"LinkInPlace")
               : error == kOthersFolderError ? GetLanguageText(L"OthersFolderInPlace")
               : error == kOthersLinkError   ? GetLanguageText(L"OthersLinkInPlace")
               : error == kSharedFolderLinkError ? GetLanguageText(L"SharedFolderLinkInPlace")
               : error == kSharedStoreFolderError ? GetLanguageText(L"SharedStoreFolder")
               : error == kOthersMayReadError ? GetLanguageText(L"OthersMayRead")
               : error == ESTALE             ? GetLanguageText(L"OtherFileInPlace")
               : WordedErrorName(error)      ? GetLanguageText(std::wstring(L"Err") + WordedErrorName(error))
                                             : std::wstring();
    });
}

RuntimeFolderWords TalvixRuntimeFolderWords()
{
    RuntimeFolderWords words;
    Take(words.refused, L"RuntimeFolderRefused");
    Take(words.advice, L"RuntimeFolderAdvice");
    Take(words.notAbsolute, L"RuntimeNotAbsolute");
    Take(words.cannotMake, L"RuntimeCannotMake");
    Take(words.cannotExamine, L"RuntimeCannotExamine");
    Take(words.notAFolder, L"RuntimeNotAFolder");
    Take(words.otherUsers, L"RuntimeOthersFolder");
    Take(words.openToOthers, L"RuntimeOpenToOthers");
    Take(words.noneFound, L"RuntimeNoneFound");
    return words;
}
