#include "ecg/review/StoreRows.h"

#include "common/store/AdoDatabase.h"
#include "common/text/CodePage.h"
#include "common/text/TextCase.h"
#include "ecg/review/CaseFilter.h"

#include <charconv>
#include <climits>
#include <sqlite3.h>

StoreRows::StoreRows(CADODatabase& database, const CaseQuery& query)
{
    const std::shared_ptr<AdoConnection> connection = database.GetActiveConnection();
    if (!connection) {
        throw AdoComError(AdoCode::InvalidPointer, L"");
    }
    m_connection = connection;
    try {
        m_statement.emplace(connection->Database().CompileStatement(CodePage::WideToUtf8(query.text).c_str()));
        BindAll(*m_statement, CaseQueryValues(query));
        m_rows.emplace(m_statement->ExecuteQuery());
        for (int i = 0; i < m_rows->ColumnCount(); ++i) {
            AdoField field = FieldTypeOf(m_rows->ColumnDeclType(i));
            field.name = CodePage::Utf8ToWide(m_rows->ColumnName(i));
            m_fields.push_back(std::move(field));
        }
    } catch (const CppSQLite3Exception& e) {
        throw AdoErrorOf(e);
    }
}

int StoreRows::ColumnIndex(std::wstring_view name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (TextCase::EqualsIgnoringCase(m_fields[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::wstring StoreRows::Text(int column) const
{
    std::wstring text;
    VariantToText(AdoFieldValue(*m_rows, column, m_fields[static_cast<size_t>(column)]), text);
    return text;
}

bool StoreRows::Utf8Text(int column, std::string_view& text, NumberDigits& digits) const
{
    // What AdoFieldValue and VariantToText make of these, without the wide text between.
    const AdoVarType type = m_fields[static_cast<size_t>(column)].type;
    switch (m_rows->ColumnType(column)) {
    case SQLITE_NULL:
        text = "";
        return true;
    case SQLITE_TEXT:
        // Every field but a date or a decimal one takes a stored text as it is.
        if (type == VT_DATE || type == VT_DECIMAL) {
            return false;
        }
        // As far as its first NUL, as the recordset reads it.
        if (const char* stored = m_rows->GetText(column)) {
            text = stored;
        } else {
            text = "";
        }
        return true;
    case SQLITE_INTEGER: {
        // A whole field, or one without a declared type, keeps a number in its range as it is.
        if (type != VT_I4 && type != VT_EMPTY) {
            return false;
        }
        const int64_t value = m_rows->GetInt64(column);
        if (value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        char* const end = std::to_chars(digits.data(), digits.data() + digits.size() - 1, value).ptr;
        *end = '\0';
        text = std::string_view(digits.data(), static_cast<size_t>(end - digits.data()));
        return true;
    }
    default:
        return false;
    }
}
