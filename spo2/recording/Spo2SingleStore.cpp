#include "spo2/recording/Spo2SingleStore.h"

#include "spo2/app/Folders.h"

namespace {

// The separator run between the columns is eleven tabs and two blanks; the chart viewer
// creates the table with the same text, so both must stay byte-identical.
#define SPO2_W "\t\t\t\t\t\t\t\t\t\t\t  "
constexpr const char kCreateSql[] = "Create TABLE Spo2Info(" SPO2_W
                                    "id integer PRIMARY KEY autoincrement default 0 " SPO2_W
                                    ",patientId int" SPO2_W
                                    ",date TEXT" SPO2_W
                                    ",spo2 int" SPO2_W
                                    ",pulse int" SPO2_W
                                    ",reserverd text(50) )";
#undef SPO2_W

const RowStoreLayout kLayout{
    L"spo2.db",
    "Spo2Info",
    kCreateSql,
    "insert into Spo2Info (patientId, date, spo2, pulse) values (?, ?, ?, ?)",
    L"Spo2 single Db path is null",
    L"Open db failed! spo2.db ",
    L"InsertSpo2SingleData failed!",
    L"InsertSpo2SingleData failed!  select Max(id) from Spo2Info",
};

} // namespace

CDbSpo2SingleInfo::CDbSpo2SingleInfo() : CDbSpo2SingleInfo(GetSpo2SingleFolder()) {}

CDbSpo2SingleInfo::CDbSpo2SingleInfo(const std::wstring& folder) : m_store(kLayout, folder) {}

bool CDbSpo2SingleInfo::InsertSpo2SingleData(int patientId, const std::wstring& date, int spo2, int pulse, int& id)
{
    return m_store.Insert(patientId, date, spo2, pulse, id);
}

const char* CDbSpo2SingleInfo::CreateTableSql()
{
    return kCreateSql;
}
