/*
 * Builds the case list's SQL from the filter fields: each filled field adds a clause ending in
 * "AND " and pushes its values in the order of its placeholders. CaseSearchQuery closes that chain
 * with "1 = 1". SelectFromCaseQuery narrows a list query to chosen columns, ParseCaseId reads a
 * row's ID text, and BindCaseQuery hands text and values to an ADO command, integers as I4 and the
 * rest as text.
 */
#include "ecg/review/CaseFilter.h"

#include "common/store/AdoDatabase.h"
#include "common/text/CNumbers.h"

#include <climits>
#include <cwchar>
#include <regex>

namespace {

std::wstring DayText(const CaseFilterDate& date)
{
    wchar_t text[32];
    // Zero-padded fields make two days with four-digit years compare as strings in calendar order.
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// A name or remark clause. A lone "%" or "_" is looked for as the character itself; any
// other text keeps its wildcards, as the list always treated them.
void AddTextClause(CaseQuery& query, const wchar_t* column, const std::wstring& text)
{
    if (text.empty()) {
        return;
    }
    if (text == L"%" || text == L"_") {
        // The backslash prefix with ESCAPE makes the lone wildcard match itself; both forms match
        // the text anywhere in the column.
        query.text += std::wstring(column) + L" LIKE '%' || ? || '%' ESCAPE '\\' AND ";
        query.values.emplace_back(L"\\" + text);
        return;
    }
    query.text += std::wstring(column) + L" LIKE '%' || ? || '%'  AND ";
    query.values.emplace_back(text);
}

} // namespace

CaseQuery BuildCaseFilter(const CaseFilterFields& fields)
{
    CaseQuery query;
    if (fields.timeFilter) {
        const std::wstring from = DayText(fields.from);
        const std::wstring to = DayText(fields.to);
        // Days given in reverse are swapped, and the range runs from the start of the earlier day
        // to the last second of the later one.
        const bool inOrder = from <= to;
        query.text += L"[CaseSmpTime] IS NOT NULL AND (CaseSmpTime >= ?  AND CaseSmpTime <= ? ) AND ";
        query.values.emplace_back((inOrder ? from : to) + L" 00:00:00");
        query.values.emplace_back((inOrder ? to : from) + L" 23:59:59");
    }
    AddTextClause(query, L"CaseName", fields.name);
    if (!fields.ageFrom.empty() && !fields.ageTo.empty()) {
        const int from = CNumbers::LeadingInt(fields.ageFrom);
        const int to = CNumbers::LeadingInt(fields.ageTo);
        query.text += L"( CaseAge >= ? AND CaseAge <= ?)  AND ";
        // The smaller age goes first; equal ages bind the same value twice.
        query.values.emplace_back(from < to ? from : to);
        query.values.emplace_back(from < to ? to : from);
    } else if (!fields.ageFrom.empty()) {
        query.text += L"CaseAge >= ? AND ";
        query.values.emplace_back(CNumbers::LeadingInt(fields.ageFrom));
    } else if (!fields.ageTo.empty()) {
        query.text += L"CaseAge <= ? AND ";
        query.values.emplace_back(CNumbers::LeadingInt(fields.ageTo));
    }
    if (fields.typeIndex >= 0 && fields.typeIndex <= 2) {
        query.text += L"CaseType = ?  AND ";
        query.values.emplace_back(fields.typeIndex);
    }
    if (fields.sexIndex == 0 || fields.sexIndex == 1) {
        query.text += L"CaseSex = ?  AND ";
        query.values.emplace_back(std::to_wstring(fields.sexIndex));
    } else if (fields.sexIndex == 2) {
        // Sex index 2 binds no value, so no placeholder is added.
        query.text += L"(CaseSex is NULL) AND ";
    }
    AddTextClause(query, L"CaseRemark", fields.remark);
    return query;
}

CaseQuery CaseSearchQuery(const CaseFilterFields& fields)
{
    CaseQuery query = BuildCaseFilter(fields);
    // " 1 = 1" completes the last "AND " and stands alone when no field is set.
    query.text = L"Select * from CaseManage where " + query.text + L" 1 = 1 order by ID ";
    return query;
}

CaseQuery AllCasesQuery()
{
    return {L"Select * from CaseManage order by ID", {}};
}

CaseQuery CaseByIdQuery(int id)
{
    return {L"Select * From [CaseManage] Where ID = ?", {id}};
}

CaseQuery SelectFromCaseQuery(const CaseQuery& listQuery, const std::wstring& columns)
{
    static const std::wregex selectAll(LR"(^\s*select\s+\*\s+from\s)", std::regex::icase);
    CaseQuery query = listQuery;
    std::wsmatch match;
    if (std::regex_search(listQuery.text, match, selectAll)) {
        // The prefix is replaced and the rest of the statement, its values included, is kept: with
        // "ID", "Select * from CaseManage where ..." becomes "Select ID from CaseManage where
        // ...".
        query.text = L"Select " + columns + L" from " + match.suffix().str();
    } else {
        query.text = L"Select " + columns + L" from (" + listQuery.text + L")";
    }
    return query;
}

bool ParseCaseId(const std::wstring& text, int& id)
{
    size_t first = text.find_first_not_of(L" \t");
    size_t last = text.find_last_not_of(L" \t");
    if (first == std::wstring::npos) {
        return false;
    }
    long long value = 0;
    // Only spaces and tabs are trimmed; any other non-digit fails, so "+5" is rejected and " 0042
    // " gives 42.
    for (size_t i = first; i <= last; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return false;
        }
        value = value * 10 + (text[i] - L'0');
        // Stopping at INT_MAX keeps the long long from overflowing on long digit runs.
        if (value > INT_MAX) {
            return false;
        }
    }
    if (value <= 0) {
        return false;
    }
    id = static_cast<int>(value);
    return true;
}

std::vector<AdoVariant> CaseQueryValues(const CaseQuery& query)
{
    std::vector<AdoVariant> values;
    values.reserve(query.values.size());
    for (const CaseQueryValue& value : query.values) {
        if (const int* number = std::get_if<int>(&value)) {
            values.push_back(AdoVariant::I4(*number));
        } else {
            values.push_back(AdoVariant::Text(std::get<std::wstring>(value)));
        }
    }
    return values;
}

void BindCaseQuery(CADOCommand& command, const CaseQuery& query)
{
    command.SetText(query.text);
    command.ClearParameters();
    // Parameters are positional, so they are added in the order of the query's values.
    for (AdoVariant& value : CaseQueryValues(query)) {
        command.AddParameter(CADOParameter(std::move(value)));
    }
}
