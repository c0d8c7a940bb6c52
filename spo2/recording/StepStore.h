// The daily step store: "step.db" with the table StepInfo in the step folder, one row per
// daily total; the chart viewer reads it.
#pragma once

#include "spo2/recording/SqliteRowStore.h"

#include <optional>
#include <string>

class CDbStepInfo {
public:
    // Opens or creates "step.db" and its table in GetStepFolder().
    CDbStepInfo();
    // The same in the given folder (its text ends with a separator).
    explicit CDbStepInfo(const std::wstring& folder);
    CDbStepInfo(const CDbStepInfo&) = delete;
    CDbStepInfo& operator=(const CDbStepInfo&) = delete;
    virtual ~CDbStepInfo() = default;

    // date: "%04d-%02d-%02d". id receives the new row's id.
    bool InsertStepAllDay(int patientId, const std::wstring& date, int calorie, int step, int& id);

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
