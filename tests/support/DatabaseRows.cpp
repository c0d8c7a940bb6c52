#include "tests/support/DatabaseRows.h"

#include "common/store/CppSQLite3.h"

std::string DatabaseRows(const std::filesystem::path& file, const std::string& sql)
{
    CppSQLite3DB db;
    db.Open(file.string().c_str(), false);
    CppSQLite3Table table = db.GetTable(sql.c_str());
    std::string out;
    for (int r = 0; r < table.NumRows(); ++r) {
        table.SetRow(r);
        for (int c = 0; c < table.NumFields(); ++c) {
            out += c ? "|" : "";
            out += table.FieldIsNull(c) ? "NULL" : table.GetText(c);
        }
        out += "\n";
    }
    return out;
}
