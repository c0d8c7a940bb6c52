// What the review page's case list shows of a case row, and the changes the page makes to the
// case store: deleting a case, writing edited patient fields, writing back the diagnosis and
// doctor texts. Every ID and value is bound; an empty text is stored as NULL.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CADODatabase;
struct CaseQuery;

// The fields of the list's 11 columns, in column order (ID, case number, name, sex, age,
// length, check time, heart rate, mark, remark, doctor).
inline constexpr std::array<const wchar_t*, 11> kCaseListFields = {
    L"ID",          L"CaseID", L"CaseName", L"CaseSex",    L"CaseAge", L"CaseLength",
    L"CaseSmpTime", L"CaseHR", L"CaseMark", L"CaseRemark", L"Doctor"};
inline constexpr int kCaseListColumns = 11;

// The list is filled as it is shown: a search gives the IDs of its cases in its order (and so
// their count), and the cells of a run of rows are read when the list shows them. Each read
// walks its rows once, forward only, holding no more than the row it is on. They throw
// CADOException, or the provider's AdoComError from a step, when the store fails.
using CaseListCells = std::array<std::wstring, kCaseListColumns>;

// Appends the IDs of the list query's cases to ids, in the query's order, reading the ID
// alone; on a failure the IDs read before it stay.
void ReadCaseIds(CADODatabase& database, const CaseQuery& listQuery, std::vector<int>& ids);

// The list's cells of these cases into rows, one per ID in the order of the IDs: every field as
// text, the sex and length columns as the list shows them (CaseSexText, CaseLengthText). A case
// no longer stored gives a row of empty cells. The cases are read in ID order; when the store
// fails part-way, what was read stays in rows and lastRead names the last case read (0 for
// none) as the exception leaves.
void ReadCaseListCells(CADODatabase& database, const std::vector<int>& ids, const std::wstring& sex0,
                       const std::wstring& sex1, std::vector<CaseListCells>& rows, int& lastRead);
std::vector<CaseListCells> ReadCaseListCells(CADODatabase& database, const std::vector<int>& ids,
                                             const std::wstring& sex0, const std::wstring& sex1);

// One column's cells (as ReadCaseListCells gives them) of the list query's cases, handed to
// `take` with each case's ID, in the query's order.
void ReadCaseListColumn(CADODatabase& database, const CaseQuery& listQuery, int column, const std::wstring& sex0,
                        const std::wstring& sex1, const std::function<void(int id, std::wstring&& cell)>& take);

// "%ds" of CaseLength's whole-number value (leading digits; 0 when none) divided by 250: 250
// samples a second.
std::wstring CaseLengthText(const std::wstring& caseLength);
// "0" shows the first text, "1" the second; anything else (NULL too) nothing.
std::wstring CaseSexText(const std::wstring& caseSex, const std::wstring& sex0, const std::wstring& sex1);
// The sex combo entry a stored CaseSex selects: 0, 1, else 2 (the empty entry).
int SexIndexOf(const std::wstring& caseSex);
// The name as the patient dialog shows it: every "&&" of the list text becomes "&".
std::wstring UndoubleAmpersands(const std::wstring& text);

// Removes the case's row. Throws CADOException when the statement fails.
void DeleteCaseRow(CADODatabase& database, int id);
// Removes every case row. Throws CADOException when the statement fails.
void DeleteAllCaseRows(CADODatabase& database);

// What deleting a case needs of its row: the ID and the check time, whose first ten
// characters name the date folder.
struct StoredCase {
    std::wstring id;
    std::wstring checkTime;
};
// Every stored case, by ID. Throws CADOException when the query fails.
std::vector<StoredCase> ReadStoredCases(CADODatabase& database);

// The patient fields the dialog changed; the others keep what each case holds.
struct PatientChanges {
    std::optional<std::wstring> name;
    std::optional<int> sexIndex; // 0 "0", 1 "1", 2 NULL
    std::optional<std::wstring> age; // the age edit's text; empty stores NULL
    std::optional<std::wstring> diagnosis;

    bool Any() const { return name || sexIndex || age || diagnosis; }
};
// Writes the changed fields into one case. True when the row was written; false for no such
// row. Throws CADOException when the statement fails.
bool WritePatientChanges(CADODatabase& database, int id, const PatientChanges& changes);

// Writes the diagnosis (CaseRemark) and doctor texts into one case. True when the row was
// written; false for no such row. Throws CADOException when the statement fails.
bool WriteCaseTexts(CADODatabase& database, int id, const std::wstring& diagnosis, const std::wstring& doctor);

// The stored CaseSex of a case, empty for NULL or no such row. Throws CADOException.
std::wstring ReadCaseSex(CADODatabase& database, int id);
