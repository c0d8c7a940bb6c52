#include "spo2/recording/SqliteRowStore.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "spo2/recording/StoreText.h"

#include <cstdint>
#include <string_view>

SqliteRowStore::SqliteRowStore(const RowStoreLayout& layout, const std::wstring& folder) : m_layout(layout)
{
    // The folder strings carry the program folder's bytes as Paths writes them, and
    // resolving gives those bytes back. Any other value that is no character would be
    // altered on the way, and a path must never silently become another one.
    const std::wstring given = folder + layout.fileName;
    const bool exact = Paths::ToWide(Paths::FromWide(given)) == given;
    const std::string native = exact ? Paths::Resolve(given).string() : std::string();
    try {
        if (native.empty()) {
            WriteLog(layout.pathNullLog + given);
            // SQLite would take an empty path as a private temporary database whose rows
            // vanish on close; refuse to open rather than report inserts that keep nothing.
            throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database path cannot be converted to UTF-8");
        }
        m_db.Open(native.c_str());
        if (!m_db.TableExists(layout.table)) {
            m_db.ExecuteUpdate(layout.createSql);
        }
    } catch (const CppSQLite3Exception& e) {
        Failed(e);
        WriteLog(layout.openFailedLog);
    }
}

void SqliteRowStore::Failed(const CppSQLite3Exception& failure)
{
    if (!m_refused) {
        m_refused = failure.Refused();
    }
}

SqliteRowStore::~SqliteRowStore()
{
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool SqliteRowStore::BeginBatch()
{
    try {
        m_db.ExecuteUpdate("begin transaction");
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

bool SqliteRowStore::EndBatch()
{
    try {
        m_db.ExecuteUpdate("commit transaction");
        return true;
    } catch (const CppSQLite3Exception& e) {
        Failed(e);
        WriteLog(m_layout.insertFailedLog);
        return false;
    }
}

bool SqliteRowStore::Insert(int patientId, const std::wstring& date, int first, int second, int& id)
{
    const std::optional<std::string> utf8Date = ExactUtf8(date);
    if (!utf8Date) {
        // A date that cannot be converted would be stored as an empty text.
        WriteLog(m_layout.insertFailedLog);
        return false;
    }
    try {
        CppSQLite3Statement insert = m_db.CompileStatement(m_layout.insertSql);
        insert.Bind(1, patientId);
        insert.Bind(2, std::string_view(*utf8Date));
        insert.Bind(3, first);
        insert.Bind(4, second);
        insert.ExecuteUpdate();
    } catch (const CppSQLite3Exception& e) {
        Failed(e);
        WriteLog(m_layout.insertFailedLog);
        return false;
    }
    // The connection's own last row: another writer's row may already carry a larger id.
    const int64_t rowId = m_db.LastRowId();
    if (rowId < 1 || rowId > INT32_MAX) {
        WriteLog(m_layout.readIdFailedLog);
        return false;
    }
    id = static_cast<int>(rowId);
    return true;
}
