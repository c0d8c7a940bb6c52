#include "tests/support/DatabaseRows.h"

#include <sqlite3.h>

#include <stdexcept>

// Read straight through SQLite, read-only: a test looks at a store wherever it lies, also in a
// folder where the programs' own wrapper would not open one.
std::string DatabaseRows(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(file.string() + ": " + why);
    }
    sqlite3_stmt* statement = nullptr;
    std::string out;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            out += c ? "|" : "";
            const unsigned char* text = sqlite3_column_text(statement, c);
            out += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        out += "\n";
        result = SQLITE_OK;
    }
    const std::string why = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (result != SQLITE_DONE) {
        throw std::runtime_error(file.string() + ": " + why);
    }
    return out;
}
