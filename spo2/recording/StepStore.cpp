/*
 * Binds the daily step layout to a SqliteRowStore: construction opens or creates step.db and the
 * StepInfo table in the folder, and each daily total is appended as one row.
 */
#include "spo2/recording/StepStore.h"

#include "spo2/app/Folders.h"

namespace {

// The separator run between the columns is fourteen tabs.
#define STEP_T "\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
// Run verbatim when StepInfo is missing and returned as is by CreateTableSql, so the tabs belong
// to the exact statement; autoincrement lets SQLite assign each row's id.
constexpr const char kCreateSql[] = "Create TABLE StepInfo(" STEP_T
                                    "id integer PRIMARY KEY autoincrement default 0 " STEP_T
                                    ",patientId int" STEP_T
                                    ",date TEXT" STEP_T
                                    ",calorie int" STEP_T
                                    ",step int" STEP_T
                                    ",fileName text(300)" STEP_T
                                    ",reserverd text(50) )";
#undef STEP_T

// Calorie binds before step, as Insert's first and second values.
const RowStoreLayout kLayout{
    L"step.db",
    "StepInfo",
    kCreateSql,
    "insert into StepInfo (patientId, date, calorie, step) values (?, ?, ?, ?)",
    L"StepDb path is null",
    L"Open db failed! step.db ",
    L"InsertStepAllDay failed!",
    L"InsertStepAllDay failed!  select Max(id) from StepInfo",
};

} // namespace

CDbStepInfo::CDbStepInfo() : CDbStepInfo(GetStepFolder()) {}

CDbStepInfo::CDbStepInfo(const std::wstring& folder) : m_store(kLayout, folder) {}

bool CDbStepInfo::InsertStepAllDay(int patientId, const std::wstring& date, int calorie, int step, int& id)
{
    return m_store.Insert(patientId, date, calorie, step, id);
}

const char* CDbStepInfo::CreateTableSql()
{
    return kCreateSql;
}
