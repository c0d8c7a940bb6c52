/*
 * Reads case rows for the review list and writes the page's edits back to CaseManage, binding
 * every ID and value. The list is read in two steps: ReadCaseIds gives the IDs a list query
 * selects, then ReadCaseListCells fetches the cells of a run of those IDs with one IN query.
 * ReadCaseListColumn reads a single column for the same list query. CellText formats the sex and
 * length columns for every read. Writes build their statements from the fields given and report
 * whether a row was changed.
 */
#include "ecg/review/CaseList.h"

#include "common/store/AdoDatabase.h"
#include "common/store/AdoProvider.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CNumbers.h"
#include "ecg/review/CaseFilter.h"
#include "ecg/review/StoreRows.h"

#include <climits>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

CADOParameter TextOrNull(const std::wstring& text)
{
    // An empty text binds the default parameter, which the store writes as NULL.
    return text.empty() ? CADOParameter() : CADOParameter(text);
}

// The list's cell of a column from the current row's value at index: the field's text, the sex
// and length columns as shown.
std::wstring CellText(const StoreRows& rows, int index, int column, const std::wstring& sex0, const std::wstring& sex1)
{
    // index is the value's place in the row and column picks the formatting; they differ when a
    // column is read after ID.
    std::wstring text = rows.Text(index);
    if (column == 3) {
        return CaseSexText(text, sex0, sex1);
    }
    if (column == 5) {
        return CaseLengthText(text);
    }
    return text;
}

} // namespace

void ReadCaseIds(CADODatabase& database, const CaseQuery& listQuery, std::vector<int>& ids)
{
    StoreRows rows(database, SelectFromCaseQuery(listQuery, L"ID"));
    rows.ForEach([&](const StoreRows& row) { ids.push_back(row.Id()); });
}

void ReadCaseListCells(CADODatabase& database, const std::vector<int>& ids, const std::wstring& sex0,
                       const std::wstring& sex1, std::vector<CaseListCells>& rows, int& lastRead)
{
    // Rows are sized to the IDs first, so an ID the store no longer holds leaves its row of empty
    // cells.
    rows.assign(ids.size(), CaseListCells());
    lastRead = 0;
    if (ids.empty()) {
        return;
    }
    CaseQuery query{L"Select ", {}};
    for (size_t i = 0; i < kCaseListFields.size(); ++i) {
        query.text += (i ? L", " : L"") + std::wstring(kCaseListFields[i]);
    }
    query.text += L" from CaseManage where ID in (";
    std::unordered_map<int, std::vector<size_t>> places;
    for (size_t i = 0; i < ids.size(); ++i) {
        query.text += i ? L", ?" : L"?";
        query.values.emplace_back(ids[i]);
        // places maps each ID to every position it takes in ids, so a repeated ID fills each of
        // its rows.
        places[ids[i]].push_back(i);
    }
    query.text += L") order by ID";
    StoreRows read(database, query);
    read.ForEach([&](const StoreRows& row) {
        const int id = row.Id();
        const auto found = places.find(id);
        if (found == places.end()) {
            return;
        }
        CaseListCells cells;
        for (int column = 0; column < kCaseListColumns; ++column) {
            // The select lists the fields in column order, so each column's value sits at the same
            // index.
            cells[static_cast<size_t>(column)] = CellText(row, column, column, sex0, sex1);
        }
        for (const size_t place : found->second) {
            rows[place] = cells;
        }
        // Set after the row is stored, so when the store fails lastRead names the last finished
        // case.
        lastRead = id;
    });
}

std::vector<CaseListCells> ReadCaseListCells(CADODatabase& database, const std::vector<int>& ids,
                                             const std::wstring& sex0, const std::wstring& sex1)
{
    std::vector<CaseListCells> rows;
    int lastRead = 0;
    ReadCaseListCells(database, ids, sex0, sex1, rows, lastRead);
    return rows;
}

void ReadCaseListColumn(CADODatabase& database, const CaseQuery& listQuery, int column, const std::wstring& sex0,
                        const std::wstring& sex1, const std::function<void(int id, std::wstring&& cell)>& take)
{
    if (column < 0 || column >= kCaseListColumns) {
        return;
    }
    const std::wstring field = kCaseListFields[static_cast<size_t>(column)];
    // Column 0 is ID itself and is read alone at index 0; any other column is read after ID, at
    // index 1.
    StoreRows rows(database, SelectFromCaseQuery(listQuery, column == 0 ? field : L"ID, " + field));
    const int index = column == 0 ? 0 : 1;
    rows.ForEach([&](const StoreRows& row) { take(row.Id(), CellText(row, index, column, sex0, sex1)); });
}

std::wstring CaseLengthText(const std::wstring& caseLength)
{
    // Integer division drops part seconds: 7500 samples give "30s", and 7499 give "29s".
    return std::to_wstring(CNumbers::LeadingInt(caseLength) / 250) + L"s";
}

std::wstring CaseSexText(const std::wstring& caseSex, const std::wstring& sex0, const std::wstring& sex1)
{
    if (caseSex == L"0") {
        return sex0;
    }
    if (caseSex == L"1") {
        return sex1;
    }
    return {};
}

int SexIndexOf(const std::wstring& caseSex)
{
    return caseSex == L"0" ? 0 : caseSex == L"1" ? 1 : 2;
}

std::wstring UndoubleAmpersands(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // The second ampersand of a pair is skipped: "A && B" becomes "A & B", and "&&&" becomes
        // "&&".
        if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') {
            ++i;
        }
    }
    return result;
}

void DeleteCaseRow(CADODatabase& database, int id)
{
    CADOCommand command(&database, L"delete from CaseManage where ID = ?");
    command.AddParameter(CADOParameter(id));
    command.Execute();
}

void DeleteAllCaseRows(CADODatabase& database)
{
    CADOCommand command(&database, L"delete from CaseManage");
    command.Execute();
}

std::vector<StoredCase> ReadStoredCases(CADODatabase& database)
{
    CADOCommand command(&database, L"select ID, CaseSmpTime from CaseManage order by ID");
    CADORecordset rs(&database);
    std::vector<StoredCase> cases;
    // When Open fails, the result is empty.
    if (rs.Open(command)) {
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            StoredCase& stored = cases.emplace_back();
            rs.GetFieldValue(L"ID", stored.id);
            rs.GetFieldValue(L"CaseSmpTime", stored.checkTime);
        }
    }
    rs.Close();
    return cases;
}

bool WritePatientChanges(CADODatabase& database, int id, const PatientChanges& changes)
{
    if (!changes.Any()) {
        // When nothing changed, nothing is written and success is reported, without checking that
        // the row exists.
        return true;
    }
    std::wstring sets;
    CADOCommand command(&database);
    const auto add = [&](const wchar_t* column, CADOParameter value) {
        // Each changed column adds "col = ?" and its parameter together, keeping the text and the
        // parameters in the same order.
        sets += (sets.empty() ? L"" : L", ") + std::wstring(column) + L" = ?";
        command.AddParameter(std::move(value));
    };
    if (changes.name) {
        add(L"caseName", TextOrNull(*changes.name));
    }
    if (changes.sexIndex) {
        // Indexes other than 0 and 1 store NULL.
        add(L"caseSex", *changes.sexIndex == 0 || *changes.sexIndex == 1
                            ? CADOParameter(std::to_wstring(*changes.sexIndex))
                            : CADOParameter());
    }
    if (changes.age) {
        // The age column holds numbers: the edit's digits go in as one.
        add(L"caseAge", changes.age->empty() ? CADOParameter()
                                             : CADOParameter(static_cast<int>(CNumbers::LeadingInt(*changes.age))));
    }
    if (changes.diagnosis) {
        add(L"CaseRemark", TextOrNull(*changes.diagnosis));
    }
    command.SetText(L"update CaseManage set " + sets + L" where ID = ?");
    // The ID parameter is added last to match the final placeholder.
    command.AddParameter(CADOParameter(id));
    long affected = 0;
    command.Execute(&affected);
    // affected is 0 when no row has the ID.
    return affected > 0;
}

bool WriteCaseTexts(CADODatabase& database, int id, const std::wstring& diagnosis, const std::wstring& doctor)
{
    CADOCommand command(&database, L"update CaseManage set CaseRemark = ?, Doctor = ? where ID = ?");
    // Bound in the order of the placeholders: remark, doctor, ID.
    command.AddParameter(TextOrNull(diagnosis));
    command.AddParameter(TextOrNull(doctor));
    command.AddParameter(CADOParameter(id));
    long affected = 0;
    command.Execute(&affected);
    return affected > 0;
}

std::wstring ReadCaseSex(CADODatabase& database, int id)
{
    CADOCommand command(&database);
    BindCaseQuery(command, CaseByIdQuery(id));
    CADORecordset rs(&database);
    std::wstring sex;
    // An empty result or a failed open leaves the sex empty.
    if (rs.Open(command) && !rs.IsEOF()) {
        rs.GetFieldValue(L"CaseSex", sex);
    }
    rs.Close();
    return sex;
}
