// What another program sees in a database file: the rows of a query as "a|b|NULL" lines.
#pragma once

#include <filesystem>
#include <string>

std::string DatabaseRows(const std::filesystem::path& file, const std::string& sql);
