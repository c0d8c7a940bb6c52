// Our stand-in for the ADO Connection and Recordset objects with the Jet provider: the case
// database is an SQLite file, reached through a Jet-style connection string, read as static
// client-side rows (or forward only, a row at a time) with typed fields, and changed row by
// row through bound statements. Its LIKE ignores case in every script (FoldedLike).
#pragma once

#include "common/store/AdoVariant.h"
#include "common/store/CppSQLite3.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The error a provider object raises, in place of the platform's COM error: a result code
// in the HRESULT style and a description. Never carries the connection string. A database
// file that could not be opened also carries why, for the programs to word in their
// languages: errno's number (or the file seam's own, FolderHandle.h, or kNotADatabaseError);
// and a failure a file was at fault for (the database or a journal beside it) carries that
// file by the path the user knows, and why.
class AdoComError {
public:
    AdoComError(int32_t code, std::wstring description, int systemError = 0,
                std::optional<RefusedFile> refused = std::nullopt)
        : m_code(code), m_systemError(systemError), m_description(std::move(description)), m_refused(std::move(refused))
    {
    }
    int32_t Error() const { return m_code; }
    const std::wstring& Description() const { return m_description; }
    // Why the database file could not be opened; 0 when the failure was not the file's.
    int SystemError() const { return m_systemError; }
    // The file at fault and why (CppSQLite3Exception::Refused); none when no file was.
    const std::optional<RefusedFile>& Refused() const { return m_refused; }

private:
    int32_t m_code;
    int m_systemError;
    std::wstring m_description;
    std::optional<RefusedFile> m_refused;
};

// Why a database file could not be opened when the system has no number for it: the file
// holds no database, or a damaged one.
inline constexpr int kNotADatabaseError = 0x10101;

// The result codes the provider reports.
namespace AdoCode {
constexpr int32_t InvalidPointer = static_cast<int32_t>(0x80004003);
constexpr int32_t Fail = static_cast<int32_t>(0x80004005);            // file missing, locked, not a database
constexpr int32_t CommandError = static_cast<int32_t>(0x80040E14);    // SQL the database rejects
constexpr int32_t MissingParameter = static_cast<int32_t>(0x80040E10);
constexpr int32_t CannotConvert = static_cast<int32_t>(0x80040E07);   // value does not suit the field
constexpr int32_t DataOverflow = static_cast<int32_t>(0x80040E57);    // value too large for the field
constexpr int32_t Integrity = static_cast<int32_t>(0x80040E2F);       // duplicate key, required field empty
constexpr int32_t ReadOnly = static_cast<int32_t>(0x80040E09);
constexpr int32_t RowNotFound = static_cast<int32_t>(0x80040E38);
constexpr int32_t BadPassword = static_cast<int32_t>(0x80040E4D);
constexpr int32_t ProviderNotFound = static_cast<int32_t>(0x800A0E7A);
constexpr int32_t ObjectClosed = static_cast<int32_t>(0x800A0E78);
constexpr int32_t NoCurrentRecord = static_cast<int32_t>(0x800A0BCD);
constexpr int32_t ItemNotFound = static_cast<int32_t>(0x800A0CC1);
constexpr int32_t NotUpdatable = static_cast<int32_t>(0x800A0CB3);
constexpr int32_t CannotFetchBackward = static_cast<int32_t>(0x80040E24); // a forward-only cursor
} // namespace AdoCode

// ADO's constants as the wrapper uses them.
enum AdoConstant : int {
    adStateClosed = 0,
    adStateOpen = 1,
    adUseServer = 2,
    adUseClient = 3,
    adOpenForwardOnly = 0,
    adOpenStatic = 3,
    adLockOptimistic = 3,
    adCmdUnknown = 8,
    adExecuteNoRecords = 128,
};

// "key=value;..." pairs; keys lower-cased and trimmed, values trimmed and unquoted.
std::map<std::wstring, std::wstring> ParseConnectionString(const std::wstring& text);

// The few Jet forms the programs write, in SQLite's words ("delete * from" loses its "*");
// bracketed names are valid SQLite already.
std::wstring TranslateJetSql(const std::wstring& sql);

// A text for "LIKE ? ESCAPE '\'" that matches the characters literally ('%', '_' and '\'
// escaped), so a typed search text is never read as a wildcard pattern.
std::wstring EscapeLikeText(const std::wstring& text);

class AdoConnection {
public:
    AdoConnection() = default;
    AdoConnection(const AdoConnection&) = delete;
    AdoConnection& operator=(const AdoConnection&) = delete;

    // Opens the database the connection string names ("Data Source", resolved like the
    // programs' other paths). The file must exist; it is never created. The string's
    // database password must equal the configured case-store password. User and password
    // arguments are accepted and unused (the file has no user accounts).
    void Open(const std::wstring& connectionString, const std::wstring& user, const std::wstring& password);
    void Close();
    int State() const { return m_db.IsOpen() ? adStateOpen : adStateClosed; }
    int CursorLocation() const { return m_cursorLocation; }
    void SetCursorLocation(int location) { m_cursorLocation = location; }

    // Runs one statement with its "?" parameters bound in order; the changed-row count.
    int Execute(const std::wstring& sql, const std::vector<AdoVariant>& parameters);

    // The open database; raises ObjectClosed when closed.
    CppSQLite3DB& Database();
    const std::filesystem::path& DataSource() const { return m_dataSource; }

private:
    CppSQLite3DB m_db;
    std::filesystem::path m_dataSource;
    int m_cursorLocation = adUseServer;
};

struct AdoField {
    std::wstring name;        // as the statement names it
    AdoVarType type = VT_EMPTY; // from the declared type; VT_EMPTY takes values as they come
    int maxLength = 0;        // characters, from "TEXT(n)"; 0 = no limit
    std::string column;       // the base table's column behind it; empty for an expression
    bool autoIncrement = false;
};

// The type a declared column type stands for ("SMALLINT" VT_I2, "TEXT(50)" VT_BSTR with 50).
AdoField FieldTypeOf(const std::string& declaredType);

// What readers that step a statement of the SQLite wrapper themselves share with the
// recordset: the provider's error for a failure the wrapper reported, and a column of the
// current row as a field of its declared type holds it (the value the recordset gives).
AdoComError AdoErrorOf(const CppSQLite3Exception& e);
AdoVariant AdoFieldValue(const CppSQLite3Query& query, int column, const AdoField& field);
// Binds the values to the statement's "?" parameters in order (VT_I4 as an integer, VT_BSTR as
// UTF-8 text); raises MissingParameter when their count is not the statement's.
void BindAll(CppSQLite3Statement& statement, const std::vector<AdoVariant>& parameters);

class AdoRecordset {
public:
    AdoRecordset() = default;
    AdoRecordset(const AdoRecordset&) = delete;
    AdoRecordset& operator=(const AdoRecordset&) = delete;

    // Opens a statement or a table name on the connection and loads its rows. A statement
    // that yields no rows is run and leaves the recordset closed. With the forward-only cursor
    // type the rows are not loaded: each is read from the statement as MoveNext reaches it,
    // the count is unknown (-1), there is no going back and no change.
    void Open(const std::wstring& source, const std::shared_ptr<AdoConnection>& connection,
              const std::vector<AdoVariant>& parameters);
    void Close();
    int State() const { return m_open ? adStateOpen : adStateClosed; }
    int CursorType() const { return m_cursorType; }
    void SetCursorType(int type) { m_cursorType = type; }
    int CursorLocation() const { return m_cursorLocation; }
    void SetCursorLocation(int location) { m_cursorLocation = location; }
    // Whether rows can be added and changed: a plain query of one table.
    bool IsUpdatable() const { return m_updatable; }

    long RecordCount() const;
    bool IsEOF() const;
    void MoveFirst();
    void MoveNext();

    void AddNew();
    // Writes the pending new or changed row and reloads it (so the new ID shows).
    void Update();
    void CancelUpdate();
    bool IsEditing() const { return m_pending.has_value(); }

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const AdoField& Field(int index) const { return m_fields.at(static_cast<size_t>(index)); }
    // Field names match ignoring case.
    const AdoVariant& FieldValue(const std::wstring& name) const;
    void SetFieldValue(const std::wstring& name, const AdoVariant& value);

private:
    struct Row {
        int64_t rowId = 0;
        std::vector<AdoVariant> values;
    };

    void CheckOpen() const;
    size_t FieldIndex(const std::wstring& name) const;
    const Row& CurrentRow() const;
    Row LoadRow(int64_t rowId);
    void OpenForwardOnly(CppSQLite3DB& db, const std::string& sql, const std::vector<AdoVariant>& parameters);
    void ReadForwardRow();

    std::shared_ptr<AdoConnection> m_connection;
    bool m_open = false;
    int m_cursorType = 0;
    int m_cursorLocation = adUseServer;
    std::vector<AdoField> m_fields;
    std::vector<Row> m_rows;
    size_t m_position = 0;
    bool m_updatable = false;
    std::string m_table;
    std::optional<Row> m_pending;
    std::vector<bool> m_changed;
    bool m_adding = false;
    // The forward-only cursor: the statement and its rows, the current row in m_rows[0].
    bool m_forwardOnly = false;
    bool m_movedOn = false;
    std::optional<CppSQLite3Statement> m_statement;
    std::optional<CppSQLite3Query> m_query; // after the statement: it goes first
};
