/*
 * Binds the spot-check layout to a SqliteRowStore: construction opens or creates spo2.db and its
 * table in the folder, and each reading becomes one row whose id is handed back.
 */
#include "spo2/recording/Spo2SingleStore.h"

#include "common/store/Spo2InfoTable.h"
#include "spo2/app/Folders.h"

namespace {

// Parameter order must match SqliteRowStore::Insert: patient, date, then SpO2 and pulse.
const RowStoreLayout kLayout{
    L"spo2.db",
    "Spo2Info",
    kSpo2InfoCreateSql,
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
    return kSpo2InfoCreateSql;
}
