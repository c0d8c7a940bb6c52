/*
 * Lists the .spo2 files of one folder and filters such a list by blank-separated query terms.
 * ListUserFiles reads the folder once and sorts the names. MatchUserFiles uses SplitQueryTerms to
 * cut the query into terms, lowers them and each name with TextCase::Lower, and keeps only the
 * names that hold every term.
 */
#include "spo2/recording/UserFileQuery.h"

#include "common/files/Paths.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <system_error>

std::vector<std::wstring> ListUserFiles(const std::filesystem::path& folder, const std::wstring& excluded)
{
    std::vector<std::wstring> names;
    std::error_code error;
    // Any error in opening the folder or stepping through it ends the loop, and what was gathered
    // so far is returned; an unreadable folder gives an empty list.
    for (std::filesystem::directory_iterator it(Paths::Reached(folder), error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const std::wstring name = Paths::ToWide(it->path().filename());
        const std::wstring extension = Paths::ToWide(it->path().extension());
        // The excluded name is compared with the whole file name, extension included, and with
        // exact letter case.
        if (TextCase::EqualsIgnoringCase(extension, L".spo2") && name != excluded) {
            names.push_back(name);
        }
    }
    // The order the file system hands them out in is arbitrary here; by name it is what the
    // user has always seen.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> SplitQueryTerms(const std::wstring& query)
{
    std::vector<std::wstring> terms;
    size_t start = 0;
    while (start < query.size()) {
        const size_t blank = query.find(L' ', start);
        const size_t end = blank == std::wstring::npos ? query.size() : blank;
        if (end > start) {
            terms.push_back(query.substr(start, end - start));
        }
        // For "ab  cd": "ab" is taken from 0 to 2, the blank at 3 makes end equal start so nothing
        // is kept, and "cd" follows from 4.
        start = end + 1;
    }
    return terms;
}

std::vector<std::wstring> MatchUserFiles(const std::vector<std::wstring>& names, const std::wstring& query)
{
    std::vector<std::wstring> terms = SplitQueryTerms(query);
    if (terms.empty()) {
        return names;
    }
    for (std::wstring& term : terms) {
        // Terms are lowered once here, so each name is lowered only once in the loop below.
        term = TextCase::Lower(term);
    }
    std::vector<std::wstring> matches;
    for (const std::wstring& name : names) {
        const std::wstring folded = TextCase::Lower(name);
        if (std::all_of(terms.begin(), terms.end(),
                        [&folded](const std::wstring& term) { return folded.find(term) != std::wstring::npos; })) {
            matches.push_back(name);
        }
    }
    return matches;
}
