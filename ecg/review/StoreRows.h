// The case store's rows read straight on its SQLite connection, one step at a time, for the
// review page's list and the CSV export: they read many rows once each, and the recordset's
// bookkeeping for every row was most of their cost. Values and texts come out as the recordset
// gives them, and a failure leaves as the provider's error (AdoComError), as a recordset's would.
#pragma once

#include "common/store/AdoProvider.h"
#include "common/store/CppSQLite3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CADODatabase;
struct CaseQuery;

class StoreRows {
public:
    // Compiles the query with its values bound and stands on its first row.
    StoreRows(CADODatabase& database, const CaseQuery& query);

    // Calls visit(rows) for every row, in the statement's order.
    template <typename Visit>
    void ForEach(Visit&& visit)
    {
        try {
            for (; !m_rows->IsDone(); m_rows->NextRow()) {
                visit(*this);
            }
        } catch (const CppSQLite3Exception& e) {
            throw AdoErrorOf(e);
        }
    }

    // The first column of that name, ignoring case as the recordset finds a field; -1 for none.
    int ColumnIndex(std::wstring_view name) const;

    int Id() const { return m_rows->GetInt(0); }
    // The column of the current row as text, as the recordset reads a field as text.
    std::wstring Text(int column) const;

    // The digits of a whole number, which Utf8Text may keep its text in.
    using NumberDigits = std::array<char, 24>;
    // The same text as UTF-8 when it is that without a conversion: a NULL (empty), a stored
    // text the field takes as it is, a whole number the field keeps as one (its digits, written
    // into digits). The text, read as Utf8ToWide reads it, is then Text's; a NUL follows it, and
    // it stays valid until the next row. False for what only Text gives (dates, other numbers,
    // blobs), and nothing of the value has been converted then.
    bool Utf8Text(int column, std::string_view& text, NumberDigits& digits) const;

private:
    std::shared_ptr<AdoConnection> m_connection; // the statement's connection stays while it runs
    std::optional<CppSQLite3Statement> m_statement;
    std::optional<CppSQLite3Query> m_rows; // after the statement: it goes first
    std::vector<AdoField> m_fields;
};
