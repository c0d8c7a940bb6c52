/*
 * Emulates the Jet OLE DB provider over SQLite. AdoConnection opens a database named by a Jet
 * connection string, AdoRecordset reads query results into rows of AdoVariant values, and free
 * helpers rewrite Jet SQL and map declared column types and SQLite error codes to ADO ones. A
 * recordset is either forward-only, holding a live query and a single row slot refreshed on each
 * move, or buffered, holding every row. When all of a buffered recordset's columns come from one
 * table, it also keeps each row's row id so edits can be written back with INSERT or UPDATE.
 * SQLite exceptions become AdoComError at each boundary, carrying the system error and the refused
 * file where known.
 */
#include "common/store/AdoProvider.h"

#include "common/store/CaseStore.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/store/FoldedLike.h"
#include "common/text/TextCase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <regex>

namespace {

// Alias of the row-id column put in front of a buffered SELECT; it is always quoted through
// QuoteName.
constexpr const char* kRowIdColumn = "__AdoRowId";

// Strips spaces, tabs, CR and LF from both ends; a text made only of these becomes empty.
std::wstring Trim(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Wraps a name in double quotes and doubles any quote inside it, so ab"c becomes "ab""c" and the
// inner quote cannot close the identifier.
std::string QuoteName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// SQLite's own text of a wrapper failure, without the "NAME[code]: " prefix.
std::wstring SqliteText(const CppSQLite3Exception& e)
{
    std::string message = e.ErrorMessage();
    // Only the text up to the first "]: " is removed; a message without that marker is kept whole.
    const auto colon = message.find("]: ");
    if (colon != std::string::npos) {
        message.erase(0, colon + 3);
    }
    return CodePage::Utf8ToWide(message);
}

struct SqliteCodeMapping {
    int sqliteCode;
    int32_t adoCode;
};

// Codes not listed here leave AdoErrorOf with AdoCode::Fail. SQLITE_READONLY and SQLITE_PERM both
// map to ReadOnly.
constexpr SqliteCodeMapping kSqliteCodes[] = {
    {SQLITE_ERROR, AdoCode::CommandError},
    {SQLITE_CONSTRAINT, AdoCode::Integrity},
    {SQLITE_READONLY, AdoCode::ReadOnly},
    {SQLITE_PERM, AdoCode::ReadOnly},
    {SQLITE_MISMATCH, AdoCode::CannotConvert},
    {SQLITE_TOOBIG, AdoCode::DataOverflow},
};

[[noreturn]] void Raise(int32_t code, const std::wstring& description)
{
    throw AdoComError(code, description);
}

[[noreturn]] void RaiseObjectClosed()
{
    Raise(AdoCode::ObjectClosed, L"Operation is not allowed when the object is closed.");
}

// Binds one variant as the SQLite type that stores it: integer types by intVal, booleans as 0 or
// 1, currency divided by 10000, decimals and dates as text, strings as UTF-8 and byte arrays as a
// blob. For example, a currency intVal of 12345 binds 1.2345. A variant type not listed binds
// nothing, and SQLite leaves an unbound parameter NULL.
void BindVariant(CppSQLite3Statement& statement, int index, const AdoVariant& value)
{
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        statement.BindNull(index);
        break;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI4:
    case VT_INT:
        statement.Bind(index, value.intVal);
        break;
    case VT_BOOL:
        statement.Bind(index, int64_t{value.intVal != 0 ? 1 : 0});
        break;
    case VT_R4:
    case VT_R8:
        statement.Bind(index, value.dblVal);
        break;
    case VT_CY:
        statement.Bind(index, static_cast<double>(value.intVal) / 10000.0);
        break;
    case VT_DECIMAL:
        statement.Bind(index, value.decVal.ToText());
        break;
    case VT_DATE:
        statement.Bind(index, OleDateToText(value.dblVal));
        break;
    case VT_BSTR:
        statement.Bind(index, CodePage::WideToUtf8(value.bstrVal));
        break;
    case VT_ARRAY_UI1:
        statement.BindBlob(index, value.bytes);
        break;
    }
}

} // namespace

// Checks the count before binding anything, so too few or too many values fail without touching
// the statement. SQLite numbers parameters from 1, hence i + 1.
void BindAll(CppSQLite3Statement& statement, const std::vector<AdoVariant>& parameters)
{
    const int expected = statement.ParamCount();
    if (static_cast<int>(parameters.size()) != expected) {
        Raise(AdoCode::MissingParameter, L"The statement takes " + std::to_wstring(expected) +
                                             L" parameter values; " + std::to_wstring(parameters.size()) +
                                             L" were given.");
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        BindVariant(statement, static_cast<int>(i + 1), parameters[i]);
    }
}

namespace {

// A source that names a table rather than giving a statement.
bool IsTableName(const std::wstring& source)
{
    // Accepts a bracketed name, a double-quoted name or a plain identifier, each only as the whole
    // source. Anything else, such as "select * from x", is treated as a statement.
    static const std::wregex name(LR"(^(\[[^\]]+\]|"[^"]+"|[A-Za-z_][A-Za-z0-9_]*)$)");
    return std::regex_match(source, name);
}

std::wstring TableNameText(const std::wstring& source)
{
    // Only reached for names IsTableName accepted, so the last character is the closing bracket or
    // quote and both ends are dropped.
    if (source.size() >= 2 && (source.front() == L'[' || source.front() == L'"')) {
        return source.substr(1, source.size() - 2);
    }
    return source;
}

std::string Upper(std::string text)
{
    // Upper-cases through toupper byte by byte; it is used only on declared type names.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct DeclaredType {
    const char* name;
    AdoVarType type;
};

// Declared type names (Access's and SQLite's spellings) and the values they hold.
constexpr DeclaredType kDeclaredTypes[] = {
    {"COUNTER", VT_I4},       {"AUTOINCREMENT", VT_I4}, {"AUTONUMBER", VT_I4}, {"INTEGER", VT_I4},
    {"INT", VT_I4},           {"LONG", VT_I4},          {"MEDIUMINT", VT_I4},  {"SMALLINT", VT_I2},
    {"SHORT", VT_I2},         {"INT2", VT_I2},          {"TINYINT", VT_UI1},   {"BYTE", VT_UI1},
    {"BIT", VT_BOOL},         {"BOOLEAN", VT_BOOL},     {"BOOL", VT_BOOL},     {"YESNO", VT_BOOL},
    {"LOGICAL", VT_BOOL},     {"SINGLE", VT_R4},        {"REAL4", VT_R4},      {"FLOAT4", VT_R4},
    {"REAL", VT_R8},          {"DOUBLE", VT_R8},        {"FLOAT", VT_R8},      {"FLOAT8", VT_R8},
    {"DOUBLE PRECISION", VT_R8}, {"CURRENCY", VT_CY},   {"MONEY", VT_CY},      {"DATETIME", VT_DATE},
    {"DATE", VT_DATE},        {"TIME", VT_DATE},        {"TIMESTAMP", VT_DATE}, {"DECIMAL", VT_DECIMAL},
    {"NUMERIC", VT_DECIMAL},  {"TEXT", VT_BSTR},        {"VARCHAR", VT_BSTR},  {"CHAR", VT_BSTR},
    {"NCHAR", VT_BSTR},       {"NVARCHAR", VT_BSTR},    {"MEMO", VT_BSTR},     {"LONGTEXT", VT_BSTR},
    {"CLOB", VT_BSTR},        {"STRING", VT_BSTR},      {"BLOB", VT_ARRAY_UI1}, {"BINARY", VT_ARRAY_UI1},
    {"VARBINARY", VT_ARRAY_UI1}, {"LONGBINARY", VT_ARRAY_UI1}, {"IMAGE", VT_ARRAY_UI1},
};

} // namespace

// ---- Free helpers --------------------------------------------------------------------

AdoComError AdoErrorOf(const CppSQLite3Exception& e)
{
    // The codes in the table are distinct, so at most one entry matches; when none does, the code
    // stays Fail.
    int32_t code = AdoCode::Fail;
    for (const SqliteCodeMapping& mapping : kSqliteCodes) {
        if (mapping.sqliteCode == e.ErrorCode()) {
            code = mapping.adoCode;
        }
    }
    return AdoComError(code, SqliteText(e), e.SystemError(), e.Refused());
}

// Splits key=value parts on ';'. Keys are trimmed and lower-cased, so a lookup such as "data
// source" ignores case and spacing, and a later duplicate key overwrites an earlier one. Example:
// "Provider=Microsoft.Jet.OLEDB.4.0; Data Source = 'C:\\a;b.mdb'" gives provider ->
// Microsoft.Jet.OLEDB.4.0 and data source -> C:\\a;b.mdb.
std::map<std::wstring, std::wstring> ParseConnectionString(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> pairs;
    size_t i = 0;
    while (i < text.size()) {
        const size_t equals = text.find(L'=', i);
        const size_t semicolon = text.find(L';', i);
        // A ';' before the next '=' means the part has no value, and it is skipped whole, so
        // "foo;a=b" yields only a -> b.
        if (equals == std::wstring::npos || (semicolon != std::wstring::npos && semicolon < equals)) {
            i = semicolon == std::wstring::npos ? text.size() : semicolon + 1; // a part without a value
            continue;
        }
        const std::wstring key = TextCase::Lower(Trim(text.substr(i, equals - i)));
        size_t j = equals + 1;
        while (j < text.size() && (text[j] == L' ' || text[j] == L'\t')) {
            ++j;
        }
        std::wstring value;
        if (j < text.size() && (text[j] == L'"' || text[j] == L'\'')) {
            // A quoted value may hold ';'; a doubled quote stands for one.
            const wchar_t quote = text[j++];
            while (j < text.size()) {
                if (text[j] == quote) {
                    if (j + 1 < text.size() && text[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            // Text between the closing quote and the next ';' is dropped; an unclosed quote takes
            // the rest of the string as the value.
            const size_t end = text.find(L';', j);
            i = end == std::wstring::npos ? text.size() : end + 1;
        } else {
            const size_t end = text.find(L';', j);
            // An unquoted value ends at the next ';' and is trimmed at both ends.
            value = Trim(text.substr(j, end == std::wstring::npos ? std::wstring::npos : end - j));
            i = end == std::wstring::npos ? text.size() : end + 1;
        }
        // A part such as "=x" has an empty key and is discarded.
        if (!key.empty()) {
            pairs[key] = value;
        }
    }
    return pairs;
}

std::wstring TranslateJetSql(const std::wstring& sql)
{
    // Only a DELETE * FROM at the very start is rewritten, ignoring case: "delete * from t where
    // x=1" becomes "delete from t where x=1". The first group keeps any leading whitespace, and
    // every other statement passes through unchanged.
    static const std::wregex deleteStar(LR"(^(\s*delete)\s+\*\s+(from\b))", std::regex::icase);
    return std::regex_replace(sql, deleteStar, L"$1 $2", std::regex_constants::format_first_only);
}

// Puts a backslash before %, _ and backslash, so 50%_x becomes 50\%\_x. The result only matches
// literally in a LIKE that names backslash as its ESCAPE character.
std::wstring EscapeLikeText(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c == L'%' || c == L'_' || c == L'\\') {
            escaped += L'\\';
        }
        escaped += c;
    }
    return escaped;
}

// Example: "varchar(50)" upper-cases to VARCHAR(50); the 50 goes to maxLength, VARCHAR matches the
// table and gives VT_BSTR with length 50. "decimal(10,2)" gives VT_DECIMAL, and its length is
// reset to 0 below because only text fields keep one.
AdoField FieldTypeOf(const std::string& declaredType)
{
    AdoField field;
    std::string base = Upper(declaredType);
    const auto paren = base.find('(');
    if (paren != std::string::npos) {
        // atoi reads the digits after '(' up to the first non-digit, so "(10,2)" yields 10; a size
        // that is non-numeric, zero or negative leaves maxLength 0.
        const int size = std::atoi(base.c_str() + paren + 1);
        base.erase(paren);
        field.maxLength = size > 0 ? size : 0;
    }
    // Removes the space left before a '(', so "CHAR (10)" still matches CHAR.
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    for (const DeclaredType& entry : kDeclaredTypes) {
        if (base == entry.name) {
            field.type = entry.type;
            break;
        }
    }
    // A name missing from the table falls back to substring tests: "BIGINT" contains INT and
    // becomes VT_I4. A name that matches none of them, or an empty declared type such as an
    // expression column has, stays VT_EMPTY, which SetFieldValue stores without conversion.
    if (field.type == VT_EMPTY && !base.empty()) {
        // SQLite's affinity rules for names of its own choosing.
        if (base.find("INT") != std::string::npos) {
            field.type = VT_I4;
        } else if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos ||
                   base.find("TEXT") != std::string::npos) {
            field.type = VT_BSTR;
        } else if (base.find("REAL") != std::string::npos || base.find("FLOA") != std::string::npos ||
                   base.find("DOUB") != std::string::npos) {
            field.type = VT_R8;
        }
    }
    if (field.type != VT_BSTR) {
        field.maxLength = 0;
    }
    return field;
}

// ---- AdoConnection -------------------------------------------------------------------

void AdoConnection::Open(const std::wstring& connectionString, const std::wstring& /*user*/,
                         const std::wstring& /*password*/)
{
    // The checks run in order: provider, data source, a regular file on disk, password, then the
    // SQLite open with its schema read. Each check raises before the next step runs, and
    // m_dataSource is set only after every step has passed.
    Close();
    const auto pairs = ParseConnectionString(connectionString);
    const auto provider = pairs.find(L"provider");
    // Only the Jet 4.0 provider name is accepted, compared ignoring case.
    if (provider == pairs.end() || !TextCase::EqualsIgnoringCase(provider->second, L"Microsoft.Jet.OLEDB.4.0")) {
        Raise(AdoCode::ProviderNotFound, L"Provider cannot be found. It may not be properly installed.");
    }
    const auto source = pairs.find(L"data source");
    if (source == pairs.end() || source->second.empty()) {
        Raise(AdoCode::Fail, L"The connection string names no data source.");
    }
    const std::filesystem::path path = Paths::ResolveExisting(source->second);
    const std::wstring shownPath = Paths::ToWide(path);
    std::error_code ec;
    const std::filesystem::file_status found = std::filesystem::status(Paths::Reached(path), ec);
    // When status itself fails, ec carries the system error. Otherwise a directory gives EISDIR
    // and any other non-regular file gives EINVAL, so callers always get a reason in the same form
    // as a failed open.
    if (!std::filesystem::is_regular_file(found)) {
        // Why, as the file's own open would say it.
        const int why = ec ? ec.value() : std::filesystem::is_directory(found) ? EISDIR : EINVAL;
        throw AdoComError(AdoCode::Fail, L"Could not find file '" + shownPath + L"'.", why);
    }
    // SQLite files carry no password: the configured password stands for the file's.
    const auto given = pairs.find(L"jet oledb:database password");
    const std::wstring password = given == pairs.end() ? std::wstring() : given->second;
    // A string without the password key is compared as having no password.
    if (password != GetCaseStorePassword()) {
        Raise(AdoCode::BadPassword, L"Not a valid password.");
    }
    try {
        m_db.Open(path.string().c_str(), false);
        // Reading the schema proves the file is a database.
        m_db.ExecuteScalar("select count(*) from sqlite_master");
        // Searches ignore case in every script, not only in ASCII.
        if (!RegisterFoldedLike(m_db.Handle())) {
            throw CppSQLite3Exception(SQLITE_ERROR, "the case-folding LIKE could not be registered");
        }
    } catch (const CppSQLite3Exception& e) {
        // What the system said when SQLite read the file, before the connection goes.
        const int read = e.SystemError() != 0 ? e.SystemError() : m_db.IsOpen() ? sqlite3_system_errno(m_db.Handle()) : 0;
        // A failure while closing is ignored, so the error reported stays the one that stopped the
        // open.
        try {
            m_db.Close();
        } catch (const CppSQLite3Exception&) {
        }
        // A file SQLite rejects as not a database is reported with kNotADatabaseError instead of a
        // system error.
        if (e.ErrorCode() == SQLITE_NOTADB) {
            throw AdoComError(AdoCode::Fail, L"Unrecognized database format '" + shownPath + L"'.", kNotADatabaseError);
        }
        // Masking with 0xFF maps SQLITE_CORRUPT and its extended codes to kNotADatabaseError;
        // every other failure keeps the system error read above.
        throw AdoComError(AdoCode::Fail, SqliteText(e) + L" ('" + shownPath + L"')",
                          (e.ErrorCode() & 0xFF) == SQLITE_CORRUPT ? kNotADatabaseError : read, e.Refused());
    }
    m_dataSource = path;
}

void AdoConnection::Close()
{
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception& e) {
        throw AdoErrorOf(e);
    }
}

// The gate other members use to reach the handle: a closed connection raises ObjectClosed instead
// of handing out an unopened database.
CppSQLite3DB& AdoConnection::Database()
{
    if (!m_db.IsOpen()) {
        RaiseObjectClosed();
    }
    return m_db;
}

// Compiles one statement after the Jet rewrite, binds every parameter by position and returns
// ExecuteUpdate's changed-row count. Compile and run errors become AdoComError here, and BindAll's
// count error already is one.
int AdoConnection::Execute(const std::wstring& sql, const std::vector<AdoVariant>& parameters)
{
    CppSQLite3DB& db = Database();
    try {
        CppSQLite3Statement statement = db.CompileStatement(CodePage::WideToUtf8(TranslateJetSql(sql)).c_str());
        BindAll(statement, parameters);
        return statement.ExecuteUpdate();
    } catch (const CppSQLite3Exception& e) {
        throw AdoErrorOf(e);
    }
}

// ---- AdoRecordset --------------------------------------------------------------------

void AdoRecordset::Open(const std::wstring& source, const std::shared_ptr<AdoConnection>& connection,
                        const std::vector<AdoVariant>& parameters)
{
    // Close first clears any earlier result, so a failed Open leaves the recordset closed with no
    // rows.
    Close();
    if (!connection) {
        Raise(AdoCode::InvalidPointer, L"");
    }
    CppSQLite3DB& db = connection->Database();
    const std::wstring trimmed = Trim(source);
    // A bare table name becomes SELECT * FROM with the name quoted; any other source is taken as
    // SQL after the Jet rewrite.
    const std::string sql = IsTableName(trimmed) ? "SELECT * FROM " + QuoteName(CodePage::WideToUtf8(TableNameText(trimmed)))
                                                 : CodePage::WideToUtf8(TranslateJetSql(trimmed));
    // The connection is kept only if a result set was opened; a statement that returns no rows
    // leaves the recordset closed.
    if (m_cursorType == adOpenForwardOnly) {
        OpenForwardOnly(db, sql, parameters);
        if (m_open) {
            m_connection = connection;
        }
        return;
    }
    try {
        // Rows can be written back when the query reads one table: its row id comes along
        // as an extra first column. Any query where that does not fit is read-only.
        static const std::regex plainSelect(R"(^\s*select\s+(?!distinct\b))", std::regex::icase);
        std::optional<CppSQLite3Statement> statement;
        bool withRowId = false;
        std::smatch match;
        // A SELECT that is not SELECT DISTINCT gets the row id put in front of its column list.
        // For example, "select a, b from t" becomes SELECT _ROWID_ AS "__AdoRowId", a, b from t.
        // If that form does not compile, the original is compiled instead and withRowId stays
        // false.
        if (std::regex_search(sql, match, plainSelect)) {
            const std::string injected = "SELECT _ROWID_ AS " + QuoteName(kRowIdColumn) + ", " + match.suffix().str();
            try {
                statement.emplace(db.CompileStatement(injected.c_str()));
                withRowId = true;
            } catch (const CppSQLite3Exception&) {
            }
        }
        if (!statement) {
            statement.emplace(db.CompileStatement(sql.c_str()));
        }
        BindAll(*statement, parameters);

        CppSQLite3Query query = statement->ExecuteQuery();
        const int columns = query.ColumnCount();
        if (columns == 0) {
            // A statement without rows ran; there is nothing to hold open.
            while (!query.IsDone()) {
                query.NextRow();
            }
            return;
        }
        // With the row id present, field k is read from result column k + first.
        const int first = withRowId ? 1 : 0;
        std::vector<AdoField> fields;
        std::string table;
        // oneTable starts true only when row ids are present. It turns false when any column has
        // no source table, as an expression has, or names a different table from the earlier
        // columns.
        bool oneTable = withRowId;
        for (int i = first; i < columns; ++i) {
            AdoField field = FieldTypeOf(query.ColumnDeclType(i));
            field.name = CodePage::Utf8ToWide(query.ColumnName(i));
            const std::string columnTable = query.ColumnTableName(i);
            if (columnTable.empty() || (!table.empty() && columnTable != table)) {
                oneTable = false;
            } else {
                table = columnTable;
                // The origin name is the table's own column name, which can differ from an alias
                // in the result. Writes and LoadRow use it, and a field without one cannot be set.
                field.column = query.ColumnOriginName(i);
                field.autoIncrement = db.TableColumnInfo(table.c_str(), field.column.c_str()).autoIncrement;
            }
            fields.push_back(std::move(field));
        }
        m_fields = std::move(fields);
        m_rows.clear();
        while (!query.IsDone()) {
            Row row;
            row.rowId = withRowId ? query.GetInt64(0) : 0;
            for (int i = first; i < columns; ++i) {
                row.values.push_back(AdoFieldValue(query, i, m_fields[static_cast<size_t>(i - first)]));
            }
            m_rows.push_back(std::move(row));
            query.NextRow();
        }
        // Updatable needs row ids and every column from one named table; otherwise AddNew and
        // SetFieldValue raise NotUpdatable.
        m_updatable = oneTable && !table.empty();
        m_table = table;
    } catch (const CppSQLite3Exception& e) {
        // The half-built fields and rows are dropped, and m_open is still false from the Close at
        // the start.
        m_fields.clear();
        m_rows.clear();
        throw AdoErrorOf(e);
    }
    // These are set only after the try block completes, so any throw leaves the recordset closed
    // and without a connection.
    m_connection = connection;
    m_position = 0;
    m_open = true;
}

// Keeps the compiled statement and the live query in members, with a single Row that
// ReadForwardRow overwrites on each step, so memory does not grow with the result. Fields get no
// origin column or table and m_updatable stays false, so the recordset is never writable.
void AdoRecordset::OpenForwardOnly(CppSQLite3DB& db, const std::string& sql, const std::vector<AdoVariant>& parameters)
{
    try {
        m_statement.emplace(db.CompileStatement(sql.c_str()));
        BindAll(*m_statement, parameters);
        m_query.emplace(m_statement->ExecuteQuery());
        const int columns = m_query->ColumnCount();
        if (columns == 0) {
            // A statement without rows ran; there is nothing to hold open.
            while (!m_query->IsDone()) {
                m_query->NextRow();
            }
            // Both are released so no statement stays alive while the recordset is closed.
            m_query.reset();
            m_statement.reset();
            return;
        }
        for (int i = 0; i < columns; ++i) {
            AdoField field = FieldTypeOf(m_query->ColumnDeclType(i));
            field.name = CodePage::Utf8ToWide(m_query->ColumnName(i));
            m_fields.push_back(std::move(field));
        }
        m_rows.assign(1, Row{});
        m_rows[0].values.resize(m_fields.size());
        ReadForwardRow();
    } catch (const CppSQLite3Exception& e) {
        // Close also releases the statement and query emplaced above; an AdoComError from
        // BindAll's count check is rethrown after the same cleanup.
        Close();
        throw AdoErrorOf(e);
    } catch (const AdoComError&) {
        Close();
        throw;
    }
    m_forwardOnly = true;
    m_movedOn = false;
    m_position = 0;
    m_open = true;
}

void AdoRecordset::ReadForwardRow()
{
    // At the end of the results the slot keeps the previous row's values; IsEOF and CurrentRow
    // check IsDone before anything reads it.
    if (m_query->IsDone()) {
        return;
    }
    Row& row = m_rows[0];
    for (size_t i = 0; i < m_fields.size(); ++i) {
        row.values[i] = AdoFieldValue(*m_query, static_cast<int>(i), m_fields[i]);
    }
}

void AdoRecordset::Close()
{
    m_query.reset();
    m_statement.reset();
    m_forwardOnly = false;
    m_movedOn = false;
    m_open = false;
    m_pending.reset();
    m_adding = false;
    m_changed.clear();
    m_fields.clear();
    m_rows.clear();
    m_position = 0;
    m_updatable = false;
    m_table.clear();
    m_connection.reset();
}

void AdoRecordset::CheckOpen() const
{
    if (!m_open) {
        RaiseObjectClosed();
    }
}

long AdoRecordset::RecordCount() const
{
    CheckOpen();
    // A forward-only recordset does not know its size, so it answers -1.
    return m_forwardOnly ? -1 : static_cast<long>(m_rows.size());
}

bool AdoRecordset::IsEOF() const
{
    CheckOpen();
    if (m_forwardOnly) {
        return m_query->IsDone();
    }
    // While a new row is pending the recordset is never at EOF, even with no rows. Otherwise EOF
    // means the position is past the last buffered row.
    return !m_adding && m_position >= m_rows.size();
}

void AdoRecordset::MoveFirst()
{
    CheckOpen();
    if (m_forwardOnly) {
        // Standing on the first row already is fine; anything else would read backwards.
        if (m_movedOn) {
            // m_movedOn is set by MoveNext, so in forward-only mode MoveFirst succeeds only before
            // the first MoveNext.
            Raise(AdoCode::CannotFetchBackward, L"Rowset does not support fetching backward.");
        }
        return;
    }
    if (m_pending) {
        Update(); // moving away saves the pending change, as the platform does
    }
    m_position = 0;
}

void AdoRecordset::MoveNext()
{
    CheckOpen();
    if (m_forwardOnly) {
        if (m_query->IsDone()) {
            Raise(AdoCode::NoCurrentRecord, L"Either BOF or EOF is True, or the current record has been deleted. "
                                            L"Requested operation requires a current record.");
        }
        // Set before stepping, so even a failed step blocks a later MoveFirst.
        m_movedOn = true;
        try {
            m_query->NextRow();
            ReadForwardRow();
        } catch (const CppSQLite3Exception& e) {
            throw AdoErrorOf(e);
        }
        return;
    }
    if (m_pending) {
        Update();
    }
    // Moving from the last row to position size is allowed and makes IsEOF true; one more move
    // raises NoCurrentRecord.
    if (m_position >= m_rows.size()) {
        Raise(AdoCode::NoCurrentRecord, L"Either BOF or EOF is True, or the current record has been deleted. "
                                        L"Requested operation requires a current record.");
    }
    ++m_position;
}

// A linear search ignoring case; among duplicate names the first field wins.
size_t AdoRecordset::FieldIndex(const std::wstring& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (TextCase::EqualsIgnoringCase(m_fields[i].name, name)) {
            return i;
        }
    }
    Raise(AdoCode::ItemNotFound,
          L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

const AdoRecordset::Row& AdoRecordset::CurrentRow() const
{
    // A pending edit or new row is what field reads see until it is saved or cancelled.
    if (m_pending) {
        return *m_pending;
    }
    if (m_forwardOnly ? m_query->IsDone() : m_position >= m_rows.size()) {
        Raise(AdoCode::NoCurrentRecord, L"Either BOF or EOF is True, or the current record has been deleted. "
                                        L"Requested operation requires a current record.");
    }
    // In forward-only mode m_position is never changed from 0, so this reads the single slot.
    return m_rows[m_position];
}

const AdoVariant& AdoRecordset::FieldValue(const std::wstring& name) const
{
    CheckOpen();
    const size_t index = FieldIndex(name);
    return CurrentRow().values[index];
}

// Saves any pending change first, then starts a new row with every value Empty and no field marked
// changed.
void AdoRecordset::AddNew()
{
    CheckOpen();
    if (!m_updatable) {
        Raise(AdoCode::NotUpdatable, L"Current Recordset does not support updating. This may be a limitation of "
                                     L"the provider, or of the selected locktype.");
    }
    if (m_pending) {
        Update();
    }
    Row row;
    row.values.assign(m_fields.size(), AdoVariant::Empty());
    m_pending = std::move(row);
    m_changed.assign(m_fields.size(), false);
    m_adding = true;
}

// The value is converted to the field's type before anything is stored, so an overflow, mismatch
// or length error raises before the pending row is touched. The length check counts the wide
// characters of the converted text, so a VARCHAR(5) field rejects "abcdef" with DataOverflow.
void AdoRecordset::SetFieldValue(const std::wstring& name, const AdoVariant& value)
{
    CheckOpen();
    const size_t index = FieldIndex(name);
    const AdoField& field = m_fields[index];
    // Expression columns have no origin column and cannot be written even in an updatable
    // recordset.
    if (!m_updatable || field.column.empty()) {
        Raise(AdoCode::NotUpdatable, L"Current Recordset does not support updating. This may be a limitation of "
                                     L"the provider, or of the selected locktype.");
    }
    if (field.autoIncrement) {
        Raise(AdoCode::NotUpdatable, L"Field '" + field.name + L"' cannot be updated.");
    }
    AdoVariant stored;
    if (field.type == VT_EMPTY) {
        // An untyped field stores Empty as Null and any other value as given.
        stored = value.vt == VT_EMPTY ? AdoVariant::Null() : value;
    } else {
        switch (ConvertVariant(value, field.type, stored)) {
        case AdoConvertResult::Ok:
            break;
        case AdoConvertResult::Overflow:
            Raise(AdoCode::DataOverflow, L"The value is too large for field '" + field.name + L"'.");
        case AdoConvertResult::Mismatch:
            Raise(AdoCode::CannotConvert, L"Data type mismatch: field '" + field.name + L"' cannot hold the value.");
        }
    }
    if (stored.vt == VT_BSTR && field.maxLength > 0 && static_cast<int>(stored.bstrVal.size()) > field.maxLength) {
        Raise(AdoCode::DataOverflow, L"The field '" + field.name + L"' is too small to accept the amount of data "
                                         L"you attempted to add.");
    }
    if (!m_pending) {
        // Writing a field of the current row starts editing it.
        m_pending = CurrentRow();
        // The copy of the current row keeps its row id, which Update uses in its WHERE clause.
        m_changed.assign(m_fields.size(), false);
        m_adding = false;
    }
    m_pending->values[index] = std::move(stored);
    m_changed[index] = true;
}

// Re-reads one row by row id, selecting the origin columns in field order, so the buffered row
// shows values as stored, including column defaults. A row id that no longer exists raises
// RowNotFound.
AdoRecordset::Row AdoRecordset::LoadRow(int64_t rowId)
{
    CppSQLite3DB& db = m_connection->Database();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < m_fields.size(); ++i) {
        sql += (i ? ", " : "") + QuoteName(m_fields[i].column);
    }
    sql += " FROM " + QuoteName(m_table) + " WHERE _ROWID_ = ?";
    CppSQLite3Statement statement = db.CompileStatement(sql.c_str());
    statement.Bind(1, rowId);
    CppSQLite3Query query = statement.ExecuteQuery();
    if (query.IsDone()) {
        Raise(AdoCode::RowNotFound, L"Row cannot be located for updating. Some values may have been changed since "
                                    L"it was last read.");
    }
    Row row;
    row.rowId = rowId;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        row.values.push_back(AdoFieldValue(query, static_cast<int>(i), m_fields[i]));
    }
    return row;
}

// An added row becomes an INSERT of its changed columns. An edited row becomes an UPDATE of only
// its changed columns by row id, and an edit with nothing changed writes nothing. In every case
// the row is then reloaded: it replaces the current buffered row, or for an insert is appended and
// becomes current.
void AdoRecordset::Update()
{
    CheckOpen();
    if (!m_pending) {
        return;
    }
    if (!m_connection || m_connection->State() != adStateOpen) {
        RaiseObjectClosed();
    }
    CppSQLite3DB& db = m_connection->Database();
    try {
        std::vector<size_t> changed;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (m_changed[i]) {
                changed.push_back(i);
            }
        }
        int64_t rowId = m_pending->rowId;
        if (m_adding) {
            std::string sql = "INSERT INTO " + QuoteName(m_table);
            if (changed.empty()) {
                // With no field set, DEFAULT VALUES lets every column take its default.
                sql += " DEFAULT VALUES";
            } else {
                std::string names;
                std::string marks;
                for (const size_t i : changed) {
                    names += (names.empty() ? "" : ", ") + QuoteName(m_fields[i].column);
                    marks += marks.empty() ? "?" : ", ?";
                }
                // Example: changed fields a and c give INSERT INTO "t" ("a", "c") VALUES (?, ?),
                // bound below in the same order.
                sql += " (" + names + ") VALUES (" + marks + ")";
            }
            CppSQLite3Statement statement = db.CompileStatement(sql.c_str());
            for (size_t n = 0; n < changed.size(); ++n) {
                BindVariant(statement, static_cast<int>(n + 1), m_pending->values[changed[n]]);
            }
            statement.ExecuteUpdate();
            // The new row's id comes from LastRowId and is used by LoadRow below.
            rowId = db.LastRowId();
        } else if (!changed.empty()) {
            std::string sql = "UPDATE " + QuoteName(m_table) + " SET ";
            for (size_t n = 0; n < changed.size(); ++n) {
                sql += (n ? ", " : "") + QuoteName(m_fields[changed[n]].column) + " = ?";
            }
            sql += " WHERE _ROWID_ = ?";
            CppSQLite3Statement statement = db.CompileStatement(sql.c_str());
            for (size_t n = 0; n < changed.size(); ++n) {
                BindVariant(statement, static_cast<int>(n + 1), m_pending->values[changed[n]]);
            }
            statement.Bind(static_cast<int>(changed.size() + 1), rowId);
            // Zero changed rows means no row has that row id any more.
            if (statement.ExecuteUpdate() == 0) {
                Raise(AdoCode::RowNotFound, L"Row cannot be located for updating. Some values may have been "
                                            L"changed since it was last read.");
            }
        }
        Row saved = LoadRow(rowId);
        if (m_adding) {
            // A new row goes to the end of the buffer whatever order the query had.
            m_rows.push_back(std::move(saved));
            m_position = m_rows.size() - 1;
        } else {
            m_rows[m_position] = std::move(saved);
        }
    } catch (const CppSQLite3Exception& e) {
        // The pending change stays, for the caller to cancel or retry.
        throw AdoErrorOf(e);
    }
    // Cleared only after success, so any throw above, including RowNotFound, leaves the edit
    // pending.
    m_pending.reset();
    m_changed.clear();
    m_adding = false;
}

// Drops the pending edit; the buffered row is untouched because SetFieldValue only ever wrote to
// the pending copy.
void AdoRecordset::CancelUpdate()
{
    m_pending.reset();
    m_changed.clear();
    m_adding = false;
}

// Converts a column's stored value to the field's declared type where the storage allows it, and
// otherwise returns the value as stored. For example, a BOOLEAN column holding 2 reads as true,
// while a DATE column holding text that ParseOleDate cannot read comes back as that text.
AdoVariant AdoFieldValue(const CppSQLite3Query& query, int column, const AdoField& field)
{
    const int storage = query.ColumnType(column);
    if (storage == SQLITE_NULL) {
        return AdoVariant::Null();
    }
    // The value as text, asked for only where a text is wanted: SQLite makes one of a number.
    const auto text = [&] { return std::string_view(query.GetText(column)); };
    const auto asStored = [&]() -> AdoVariant {
        switch (storage) {
        case SQLITE_INTEGER: {
            const int64_t v = query.GetInt64(column);
            // Integers outside the 32-bit range come back as doubles: 5000000000 becomes R8 5e9.
            return v >= INT32_MIN && v <= INT32_MAX ? AdoVariant::I4(static_cast<int32_t>(v))
                                                    : AdoVariant::R8(static_cast<double>(v));
        }
        case SQLITE_FLOAT:
            return AdoVariant::R8(query.GetDouble(column));
        case SQLITE_BLOB:
            return AdoVariant::Bytes(query.GetBlob(column));
        default:
            return AdoVariant::Text(CodePage::Utf8ToWide(text()));
        }
    };
    const bool isNumber = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    AdoVariant converted;
    switch (field.type) {
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI4:
    case VT_INT:
        // For an I4 field an in-range integer is returned directly. Out-of-range integers and the
        // other integer types go through ConvertVariant from a double, and if that fails the
        // stored value is returned unconverted.
        if (storage == SQLITE_INTEGER && field.type == VT_I4) {
            // What the conversion below gives a whole number in range, without the detour.
            const int64_t v = query.GetInt64(column);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                return AdoVariant::I4(static_cast<int32_t>(v));
            }
        }
        if (storage == SQLITE_INTEGER &&
            ConvertVariant(AdoVariant::R8(static_cast<double>(query.GetInt64(column))), field.type, converted) ==
                AdoConvertResult::Ok) {
            return converted;
        }
        return asStored();
    case VT_BOOL:
        return isNumber ? AdoVariant::Bool(query.GetDouble(column) != 0.0) : asStored();
    case VT_R4:
        return isNumber ? AdoVariant::R4(static_cast<float>(query.GetDouble(column))) : asStored();
    case VT_R8:
        return isNumber ? AdoVariant::R8(query.GetDouble(column)) : asStored();
    case VT_CY:
        // Currency holds ten-thousandths rounded to the nearest one: a stored 1.2345 becomes
        // Currency(12345), the inverse of the division in BindVariant.
        return isNumber ? AdoVariant::Currency(std::llround(query.GetDouble(column) * 10000.0)) : asStored();
    case VT_DECIMAL:
        // A blob is never parsed as a decimal; text and numbers are read through their text form.
        if (storage != SQLITE_BLOB) {
            if (const auto decimal = AdoDecimal::Parse(text())) {
                return AdoVariant::Decimal(*decimal);
            }
        }
        return asStored();
    case VT_DATE:
        // Text is parsed as a date, numbers are taken as OLE date serials, and blobs or unparsable
        // text are returned as stored.
        if (storage == SQLITE_TEXT) {
            if (const auto date = ParseOleDate(text())) {
                return AdoVariant::Date(*date);
            }
        } else if (isNumber) {
            return AdoVariant::Date(query.GetDouble(column));
        }
        return asStored();
    case VT_BSTR:
        // A number stored in a text column comes back as SQLite's text form of it.
        return storage == SQLITE_BLOB ? asStored() : AdoVariant::Text(CodePage::Utf8ToWide(text()));
    default:
        return asStored();
    }
}
