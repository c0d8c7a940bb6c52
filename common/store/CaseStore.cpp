#include "common/store/CaseStore.h"

#include "common/store/CppSQLite3.h"

const wchar_t* const kCaseStoreFileName = L"CaseManage.mdb";

std::wstring& GetCaseStorePassword()
{
    static std::wstring password = L"4926031";
    return password;
}

std::wstring MakeCaseStoreConnectionString(const std::wstring& folder)
{
    return L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + kCaseStoreFileName +
        L";Persist Security Info=False;Jet OLEDB:DataBase Password=" + GetCaseStorePassword() + L";";
}

const char* CaseManageCreateSql()
{
    // Text columns get generous sizes: the finding texts of six codes in any language fit.
    return "CREATE TABLE CaseManage ("
           "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
           "CaseID TEXT(50), "
           "CaseName TEXT(255), "
           "CaseSex TEXT(10), "
           "CaseAge INTEGER, "
           "CaseType SMALLINT, "
           "CaseSmpTime TEXT(50), "
           "CaseLength TEXT(50), "
           "CaseRemark LONGTEXT, "
           "CaseHR TEXT(50), "
           "CaseMark LONGTEXT, "
           "Doctor LONGTEXT)";
}

void CreateCaseStoreFile(const std::filesystem::path& path)
{
    CppSQLite3DB db;
    db.Open(path.string().c_str());
    if (!db.TableExists("CaseManage")) {
        db.ExecuteUpdate(CaseManageCreateSql());
    }
    db.Close();
}
