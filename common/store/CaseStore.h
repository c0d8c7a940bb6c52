// The ECG case database that SpO2 and Talvix share: its file name, its table, the setting
// that holds its password and the connection string both programs open it with.
#pragma once

#include <filesystem>
#include <string>

// "CaseManage.mdb", in Talvix's program folder.
extern const wchar_t* const kCaseStoreFileName;

// The case database's password. A setting: start-up code fills it from the settings; until
// then it holds the delivered database's password. Never written to a log or shown.
std::wstring& GetCaseStorePassword();

// The Jet-style connection string for the case database in a folder whose text ends with a
// separator, carrying the password setting.
std::wstring MakeCaseStoreConnectionString(const std::wstring& folder);

// The creation statement of the table CaseManage: ID numbers the cases; CaseType is a
// 16-bit integer and CaseAge a number; every other column is text.
const char* CaseManageCreateSql();

// Creates an empty case database file (for the delivered program folder and for tests);
// throws CppSQLite3Exception on failure. Neither program calls it.
void CreateCaseStoreFile(const std::filesystem::path& path);
