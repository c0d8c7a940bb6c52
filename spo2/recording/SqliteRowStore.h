// The shared workings of the spot-check and step stores: one SQLite file in a data folder,
// its one table created on first use, rows appended with bound values.
#pragma once

#include "common/store/CppSQLite3.h"

#include <optional>
#include <string>

struct RowStoreLayout {
    const wchar_t* fileName;        // appended directly to the folder text
    const char* table;
    const char* createSql;          // run verbatim when the table is missing
    const char* insertSql;          // four parameters: patient, date, then two values
    const wchar_t* pathNullLog;     // followed directly by the path
    const wchar_t* openFailedLog;
    const wchar_t* insertFailedLog;
    const wchar_t* readIdFailedLog;
};

class SqliteRowStore {
public:
    // Opens or creates the file and its table; failures are logged and leave the store
    // closed, so every insert then fails.
    SqliteRowStore(const RowStoreLayout& layout, const std::wstring& folder);
    SqliteRowStore(const SqliteRowStore&) = delete;
    SqliteRowStore& operator=(const SqliteRowStore&) = delete;
    ~SqliteRowStore();

    bool IsOpen() const { return m_db.IsOpen(); }
    // Appends one row; id receives the new row's id. False (and a log entry) on failure.
    bool Insert(int patientId, const std::wstring& date, int first, int second, int& id);
    // Rows inserted between these two are written in one transaction; EndBatch keeps every
    // row inserted so far, also after a failed one. False when the store cannot do it.
    bool BeginBatch();
    bool EndBatch();
    // The file SQLite was not let open (the store, or a journal beside it) and why, the first
    // of this store's; none when nothing was refused.
    const std::optional<RefusedFile>& Refused() const { return m_refused; }

private:
    void Failed(const CppSQLite3Exception& failure);

    const RowStoreLayout& m_layout;
    CppSQLite3DB m_db;
    std::optional<RefusedFile> m_refused;
};
