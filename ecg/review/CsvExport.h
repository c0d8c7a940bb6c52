// The CSV export of the case review page: the cases a filtered query finds, as UTF-16 lines
// of tab-ended fields, written into a new file that is made whole or not at all.
#pragma once

#include "ecg/review/CaseFilter.h"

#include <array>
#include <string>

class CADODatabase;

// The texts the export takes from the language table: the nine column titles and the two
// sex texts.
struct CsvTexts {
    std::array<std::wstring, 9> titles;
    std::wstring sex0;
    std::wstring sex1;
};
// From the current language: List_Name .. List_Remart and Doctor, sex0, sex1.
CsvTexts CurrentCsvTexts();

// The value with every double quote doubled, in double quotes.
std::wstring QuoteCsvField(const std::wstring& value);
// A text cell as a spreadsheet shows it and never runs it: one beginning with "=", "+", "-" or
// "@" gets a leading apostrophe, which the spreadsheet reads as "this is text".
std::wstring CsvTextCell(const std::wstring& value);
// A cell of a number column: a plain number (sign, digits, a decimal part) stays as it is;
// anything else is a text cell.
std::wstring CsvNumberCell(const std::wstring& value);
// The titles, each followed by a tab, and a line feed.
std::wstring CsvTitleLine(const CsvTexts& texts);
// "%04d%02d%02d%02d%02d%02d%03d" of the local time now, on the one clock.
std::wstring CsvFileTitle();
// folder + "\" + title + ".csv", as the user is shown it (with native separators).
std::wstring CsvExportPath(const std::wstring& folder, const std::wstring& title);

// Runs the query (its values bound: the page's filter, CaseSearchQuery) and writes every row, in the query's order, under the
// title line into a new file at path. False, with no file made and an existing one
// untouched, when the query fails, the name is taken or the file cannot be written whole;
// fileError then holds why the file could not be made (errno), 0 when the query failed.
// A case's line holds its nine quoted fields in title order (each field as the recordset
// reads it as text), each followed by a tab, and a line feed. Age and heart rate are number
// columns, the length is the export's own "%ds" of the samples at 250 a second; every other
// field is a text cell, the sex as its text.
bool ExportCsv(CADODatabase& db, const CaseQuery& query, const std::wstring& path, const CsvTexts& texts,
               int* fileError = nullptr);
