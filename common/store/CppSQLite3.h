// A thin C++ layer over the SQLite C interface (connection, cursor, prepared statement,
// materialised table) that reports every failure as one exception type.
#pragma once

#include "common/store/JournalFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Code of the failures the wrapper detects itself (SQLite's own codes are below 1000).
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // The message reads "<code name>[<code>]: <text>". With freeText set the text came from
    // SQLite's allocator (sqlite3_exec's error text) and is released here. systemError: why a
    // database file could not be opened, as errno (or the file seam's own, FolderHandle.h).
    CppSQLite3Exception(int code, const char* text, bool freeText = false, int systemError = 0);
    // A failure to open a file SQLite was not let open: the file and why, as the text says
    // (systemError too when it is the database itself).
    CppSQLite3Exception(int code, const char* text, RefusedFile refused, int systemError);
    CppSQLite3Exception(const CppSQLite3Exception&) = default;
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
    virtual ~CppSQLite3Exception() = default;

    int ErrorCode() const { return m_code; }
    const char* ErrorMessage() const { return m_message.c_str(); }
    // Why the database file could not be opened; 0 when the failure was not the file's.
    int SystemError() const { return m_systemError; }

    // The file at fault, and why: one SQLite was not let open (the database or a journal
    // beside it), or the database when its name no longer leads to it; none when no file was.
    const std::optional<RefusedFile>& Refused() const { return m_refused; }

    // "SQLITE_BUSY" for 5, "CPPSQLITE_ERROR" for 1000, "UNKNOWN_ERROR" for codes not named.
    static const char* ErrorCodeName(int code);

private:
    int m_code;
    int m_systemError;
    std::string m_message;
    std::optional<RefusedFile> m_refused;
};

// One SQL text built with SQLite's formatter ("%q" doubles single quotes). Values from
// users, files or devices belong in bound parameters (CppSQLite3Statement), not here.
class CppSQLite3SqlText {
public:
    CppSQLite3SqlText() = default;
    CppSQLite3SqlText(const CppSQLite3SqlText&) = delete;
    CppSQLite3SqlText& operator=(const CppSQLite3SqlText&) = delete;

    // Replaces the held text; returns it (null when SQLite ran out of memory).
    const char* Format(const char* format, ...);
    void Clear() { m_text.reset(); }
    const char* Text() const { return m_text.get(); }

private:
    struct SqliteFree {
        void operator()(char* text) const;
    };
    std::unique_ptr<char, SqliteFree> m_text;
};

// Forward-only cursor over the rows of one statement. Texts it returns stay valid until the
// next step. A query must not outlive its database object.
class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    int ColumnCount() const;
    // First column whose name equals the name exactly (case-sensitive).
    int ColumnIndex(const char* name) const;
    const char* ColumnName(int index) const;
    // The declared type of the column's origin ("TEXT(50)"), empty for an expression.
    std::string ColumnDeclType(int index) const;
    // The table and column the value comes from; empty for an expression.
    std::string ColumnTableName(int index) const;
    std::string ColumnOriginName(int index) const;
    // SQLite's type of the value in the current row (SQLITE_NULL is 5).
    int ColumnType(int index) const;
    bool FieldIsNull(int index) const;

    int GetInt(int index, int nullValue = 0) const;
    int GetInt(const char* name, int nullValue = 0) const;
    int64_t GetInt64(int index, int64_t nullValue = 0) const;
    double GetDouble(int index, double nullValue = 0.0) const;
    const char* GetText(int index, const char* nullValue = "") const;
    const char* GetText(const char* name, const char* nullValue = "") const;
    std::string GetBlob(int index) const;

    bool IsDone() const;
    // One step; returns SQLITE_ROW or SQLITE_DONE.
    int NextRow();
    void Finalize();

private:
    void CheckStatement() const;
    void CheckIndex(int index) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_atEnd = true;
    int m_columnCount = 0;
    bool m_ownsStatement = false;
};

// All rows of a query held in memory, for callers that move back and forth.
class CppSQLite3Table {
public:
    int NumFields() const { return static_cast<int>(m_names.size()); }
    int NumRows() const { return static_cast<int>(m_rows.size()); }
    const char* FieldName(int index) const;
    int FieldIndex(const char* name) const;
    void SetRow(int row);
    bool FieldIsNull(int index) const;
    // Null for a NULL value.
    const char* FieldValue(int index) const;
    int GetInt(int index, int nullValue = 0) const;
    int GetInt(const char* name, int nullValue = 0) const;
    const char* GetText(int index, const char* nullValue = "") const;
    const char* GetText(const char* name, const char* nullValue = "") const;

private:
    friend class CppSQLite3DB;
    friend class CppSQLite3Statement;
    static CppSQLite3Table FromQuery(CppSQLite3Query& query);
    const std::optional<std::string>& Cell(int index) const;

    std::vector<std::string> m_names;
    std::vector<std::vector<std::optional<std::string>>> m_rows;
    int m_current = 0;
};

// A compiled statement with parameters ("?", "?NNN", ":name"), bound 1-based.
class CppSQLite3Statement {
public:
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    virtual ~CppSQLite3Statement();

    int ParamCount() const;
    int ParamIndex(const char* name) const;
    void Bind(int param, int value);
    void Bind(int param, int64_t value);
    void Bind(int param, double value);
    void Bind(int param, std::string_view utf8Text);
    void Bind(int param, const char* utf8Text) { Bind(param, std::string_view(utf8Text)); }
    void BindBlob(int param, std::string_view bytes);
    void BindNull(int param);

    // Runs the statement to its end and resets it (bindings stay); the changed-row count.
    int ExecuteUpdate();
    // The rows; the statement stays owned here, so it must outlive the query. Reset the
    // statement before executing it again.
    CppSQLite3Query ExecuteQuery();
    CppSQLite3Table GetTable();
    void Reset();
    void ClearBindings();
    void Finalize();

private:
    void CheckStatement() const;
    void CheckBind(int result) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

class CppSQLite3DB {
public:
    struct ColumnInfo {
        std::string declType;
        bool notNull = false;
        bool primaryKey = false;
        bool autoIncrement = false;
    };

    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens (and by default creates) the database at a UTF-8 path, then applies the busy
    // time-out. A failed open leaves nothing open. A database file is reached as Below::Locate
    // reaches one, and SQLite opens it and its journals in the folder reached, held for the
    // connection's life (HeldStoreFolder): only files of the user's own with no other name,
    // or, for a database opened and not made, of root's (the one delivered with the program).
    void Open(const char* path, bool create = true);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The SQLite connection itself, for what this layer does not wrap (functions of our own).
    sqlite3* Handle() const { return m_db; }

    void SetBusyTimeout(int ms);
    int BusyTimeout() const { return m_busyTimeoutMs; }

    bool TableExists(const char* name);
    int ExecuteUpdate(const char* sql);
    CppSQLite3Query ExecuteQuery(const char* sql);
    int ExecuteScalar(const char* sql, int nullValue = 0);
    CppSQLite3Statement CompileStatement(const char* sql);
    CppSQLite3Table GetTable(const char* sql);

    // Row id of the last row this connection inserted (0 before the first).
    int64_t LastRowId() const;
    // Rows changed by this connection's last statement.
    int Changes() const;
    // Declaration of one column of a table; throws when there is no such column.
    ColumnInfo TableColumnInfo(const char* table, const char* column) const;

private:
    void CheckDB() const;
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 60000;
};
