// The case filter of the review page, shared by the search and the CSV export: the filter
// fields turned into SQLite clauses with "?" placeholders and the values bound to them, in
// the order the clauses appear. Nothing the user typed ever becomes statement text.
#pragma once

#include "common/store/AdoVariant.h"

#include <string>
#include <variant>
#include <vector>

class CADOCommand;

// A calendar day as the date pickers hold it.
struct CaseFilterDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The page's filter fields as they are when the search or the export reads them.
struct CaseFilterFields {
    bool timeFilter = false;
    CaseFilterDate from;
    CaseFilterDate to;
    std::wstring name;
    std::wstring ageFrom; // the age edits' texts
    std::wstring ageTo;
    int typeIndex = -1;   // 0, 1, 2: CaseType; anything else: no type clause
    int sexIndex = -1;    // 0, 1: CaseSex "0", "1"; 2: a NULL sex; anything else: no sex clause
    std::wstring remark;
};

// A bound value: ages, types and IDs as integers, everything else as text.
using CaseQueryValue = std::variant<int, std::wstring>;

// Statement text with "?" placeholders and the values for them, in order.
struct CaseQuery {
    std::wstring text;
    std::vector<CaseQueryValue> values;

    bool operator==(const CaseQuery&) const = default;
};

// The filter clauses, each ending in "AND "; the text that follows completes the last one.
CaseQuery BuildCaseFilter(const CaseFilterFields& fields);
// "Select * from CaseManage where " + filter + " 1 = 1 order by ID ".
CaseQuery CaseSearchQuery(const CaseFilterFields& fields);
// Every case, in ID order (set-up and Clear).
CaseQuery AllCasesQuery();
// One case by its ID: "Select * From [CaseManage] Where ID = ?".
CaseQuery CaseByIdQuery(int id);
// The same rows as a list query ("Select * from CaseManage ..."), in its order, with only the
// given columns: "ID" for the list's rows, "ID, CaseRemark" for one column of them. A query of
// another form is read as a whole and the columns taken from its rows.
CaseQuery SelectFromCaseQuery(const CaseQuery& listQuery, const std::wstring& columns);

// The ID of a list row's ID text (blanks around it allowed): a positive whole number that
// fits an int; false otherwise.
bool ParseCaseId(const std::wstring& text, int& id);

// The query's values as the store binds them: integers as I4, texts as Text.
std::vector<AdoVariant> CaseQueryValues(const CaseQuery& query);
// Sets the command's text and parameters from the query.
void BindCaseQuery(CADOCommand& command, const CaseQuery& query);
