/*
 * Wraps the SQLite C interface. CppSQLite3DB owns a connection and compiles CppSQLite3Statement
 * objects. Queries give a CppSQLite3Query that steps through rows, and CppSQLite3Table copies a
 * whole result as text. Every failure is thrown as a CppSQLite3Exception whose message starts with
 * the result code's name. For a database file, Open reaches its folder through Below and refuses
 * folders that others could change. It then opens SQLite through the held folder's path and ties
 * that folder's lifetime to the connection through a collation's destructor. Any refusal recorded
 * while SQLite opened files is taken with TakeRefusedFile and attached to the exception, so the
 * error names the file and the reason.
 */
#include "common/store/CppSQLite3.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/store/JournalFiles.h"
#include "common/text/CodePage.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

struct CodeName {
    int code;
    const char* name;
};

// Searched in order by ErrorCodeName; a code not listed here, such as an extended result code, is
// named UNKNOWN_ERROR.
constexpr std::array<CodeName, 29> kCodeNames{{
    {SQLITE_OK, "SQLITE_OK"},
    {SQLITE_ERROR, "SQLITE_ERROR"},
    {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
    {SQLITE_PERM, "SQLITE_PERM"},
    {SQLITE_ABORT, "SQLITE_ABORT"},
    {SQLITE_BUSY, "SQLITE_BUSY"},
    {SQLITE_LOCKED, "SQLITE_LOCKED"},
    {SQLITE_NOMEM, "SQLITE_NOMEM"},
    {SQLITE_READONLY, "SQLITE_READONLY"},
    {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"},
    {SQLITE_IOERR, "SQLITE_IOERR"},
    {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
    {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"},
    {SQLITE_FULL, "SQLITE_FULL"},
    {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
    {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"},
    {SQLITE_EMPTY, "SQLITE_EMPTY"},
    {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
    {SQLITE_TOOBIG, "SQLITE_TOOBIG"},
    {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
    {SQLITE_MISMATCH, "SQLITE_MISMATCH"},
    {SQLITE_MISUSE, "SQLITE_MISUSE"},
    {SQLITE_NOLFS, "SQLITE_NOLFS"},
    {SQLITE_AUTH, "SQLITE_AUTH"},
    {SQLITE_FORMAT, "SQLITE_FORMAT"},
    {SQLITE_RANGE, "SQLITE_RANGE"},
    {SQLITE_ROW, "SQLITE_ROW"},
    {SQLITE_DONE, "SQLITE_DONE"},
    {CPPSQLITE_ERROR, "CPPSQLITE_ERROR"},
}};

// Used for errors the wrapper detects itself, with fixed texts; errors that come from SQLite go
// through ThrowFromDb instead.
[[noreturn]] void Throw(int code, const char* text)
{
    throw CppSQLite3Exception(code, text);
}

// The file SQLite was not let open, named with why.
std::string RefusalText(const RefusedFile& refused)
{
    // The path followed by the system's wording for the error number, e.g. its text for EACCES.
    return refused.path.string() + ": " + CodePage::WideToUtf8(SystemErrorText(refused.error));
}

// A failure with SQLite's text, and the file at fault named with why: one SQLite could not
// open because it was refused, a journal its folder would not let it make, or the connection's
// database when its name no longer leads to it or when it could be opened for reading only
// (SQLite refuses every write of either with a read-only database's words).
CppSQLite3Exception Failure(int code, const char* text, sqlite3* db)
{
    // A null text becomes empty, so the concatenations below are always defined.
    const std::string failure = text ? text : "";
    // Any pending refusal is taken here whether or not this failure uses it, so a later failure is
    // not blamed on it.
    std::optional<RefusedFile> refused = TakeRefusedFile();
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    // A pending refusal together with SQLITE_READONLY_DIRECTORY means a journal could not be
    // created in the folder, so the refusal is marked as a failed make.
    if (refused && extended == SQLITE_READONLY_DIRECTORY) {
        refused->step = RefusedFile::Step::Make;
    } else if (!refused || (code & 0xFF) != SQLITE_CANTOPEN) {
        refused.reset();
        // A database moved or replaced under its name, or one opened for reading only, gets its
        // file named, because SQLite words both as read-only failures.
        if (db && extended == SQLITE_READONLY_DBMOVED) {
            refused = MovedDatabase(sqlite3_db_filename(db, "main"));
        } else if (db && (extended & 0xFF) == SQLITE_READONLY) {
            refused = ReadOnlyDatabase(sqlite3_db_filename(db, "main"));
        }
    }
    if (refused) {
        // The refusal's path and reason are appended to SQLite's text, and the system error stays
        // 0, unlike in CannotOpen.
        return CppSQLite3Exception(code, (failure + ": " + RefusalText(*refused)).c_str(), *refused, 0);
    }
    return CppSQLite3Exception(code, failure.c_str());
}

// The failure text of the connection, for results that came from it.
[[noreturn]] void ThrowFromDb(int code, sqlite3* db)
{
    // The connection's last message when there is a connection, otherwise SQLite's generic text
    // for the code.
    throw Failure(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code), db);
}

} // namespace

// ---- CppSQLite3Exception -------------------------------------------------------------

CppSQLite3Exception::CppSQLite3Exception(int code, const char* text, bool freeText, int systemError)
    : m_code(code), m_systemError(systemError)
{
    // The message reads NAME[code]: text, e.g. SQLITE_BUSY[5]: database is locked.
    m_message = ErrorCodeName(code);
    m_message += '[';
    m_message += std::to_string(code);
    m_message += "]: ";
    if (text) {
        m_message += text;
        // The text is freed only after it has been copied into m_message; freeText must be false
        // for any text that SQLite did not allocate.
        if (freeText) {
            sqlite3_free(const_cast<char*>(text));
        }
    }
}

// Delegates with freeText false, so a text given together with a refusal is never freed here.
CppSQLite3Exception::CppSQLite3Exception(int code, const char* text, RefusedFile refused, int systemError)
    : CppSQLite3Exception(code, text, false, systemError)
{
    m_refused = std::move(refused);
}

const char* CppSQLite3Exception::ErrorCodeName(int code)
{
    for (const CodeName& entry : kCodeNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "UNKNOWN_ERROR";
}

// ---- CppSQLite3SqlText ---------------------------------------------------------------

void CppSQLite3SqlText::SqliteFree::operator()(char* text) const
{
    sqlite3_free(text);
}

const char* CppSQLite3SqlText::Format(const char* format, ...)
{
    // The previous text is freed first, so a pointer from an earlier call is invalid afterwards;
    // the new one stays valid until the next Format or the object's end. sqlite3_vmprintf returns
    // null when it cannot allocate.
    m_text.reset();
    va_list args;
    va_start(args, format);
    m_text.reset(sqlite3_vmprintf(format, args));
    va_end(args);
    return m_text.get();
}

// ---- CppSQLite3Query -----------------------------------------------------------------

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement)
    : m_db(db), m_statement(statement), m_atEnd(atEnd), m_ownsStatement(ownsStatement)
{
    // ownsStatement is true for queries from CppSQLite3DB::ExecuteQuery, which finalize their
    // statement. It is false for queries from CppSQLite3Statement, which leave the statement to
    // that object.
    m_columnCount = statement ? sqlite3_column_count(statement) : 0;
}

// The moved-from query keeps no statement, so its destructor finalizes nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_atEnd(other.m_atEnd),
      m_columnCount(other.m_columnCount),
      m_ownsStatement(other.m_ownsStatement)
{
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        // The current statement is finalized first; a failure is swallowed because move assignment
        // is noexcept.
        try {
            Finalize();
        } catch (const CppSQLite3Exception&) {
        }
        m_db = other.m_db;
        m_statement = std::exchange(other.m_statement, nullptr);
        m_atEnd = other.m_atEnd;
        m_columnCount = other.m_columnCount;
        m_ownsStatement = other.m_ownsStatement;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    // A finalize failure cannot leave a destructor, so it is dropped.
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Query::CheckStatement() const
{
    if (!m_statement) {
        Throw(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
}

void CppSQLite3Query::CheckIndex(int index) const
{
    CheckStatement();
    // With zero columns, every index fails.
    if (index < 0 || index > m_columnCount - 1) {
        Throw(CPPSQLITE_ERROR, "Invalid field index requested");
    }
}

int CppSQLite3Query::ColumnCount() const
{
    CheckStatement();
    return m_columnCount;
}

int CppSQLite3Query::ColumnIndex(const char* name) const
{
    CheckStatement();
    if (name) {
        // The match is exact and case-sensitive; when several columns share a name, the first one
        // wins.
        for (int i = 0; i < m_columnCount; ++i) {
            const char* columnName = sqlite3_column_name(m_statement, i);
            if (columnName && std::strcmp(name, columnName) == 0) {
                return i;
            }
        }
    }
    Throw(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::ColumnName(int index) const
{
    CheckIndex(index);
    const char* name = sqlite3_column_name(m_statement, index);
    // sqlite3_column_name can return null, for example when out of memory, and that is mapped to
    // an empty name.
    return name ? name : "";
}

std::string CppSQLite3Query::ColumnDeclType(int index) const
{
    CheckIndex(index);
    const char* type = sqlite3_column_decltype(m_statement, index);
    return type ? type : "";
}

std::string CppSQLite3Query::ColumnTableName(int index) const
{
    CheckIndex(index);
    const char* table = sqlite3_column_table_name(m_statement, index);
    return table ? table : "";
}

std::string CppSQLite3Query::ColumnOriginName(int index) const
{
    CheckIndex(index);
    const char* column = sqlite3_column_origin_name(m_statement, index);
    return column ? column : "";
}

int CppSQLite3Query::ColumnType(int index) const
{
    CheckIndex(index);
    return sqlite3_column_type(m_statement, index);
}

bool CppSQLite3Query::FieldIsNull(int index) const
{
    return ColumnType(index) == SQLITE_NULL;
}

int CppSQLite3Query::GetInt(int index, int nullValue) const
{
    // SQL NULL returns the caller's default; other types are converted by SQLite, so the text '12'
    // gives 12.
    if (ColumnType(index) == SQLITE_NULL) {
        return nullValue;
    }
    return sqlite3_column_int(m_statement, index);
}

int CppSQLite3Query::GetInt(const char* name, int nullValue) const
{
    return GetInt(ColumnIndex(name), nullValue);
}

int64_t CppSQLite3Query::GetInt64(int index, int64_t nullValue) const
{
    if (ColumnType(index) == SQLITE_NULL) {
        return nullValue;
    }
    return sqlite3_column_int64(m_statement, index);
}

double CppSQLite3Query::GetDouble(int index, double nullValue) const
{
    if (ColumnType(index) == SQLITE_NULL) {
        return nullValue;
    }
    return sqlite3_column_double(m_statement, index);
}

const char* CppSQLite3Query::GetText(int index, const char* nullValue) const
{
    if (ColumnType(index) == SQLITE_NULL) {
        return nullValue;
    }
    // The pointer stays valid only until the statement's next step, reset or finalize.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
}

const char* CppSQLite3Query::GetText(const char* name, const char* nullValue) const
{
    return GetText(ColumnIndex(name), nullValue);
}

std::string CppSQLite3Query::GetBlob(int index) const
{
    if (ColumnType(index) == SQLITE_NULL) {
        return {};
    }
    // The blob pointer is fetched before its size; a zero-length blob gives a null pointer and so
    // an empty string.
    const void* data = sqlite3_column_blob(m_statement, index);
    const int size = sqlite3_column_bytes(m_statement, index);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

bool CppSQLite3Query::IsDone() const
{
    CheckStatement();
    return m_atEnd;
}

int CppSQLite3Query::NextRow()
{
    CheckStatement();
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_DONE) {
        // Once the end is reached, IsDone reports it for the rest of the query's life.
        m_atEnd = true;
        return result;
    }
    if (result == SQLITE_ROW) {
        return result;
    }
    // A failed step ends the cursor; the statement's own result names the failure.
    const int finalized = m_ownsStatement ? sqlite3_finalize(m_statement) : sqlite3_reset(m_statement);
    m_statement = nullptr;
    ThrowFromDb(finalized != SQLITE_OK ? finalized : result, m_db);
}

void CppSQLite3Query::Finalize()
{
    if (m_statement && m_ownsStatement) {
        const int result = sqlite3_finalize(m_statement);
        // Cleared before throwing, so a second Finalize, such as the destructor's, does not
        // finalize the statement twice.
        m_statement = nullptr;
        if (result != SQLITE_OK) {
            ThrowFromDb(result, m_db);
        }
    }
    // A borrowed statement is only forgotten here.
    m_statement = nullptr;
}

// ---- CppSQLite3Table -----------------------------------------------------------------

CppSQLite3Table CppSQLite3Table::FromQuery(CppSQLite3Query& query)
{
    CppSQLite3Table table;
    // Column names are copied once. Each row's cells are copied as text (an integer 7 becomes
    // "7"), or as an empty optional for NULL. If a step fails, NextRow throws and no partial table
    // is returned.
    const int columns = query.ColumnCount();
    for (int i = 0; i < columns; ++i) {
        table.m_names.emplace_back(query.ColumnName(i));
    }
    while (!query.IsDone()) {
        std::vector<std::optional<std::string>> row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            if (query.FieldIsNull(i)) {
                row.emplace_back();
            } else {
                row.emplace_back(query.GetText(i));
            }
        }
        table.m_rows.push_back(std::move(row));
        query.NextRow();
    }
    return table;
}

const char* CppSQLite3Table::FieldName(int index) const
{
    // Field indices run from 0 to NumFields() - 1.
    if (index < 0 || index >= NumFields()) {
        Throw(CPPSQLITE_ERROR, "Invalid field index requested");
    }
    return m_names[static_cast<size_t>(index)].c_str();
}

int CppSQLite3Table::FieldIndex(const char* name) const
{
    if (name) {
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == name) {
                return static_cast<int>(i);
            }
        }
    }
    Throw(CPPSQLITE_ERROR, "Invalid field name requested");
}

void CppSQLite3Table::SetRow(int row)
{
    if (row < 0 || row >= NumRows()) {
        Throw(CPPSQLITE_ERROR, "Invalid row index requested");
    }
    // Selects the row that FieldIsNull, FieldValue and the getters read.
    m_current = row;
}

const std::optional<std::string>& CppSQLite3Table::Cell(int index) const
{
    if (index < 0 || index >= NumFields()) {
        Throw(CPPSQLITE_ERROR, "Invalid field index requested");
    }
    // The row is checked on every read, so a table with no rows throws instead of reading past its
    // end.
    if (m_current < 0 || m_current >= NumRows()) {
        Throw(CPPSQLITE_ERROR, "Invalid row index requested");
    }
    return m_rows[static_cast<size_t>(m_current)][static_cast<size_t>(index)];
}

bool CppSQLite3Table::FieldIsNull(int index) const
{
    return !Cell(index).has_value();
}

const char* CppSQLite3Table::FieldValue(int index) const
{
    const auto& cell = Cell(index);
    // NULL gives a null pointer, which is distinct from empty text.
    return cell ? cell->c_str() : nullptr;
}

int CppSQLite3Table::GetInt(int index, int nullValue) const
{
    const auto& cell = Cell(index);
    // atoi reads the leading number: "12abc" gives 12, and non-numeric text gives 0.
    return cell ? std::atoi(cell->c_str()) : nullValue;
}

int CppSQLite3Table::GetInt(const char* name, int nullValue) const
{
    return GetInt(FieldIndex(name), nullValue);
}

const char* CppSQLite3Table::GetText(int index, const char* nullValue) const
{
    const auto& cell = Cell(index);
    return cell ? cell->c_str() : nullValue;
}

const char* CppSQLite3Table::GetText(const char* name, const char* nullValue) const
{
    return GetText(FieldIndex(name), nullValue);
}

// ---- CppSQLite3Statement -------------------------------------------------------------

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

// The moved-from statement keeps nothing to finalize.
CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr))
{
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept
{
    if (this != &other) {
        try {
            // The current statement is finalized first; errors are swallowed because move
            // assignment is noexcept.
            Finalize();
        } catch (const CppSQLite3Exception&) {
        }
        m_db = other.m_db;
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement()
{
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Statement::CheckStatement() const
{
    if (!m_statement) {
        Throw(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
}

void CppSQLite3Statement::CheckBind(int result) const
{
    if (result != SQLITE_OK) {
        // A bind failure, such as SQLITE_RANGE for an index past the statement's parameters,
        // throws with the connection's message.
        ThrowFromDb(result, m_db);
    }
}

int CppSQLite3Statement::ParamCount() const
{
    CheckStatement();
    return sqlite3_bind_parameter_count(m_statement);
}

int CppSQLite3Statement::ParamIndex(const char* name) const
{
    CheckStatement();
    // SQLite returns 0 for a name the statement does not have; names include their prefix, as in
    // ":id".
    const int index = name ? sqlite3_bind_parameter_index(m_statement, name) : 0;
    if (index == 0) {
        Throw(CPPSQLITE_ERROR, "Invalid parameter name requested");
    }
    return index;
}

void CppSQLite3Statement::Bind(int param, int value)
{
    CheckStatement();
    // Parameter indices start at 1.
    CheckBind(sqlite3_bind_int(m_statement, param, value));
}

void CppSQLite3Statement::Bind(int param, int64_t value)
{
    CheckStatement();
    CheckBind(sqlite3_bind_int64(m_statement, param, value));
}

void CppSQLite3Statement::Bind(int param, double value)
{
    CheckStatement();
    CheckBind(sqlite3_bind_double(m_statement, param, value));
}

void CppSQLite3Statement::Bind(int param, std::string_view utf8Text)
{
    CheckStatement();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call. The
    // explicit size means no terminating NUL is needed, and embedded NULs are kept.
    CheckBind(sqlite3_bind_text64(m_statement, param, utf8Text.data(), utf8Text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void CppSQLite3Statement::BindBlob(int param, std::string_view bytes)
{
    CheckStatement();
    CheckBind(sqlite3_bind_blob64(m_statement, param, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void CppSQLite3Statement::BindNull(int param)
{
    CheckStatement();
    CheckBind(sqlite3_bind_null(m_statement, param));
}

int CppSQLite3Statement::ExecuteUpdate()
{
    CheckStatement();
    int result;
    // Any rows the statement yields are stepped over until it completes.
    while ((result = sqlite3_step(m_statement)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE) {
        // Reset before throwing, so the statement can run again; its bindings stay.
        sqlite3_reset(m_statement);
        ThrowFromDb(result, m_db);
    }
    // The change count is read once the step has completed; the reset then readies the statement
    // for another run with the same bindings.
    const int changes = sqlite3_changes(m_db);
    sqlite3_reset(m_statement);
    return changes;
}

CppSQLite3Query CppSQLite3Statement::ExecuteQuery()
{
    CheckStatement();
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
        // The query borrows the statement, so it must not outlive this object, and the statement
        // stays part-way through its result until Reset.
        return CppSQLite3Query(m_db, m_statement, result == SQLITE_DONE, false);
    }
    sqlite3_reset(m_statement);
    ThrowFromDb(result, m_db);
}

CppSQLite3Table CppSQLite3Statement::GetTable()
{
    CppSQLite3Query query = ExecuteQuery();
    CppSQLite3Table table = CppSQLite3Table::FromQuery(query);
    // Reset after the copy, so the statement can run again.
    Reset();
    return table;
}

void CppSQLite3Statement::Reset()
{
    CheckStatement();
    sqlite3_reset(m_statement);
}

void CppSQLite3Statement::ClearBindings()
{
    CheckStatement();
    // Sets every parameter back to NULL; Reset alone keeps the bound values.
    sqlite3_clear_bindings(m_statement);
}

void CppSQLite3Statement::Finalize()
{
    if (m_statement) {
        const int result = sqlite3_finalize(m_statement);
        m_statement = nullptr;
        if (result != SQLITE_OK) {
            ThrowFromDb(result, m_db);
        }
    }
}

// ---- CppSQLite3DB --------------------------------------------------------------------

CppSQLite3DB::~CppSQLite3DB()
{
    try {
        // Close throws while the connection still has statements open; sqlite3_close_v2 then
        // defers the real close until the last one is finalized.
        Close();
    } catch (const CppSQLite3Exception&) {
        // Statements still open: let SQLite close the connection once they are finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void CppSQLite3DB::CheckDB() const
{
    if (!m_db) {
        Throw(CPPSQLITE_ERROR, "Database not open");
    }
}

namespace {

// A database file rather than an in-memory or temporary one, or a URI.
bool IsFileName(const char* path)
{
    // Null and empty names, ":memory:", and URIs starting with "file:" go to SQLite as given,
    // without the folder checks.
    return path && *path != '\0' && std::strcmp(path, ":memory:") != 0 && std::strncmp(path, "file:", 5) != 0;
}

constexpr const char* kCannotOpen = "unable to open database file";

// SQLite's own words for a database that cannot be opened, and why when it is more than a
// missing file; the error goes with them, for a caller that words it itself, and so does the
// file when SQLite could not open it.
[[noreturn]] void CannotOpen(int error, const std::optional<RefusedFile>& refused = std::nullopt)
{
    // A missing file or path part gets SQLite's plain words; another error, such as EACCES, adds
    // the system's text after a colon.
    const std::string why = error == ENOENT || error == ENOTDIR ? std::string() : CodePage::WideToUtf8(SystemErrorText(error));
    const std::string text = why.empty() ? std::string(kCannotOpen) : std::string(kCannotOpen) + ": " + why;
    if (refused) {
        // The error is kept as the exception's system error, so a caller can word it itself.
        throw CppSQLite3Exception(SQLITE_CANTOPEN, text.c_str(), *refused, error);
    }
    throw CppSQLite3Exception(SQLITE_CANTOPEN, text.c_str(), false, error);
}

// The held folder goes with the connection, when SQLite closes it: that may be after Close,
// once the last statement of a connection closed with statements open is finalized.
constexpr const char* kHeldFolderKeeper = "held store folder";

int CompareBytes(void*, int leftSize, const void* left, int rightSize, const void* right)
{
    // Compares bytes, with the shorter text first on a common prefix: "ab" against "abc" gives 2 -
    // 3 = -1.
    const int common = std::memcmp(left, right, static_cast<size_t>(std::min(leftSize, rightSize)));
    return common != 0 ? common : leftSize - rightSize;
}

void ReleaseHeldFolder(void* held)
{
    // SQLite calls this when the connection is finally closed, deleting the folder handed over in
    // Open.
    delete static_cast<HeldStoreFolder*>(held);
}

} // namespace

void CppSQLite3DB::Open(const char* path, bool create)
{
    // Any open connection is closed first; that throws while it has statements open, and the old
    // connection then stays.
    Close();
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    std::string opened = path ? path : "";
    std::unique_ptr<HeldStoreFolder> held;
    std::filesystem::path name;
    if (IsFileName(path)) {
        // The databases lie in folders other users may write: one is reached as Below::Locate
        // reaches a file, and SQLite follows no link in its place.
        flags |= SQLITE_OPEN_NOFOLLOW;
        Below::Place place = Below::Locate(path);
        if (!place) {
            // The part of the way refused (a link in a folder's place, a folder of another
            // user's), or the store itself, is named with why.
            const int error = errno;
            // place.refused names the part of the way that was refused, and errno from Locate
            // gives the reason.
            CannotOpen(error, RefusedFile{place.refused, error});
        }
        // SQLite makes files beside the store by name (journals, taking the bits of whatever
        // stands under the store's name): only where no one else may put, remove or swap a
        // name, and no one else may move the folder, is a store written at all.
        std::filesystem::path atFault;
        if (const int refusal = Below::StoreFolderRefusal(place.folder, atFault); refusal != 0) {
            CannotOpen(refusal, RefusedFile{atFault, refusal});
        }
        if (create) {
            // A new database holds health data: it is made its owner's alone before SQLite
            // takes it as an empty database, and its journals take the database's mode.
            const int fd = Below::CreateNew(place.folder, place.name);
            // The descriptor only creates the file and is closed at once; its result is not
            // checked, and the SQLite open below decides.
            if (fd >= 0) {
                ::close(fd);
            }
        }
        // SQLite opens the database and its journals in the folder reached, through its
        // descriptor, and writes in place only files of the user's own with no other name,
        // never one another user put under the name (theirs to read what is written) or a
        // second name of one of the user's. A database delivered with the program (opened,
        // never made) may be the installer's, root's, for every user of the machine.
        name = place.name;
        held = std::make_unique<HeldStoreFolder>(std::move(place.folder),
                                                 create ? Below::Installed::Refused : Below::Installed::Taken);
        // SQLite gets the path that PathOf builds for the name within the held folder, not the
        // caller's text.
        opened = held->PathOf(name);
    }
    CheckJournalFiles();
    // A refusal left over from earlier is discarded, so only one recorded during this open can be
    // reported.
    TakeRefusedFile();
    const int result = sqlite3_open_v2(opened.c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands back a handle even when the open fails; it must be closed.
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        // sqlite3_close accepts a null handle, so the handle is closed either way.
        sqlite3_close(db);
        const std::optional<RefusedFile> refused = TakeRefusedFile();
        // A refusal of the store file itself is reported as cannot-open with its own error; a
        // refusal of another file, such as a journal, is appended to SQLite's text.
        if (refused && held && refused->path == held->Shown() / name) {
            CannotOpen(refused->error, refused);
        }
        if (refused) {
            throw CppSQLite3Exception(result, (text + ": " + RefusalText(*refused)).c_str(), *refused, 0);
        }
        throw CppSQLite3Exception(result, text.c_str());
    }
    // sqlite3_db_readonly returns 1 when the main database was opened for reading only.
    if (held && sqlite3_db_readonly(db, "main") == 1) {
        // SQLite read the database when its open for writing was refused: why goes with every
        // write the connection is refused.
        if (const std::optional<RefusedFile> refused = TakeRefusedFile(); refused && refused->path == held->Shown() / name) {
            // The reason is kept in the held folder, which lives as long as the connection.
            held->KeepReadOnlyReason(refused->error);
        }
    }
    if (held) {
        // held is the collation's data, so the held folder lives exactly as long as the
        // connection, even past Close if statements remained.
        const int kept = sqlite3_create_collation_v2(db, kHeldFolderKeeper, SQLITE_UTF8, held.get(), CompareBytes,
                                                     ReleaseHeldFolder);
        if (kept != SQLITE_OK) {
            sqlite3_close(db);
            throw CppSQLite3Exception(kept, sqlite3_errstr(kept));
        }
        // Ownership passes to the connection only after registration succeeded; on failure, the
        // unique_ptr still frees the folder.
        held.release();
    }
    m_db = db;
    // A timeout set before Open, or for an earlier connection, also applies to the new one.
    SetBusyTimeout(m_busyTimeoutMs);
}

void CppSQLite3DB::Close()
{
    if (m_db) {
        // On failure m_db stays set, so the connection remains usable and the destructor's
        // sqlite3_close_v2 can still release it.
        if (sqlite3_close(m_db) != SQLITE_OK) {
            Throw(CPPSQLITE_ERROR, "Unable to close database");
        }
        m_db = nullptr;
    }
}

void CppSQLite3DB::SetBusyTimeout(int ms)
{
    // The value is stored even with no connection, and Open applies it later.
    m_busyTimeoutMs = ms;
    if (m_db) {
        sqlite3_busy_timeout(m_db, ms);
    }
}

bool CppSQLite3DB::TableExists(const char* name)
{
    CheckDB();
    CppSQLite3Statement statement =
        CompileStatement("select count(*) from sqlite_master where type='table' and name=?");
    // A null name binds empty text, which matches no table, so the result is false.
    statement.Bind(1, std::string_view(name ? name : ""));
    CppSQLite3Query query = statement.ExecuteQuery();
    // count(*) returns one row; the IsDone check covers the case where none comes back.
    return !query.IsDone() && query.GetInt(0, 0) > 0;
}

int CppSQLite3DB::ExecuteUpdate(const char* sql)
{
    CheckDB();
    char* error = nullptr;
    // sqlite3_exec runs every statement in sql in turn and stops at the first error; its error
    // text is allocated by SQLite.
    const int result = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        if (error) {
            // The exception copies the text, so the text is freed before the throw.
            const CppSQLite3Exception failure = Failure(result, error, m_db);
            sqlite3_free(error);
            throw failure;
        }
        ThrowFromDb(result, m_db);
    }
    // The count of rows changed by the most recent completed INSERT, UPDATE or DELETE on the
    // connection.
    return sqlite3_changes(m_db);
}

sqlite3_stmt* CppSQLite3DB::Prepare(const char* sql)
{
    CheckDB();
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in sql is compiled; any text after it is not run.
    const int result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        // sqlite3_finalize accepts the null statement left by a failed prepare.
        sqlite3_finalize(statement);
        ThrowFromDb(result, m_db);
    }
    if (!statement) {
        // Only white space or a comment.
        Throw(CPPSQLITE_ERROR, "Empty SQL statement");
    }
    return statement;
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const char* sql)
{
    sqlite3_stmt* statement = Prepare(sql);
    const int result = sqlite3_step(statement);
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
        // This query owns the statement and finalizes it when it ends.
        return CppSQLite3Query(m_db, statement, result == SQLITE_DONE, true);
    }
    // finalize returns the failed step's error, and the raw step result is used only when finalize
    // reports OK.
    const int finalized = sqlite3_finalize(statement);
    ThrowFromDb(finalized != SQLITE_OK ? finalized : result, m_db);
}

int CppSQLite3DB::ExecuteScalar(const char* sql, int nullValue)
{
    CppSQLite3Query query = ExecuteQuery(sql);
    // A result with no row throws; a NULL in the first column gives nullValue.
    if (query.IsDone() || query.ColumnCount() < 1) {
        Throw(CPPSQLITE_ERROR, "Invalid scalar query");
    }
    return query.GetInt(0, nullValue);
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const char* sql)
{
    // A failed Prepare throws before any statement object exists.
    return CppSQLite3Statement(m_db, Prepare(sql));
}

CppSQLite3Table CppSQLite3DB::GetTable(const char* sql)
{
    CppSQLite3Query query = ExecuteQuery(sql);
    // The query finalizes its statement when it goes out of scope after the copy.
    return CppSQLite3Table::FromQuery(query);
}

int64_t CppSQLite3DB::LastRowId() const
{
    CheckDB();
    return sqlite3_last_insert_rowid(m_db);
}

int CppSQLite3DB::Changes() const
{
    CheckDB();
    return sqlite3_changes(m_db);
}

CppSQLite3DB::ColumnInfo CppSQLite3DB::TableColumnInfo(const char* table, const char* column) const
{
    CheckDB();
    const char* declType = nullptr;
    const char* collation = nullptr;
    int notNull = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    // Only the main schema is searched, and a table or column that does not exist throws. For
    // CaseManage.ID, declared INTEGER PRIMARY KEY AUTOINCREMENT, primaryKey and autoIncrement both
    // come back true.
    const int result = sqlite3_table_column_metadata(m_db, "main", table, column, &declType, &collation,
                                                     &notNull, &primaryKey, &autoIncrement);
    if (result != SQLITE_OK) {
        ThrowFromDb(result, m_db);
    }
    ColumnInfo info;
    // The declared type is copied into the result, so the info does not depend on SQLite's
    // pointer.
    info.declType = declType ? declType : "";
    info.notNull = notNull != 0;
    info.primaryKey = primaryKey != 0;
    info.autoIncrement = autoIncrement != 0;
    return info;
}
