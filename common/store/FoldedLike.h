// LIKE for the case store that ignores case in every script, as the Access database the
// programs were made for did: '%', '_' and ESCAPE work as in SQLite's own operator, but two
// characters match when their Unicode case foldings agree (Я and я, Σ, σ and ς, É and é),
// not only ASCII letters.
#pragma once

#include <optional>
#include <string_view>

struct sqlite3;

// Puts the folding like(pattern, text) and like(pattern, text, escape) in place of SQLite's
// on one connection; every LIKE of its statements then uses them. False when SQLite refused.
bool RegisterFoldedLike(sqlite3* db);

// The match itself, on UTF-8 texts: '%' any run of characters, '_' one character, the escape
// character (when given) takes the next character literally; an escape at the end of the
// pattern matches nothing. Invalid UTF-8 bytes stand for themselves.
bool FoldedLikeMatches(std::string_view pattern, std::string_view text, std::optional<char32_t> escape = {});
