// The spot-check SpO2 store: "spo2.db" with the table Spo2Info in the spot-check folder,
// one row per reading; the chart viewer reads it.
#pragma once

#include "spo2/recording/SqliteRowStore.h"

#include <optional>
#include <string>

class CDbSpo2SingleInfo {
public:
    // Opens or creates "spo2.db" and its table in GetSpo2SingleFolder().
    CDbSpo2SingleInfo();
    // The same in the given folder (its text ends with a separator).
    explicit CDbSpo2SingleInfo(const std::wstring& folder);
    CDbSpo2SingleInfo(const CDbSpo2SingleInfo&) = delete;
    CDbSpo2SingleInfo& operator=(const CDbSpo2SingleInfo&) = delete;
    virtual ~CDbSpo2SingleInfo() = default;

    // date: "%04d-%02d-%02d %02d:%02d:%02d". id receives the new row's id.
    bool InsertSpo2SingleData(int patientId, const std::wstring& date, int spo2, int pulse, int& id);

    // Many rows in one transaction (see SqliteRowStore).
    bool BeginBatch() { return m_store.BeginBatch(); }
    bool EndBatch() { return m_store.EndBatch(); }
    // The file that was not let open, and why (see SqliteRowStore).
    const std::optional<RefusedFile>& Refused() const { return m_store.Refused(); }

    // The exact creation statement of the table.
    static const char* CreateTableSql();

private:
    SqliteRowStore m_store;
};
