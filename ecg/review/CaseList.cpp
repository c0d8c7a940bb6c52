#include "ecg/review/CaseList.h"

#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/text/CNumbers.h"
#include "ecg/review/CaseFilter.h"

#include <climits>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

CADOParameter TextOrNull(const std::wstring& text)
{
    return text.empty() ? CADOParameter() : CADOParameter(text);
}

} // namespace

namespace {

// A field of the current row as text; empty for NULL and for what reads as no text.
std::wstring FieldText(CADORecordset& rs, const wchar_t* field)
{
    std::wstring text;
    rs.GetFieldValue(field, text);
    return text;
}

// A list cell of the current row: the field's text, the sex and length columns as shown.
std::wstring CellText(CADORecordset& rs, int column, const std::wstring& sex0, const std::wstring& sex1)
{
    std::wstring text = FieldText(rs, kCaseListFields[static_cast<size_t>(column)]);
    if (column == 3) {
        return CaseSexText(text, sex0, sex1);
    }
    if (column == 5) {
        return CaseLengthText(text);
    }
    return text;
}

// Walks the rows of the search once, forward only, with each row's ID.
void ForEachCaseRow(CADODatabase& database, const CaseQuery& listQuery, const std::wstring& fields,
                    const std::function<void(CADORecordset& rs, int id)>& visit)
{
    CADOCommand command(&database);
    BindCaseQuery(command, SelectFromCaseQuery(listQuery, fields));
    CADORecordset rs(&database);
    if (!rs.OpenForwardOnly(command)) {
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int id = 0;
        rs.GetFieldValue(L"ID", id);
        visit(rs, id);
    }
    rs.Close();
}

} // namespace

void ReadCaseIds(CADODatabase& database, const CaseQuery& listQuery, std::vector<int>& ids)
{
    ForEachCaseRow(database, listQuery, L"ID", [&](CADORecordset&, int id) { ids.push_back(id); });
}

void ReadCaseListCells(CADODatabase& database, const std::vector<int>& ids, const std::wstring& sex0,
                       const std::wstring& sex1, std::vector<CaseListCells>& rows, int& lastRead)
{
    rows.assign(ids.size(), CaseListCells());
    lastRead = 0;
    if (ids.empty()) {
        return;
    }
    std::wstring sql = L"Select ";
    for (size_t i = 0; i < kCaseListFields.size(); ++i) {
        sql += (i ? L", " : L"") + std::wstring(kCaseListFields[i]);
    }
    sql += L" from CaseManage where ID in (";
    CADOCommand command(&database);
    std::unordered_map<int, std::vector<size_t>> places;
    for (size_t i = 0; i < ids.size(); ++i) {
        sql += i ? L", ?" : L"?";
        command.AddParameter(CADOParameter(ids[i]));
        places[ids[i]].push_back(i);
    }
    command.SetText(sql + L") order by ID");
    CADORecordset rs(&database);
    if (!rs.OpenForwardOnly(command)) {
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int id = 0;
        rs.GetFieldValue(L"ID", id);
        const auto found = places.find(id);
        if (found == places.end()) {
            continue;
        }
        CaseListCells cells;
        for (int column = 0; column < kCaseListColumns; ++column) {
            cells[static_cast<size_t>(column)] = CellText(rs, column, sex0, sex1);
        }
        for (const size_t place : found->second) {
            rows[place] = cells;
        }
        lastRead = id;
    }
    rs.Close();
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
    ForEachCaseRow(database, listQuery, column == 0 ? field : L"ID, " + field,
                   [&](CADORecordset& rs, int id) { take(id, CellText(rs, column, sex0, sex1)); });
}

std::wstring CaseLengthText(const std::wstring& caseLength)
{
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
        return true;
    }
    std::wstring sets;
    CADOCommand command(&database);
    const auto add = [&](const wchar_t* column, CADOParameter value) {
        sets += (sets.empty() ? L"" : L", ") + std::wstring(column) + L" = ?";
        command.AddParameter(std::move(value));
    };
    if (changes.name) {
        add(L"caseName", TextOrNull(*changes.name));
    }
    if (changes.sexIndex) {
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
    command.AddParameter(CADOParameter(id));
    long affected = 0;
    command.Execute(&affected);
    return affected > 0;
}

bool WriteCaseTexts(CADODatabase& database, int id, const std::wstring& diagnosis, const std::wstring& doctor)
{
    CADOCommand command(&database, L"update CaseManage set CaseRemark = ?, Doctor = ? where ID = ?");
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
    if (rs.Open(command) && !rs.IsEOF()) {
        rs.GetFieldValue(L"CaseSex", sex);
    }
    rs.Close();
    return sex;
}
