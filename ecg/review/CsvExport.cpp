#include "ecg/review/CsvExport.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/store/AdoProvider.h"
#include "common/store/AdoRecordset.h"
#include "ecg/review/UnicodeFile.h"
#include "ecg/shell/LanguageTable.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace {

constexpr const wchar_t* kDateFormat = L"%Y-%m-%d %H:%M:%S";

std::wstring SexText(const std::wstring& stored, const CsvTexts& texts)
{
    if (stored == L"0") {
        return texts.sex0;
    }
    if (stored == L"1") {
        return texts.sex1;
    }
    return {};
}

std::wstring LengthText(const std::wstring& stored)
{
    const long long samples = std::wcstoll(stored.c_str(), nullptr, 10);
    return std::to_wstring(static_cast<int>(samples / 250)) + L"s";
}

std::wstring ReadText(CADORecordset& rs, const wchar_t* field)
{
    std::wstring value;
    rs.GetFieldValue(field, value, kDateFormat);
    return value;
}

} // namespace

CsvTexts CurrentCsvTexts()
{
    CsvTexts texts;
    static constexpr const wchar_t* kTitleKeys[] = {L"List_Name",      L"List_Sex", L"List_Age",
                                                    L"List_TimeLenth", L"List_CheckTime", L"List_HR",
                                                    L"List_Mart",      L"List_Remart", L"Doctor"};
    for (size_t i = 0; i < texts.titles.size(); ++i) {
        texts.titles[i] = GetLanguageText(kTitleKeys[i]);
    }
    texts.sex0 = GetLanguageText(L"sex0");
    texts.sex1 = GetLanguageText(L"sex1");
    return texts;
}

std::wstring QuoteCsvField(const std::wstring& value)
{
    std::wstring quoted = L"\"";
    for (const wchar_t c : value) {
        quoted += c;
        if (c == L'"') {
            quoted += c;
        }
    }
    quoted += L'"';
    return quoted;
}

std::wstring CsvTextCell(const std::wstring& value)
{
    if (!value.empty() && (value[0] == L'=' || value[0] == L'+' || value[0] == L'-' || value[0] == L'@')) {
        return L"'" + value;
    }
    return value;
}

std::wstring CsvNumberCell(const std::wstring& value)
{
    size_t i = 0;
    if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) {
        ++i;
    }
    const auto digits = [&] {
        const size_t start = i;
        while (i < value.size() && value[i] >= L'0' && value[i] <= L'9') {
            ++i;
        }
        return i > start;
    };
    bool number = digits();
    if (number && i < value.size() && value[i] == L'.') {
        ++i;
        number = digits();
    }
    return number && i == value.size() ? value : CsvTextCell(value);
}

std::wstring CsvTitleLine(const CsvTexts& texts)
{
    std::wstring line;
    for (const std::wstring& title : texts.titles) {
        line += title + L"\t";
    }
    return line + L"\n";
}

std::wstring CsvCaseLine(const CsvCase& row, const CsvTexts& texts)
{
    const std::wstring fields[] = {CsvTextCell(row.name),    CsvTextCell(SexText(row.sex, texts)),
                                   CsvNumberCell(row.age),   LengthText(row.length),
                                   CsvTextCell(row.smpTime), CsvNumberCell(row.hr),
                                   CsvTextCell(row.mark),    CsvTextCell(row.remark),
                                   CsvTextCell(row.doctor)};
    std::wstring line;
    for (const std::wstring& field : fields) {
        line += QuoteCsvField(field) + L"\t";
    }
    return line + L"\n";
}

std::wstring CsvFileTitle()
{
    const auto now = Clock::Now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::tm local = Clock::LocalTime(now);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

std::wstring CsvExportPath(const std::wstring& folder, const std::wstring& title)
{
    return Paths::ToNativeSeparators(folder + L"\\" + title + L".csv");
}

bool ExportCsv(CADODatabase& db, const CaseQuery& query, const std::wstring& path, const CsvTexts& texts,
               int* fileError)
{
    const auto fileFailed = [fileError] {
        if (fileError) {
            *fileError = errno;
        }
        return false;
    };
    if (fileError) {
        *fileError = 0;
    }
    CADORecordset rs(&db);
    CUnicodeFile file;
    try {
        CADOCommand command(&db);
        BindCaseQuery(command, query);
        // Each row is read once, in order: nothing beyond the current one is held.
        if (!rs.OpenForwardOnly(command)) {
            rs.Close();
            return false;
        }
        if (!file.Open(path, CUnicodeFile::modeCreate | CUnicodeFile::modeWrite)) {
            const bool failed = fileFailed();
            rs.Close();
            return failed;
        }
        file.WriteText(CsvTitleLine(texts).c_str());
        while (!rs.IsEOF()) {
            CsvCase row;
            row.name = ReadText(rs, L"CaseName");
            row.sex = ReadText(rs, L"CaseSex");
            row.age = ReadText(rs, L"CaseAge");
            row.smpTime = ReadText(rs, L"CaseSmpTime");
            row.length = ReadText(rs, L"CaseLength");
            row.remark = ReadText(rs, L"CaseRemark");
            row.hr = ReadText(rs, L"CaseHR");
            row.mark = ReadText(rs, L"CaseMark");
            row.doctor = ReadText(rs, L"Doctor");
            file.SeekToEnd();
            file.WriteText(CsvCaseLine(row, texts).c_str());
            rs.MoveNext();
        }
        rs.Close();
    } catch (const CADOException&) {
        // Nothing of a cut export reaches the disk.
        file.Abandon();
        return false;
    } catch (const AdoComError&) {
        file.Abandon();
        return false;
    }
    return file.Close() || fileFailed();
}
