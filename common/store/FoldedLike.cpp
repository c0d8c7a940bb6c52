/*
 * Replaces SQLite's like() on a connection with a matcher that folds case across Unicode, and also
 * offers the same matching to callers outside SQL. Both the pattern and the text are decoded from
 * UTF-8 leniently and folded a character at a time. The pattern is then parsed into tokens, and a
 * greedy matcher runs over the text, backing off to the most recent '%'. In SQL, the parsed
 * pattern is kept as auxiliary data on the statement, so a pattern that does not change is parsed
 * only once.
 */
#include "common/store/FoldedLike.h"

#include <QChar>

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// An invalid byte becomes a code point no valid character decodes to, so it matches only itself.
constexpr char32_t kInvalidByteBase = 0xDC00;

// The next character of UTF-8 text at `at`, which moves past it. A byte that starts no valid
// sequence (a stray continuation, an overlong form, a surrogate, a cut end) is one character.
char32_t NextCharacter(std::string_view text, size_t& at)
{
    // Callers must keep `at` below text.size(). For example, "\xC3\xA9" decodes as (0xC3 & 0x1F)
    // << 6 | (0xA9 & 0x3F) = 0xE9, and `at` moves on by 2.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // A lead byte of 0x80–0xBF or 0xF8–0xFF gives extra 0, which fails the valid check below and
    // so falls back to a single byte.
    const size_t extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    char32_t value = lead & (0x3F >> extra);
    bool valid = extra != 0 && at + extra < text.size();
    for (size_t i = 1; valid && i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        valid = (next & 0xC0) == 0x80;
        value = (value << 6) | (next & 0x3F);
    }
    // The overlong "\xC0\x80" decodes to 0, which is below kLeast[1] (0x80). It therefore comes
    // back as kInvalidByteBase + 0xC0.
    if (!valid || value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kInvalidByteBase + lead;
    }
    at += extra + 1;
    return value;
}

char32_t Fold(char32_t c)
{
    // ASCII letters are lowered here without calling into Qt; every other character takes Qt's
    // full case folding.
    return c < 0x80 ? (c >= U'A' && c <= U'Z' ? c + 0x20 : c) : QChar::toCaseFolded(c);
}

void DecodeFolded(std::string_view text, std::u32string& out)
{
    out.clear();
    for (size_t at = 0; at < text.size();) {
        out.push_back(Fold(NextCharacter(text, at)));
    }
}

struct Token {
    enum class Kind : uint8_t { Character, One, Any };
    Kind kind;
    char32_t character; // folded
};

struct Pattern {
    std::string source;
    std::optional<char32_t> escape;
    std::vector<Token> tokens;
    bool matchesNothing = false; // an escape with nothing after it
};

// The escape is compared with the raw character before any wildcard test, so an escape of '%' or
// '_' makes that character a literal. A run of '%' collapses into one Any token, so the matcher
// has fewer tokens to back off over.
std::unique_ptr<Pattern> Parse(std::string_view source, std::optional<char32_t> escape)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->source = source;
    pattern->escape = escape;
    for (size_t at = 0; at < source.size();) {
        const char32_t c = NextCharacter(source, at);
        if (escape && c == *escape) {
            if (at >= source.size()) {
                pattern->matchesNothing = true;
                break;
            }
            pattern->tokens.push_back({Token::Kind::Character, Fold(NextCharacter(source, at))});
        } else if (c == U'%') {
            if (pattern->tokens.empty() || pattern->tokens.back().kind != Token::Kind::Any) {
                pattern->tokens.push_back({Token::Kind::Any, 0});
            }
        } else if (c == U'_') {
            pattern->tokens.push_back({Token::Kind::One, 0});
        } else {
            pattern->tokens.push_back({Token::Kind::Character, Fold(c)});
        }
    }
    return pattern;
}

// Wildcard matching that, on a mismatch, lets the last '%' take one more character.
bool Matches(const Pattern& pattern, std::u32string_view text)
{
    if (pattern.matchesNothing) {
        return false;
    }
    const std::vector<Token>& tokens = pattern.tokens;
    const size_t n = tokens.size();
    size_t p = 0;
    size_t t = 0;
    size_t starToken = n; // none yet
    size_t starText = 0;
    while (t < text.size()) {
        if (p < n && (tokens[p].kind == Token::Kind::One ||
                      (tokens[p].kind == Token::Kind::Character && tokens[p].character == text[t]))) {
            ++p;
            ++t;
        } else if (p < n && tokens[p].kind == Token::Kind::Any) {
            starToken = p++;
            starText = t;
        } else if (starToken != n) {
            p = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Any '%' tokens left at the end match the empty rest of the text.
    while (p < n && tokens[p].kind == Token::Kind::Any) {
        ++p;
    }
    return p == n;
}

std::string_view TextOf(sqlite3_value* value)
{
    // sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that of the
    // UTF-8 text just obtained.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) {
        return {};
    }
    return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
}

void FoldedLike(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // like(pattern, text[, escape]) stands for "text LIKE pattern [ESCAPE escape]"; a NULL
    // anywhere gives NULL, as SQLite's own does.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        // Returning without setting a result makes the call's value NULL.
        return;
    }
    const std::string_view source = TextOf(argv[0]);
    const std::string_view text = TextOf(argv[1]);
    sqlite3* db = sqlite3_context_db_handle(context);
    if (static_cast<long long>(source.size()) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::optional<char32_t> escape;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            return;
        }
        const std::string_view escapeText = TextOf(argv[2]);
        size_t at = 0;
        // An invalid byte also counts as one character here, so it is accepted as an escape.
        const char32_t c = escapeText.empty() ? 0 : NextCharacter(escapeText, at);
        if (escapeText.empty() || at != escapeText.size()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = c;
    }
    // A pattern made of constants and bound values stays with the statement, parsed once.
    std::unique_ptr<Pattern> parsed;
    const auto* kept = static_cast<const Pattern*>(sqlite3_get_auxdata(context, 0));
    // The kept pattern is reused only when both the source and the escape are the same, because a
    // column value can change the pattern from one row to the next.
    if (!kept || kept->escape != escape || kept->source != source) {
        parsed = Parse(source, escape);
        kept = parsed.get();
    }
    // This buffer is reused by every call on a thread, so its capacity carries over from one call
    // to the next.
    thread_local std::u32string folded;
    DecodeFolded(text, folded);
    sqlite3_result_int(context, Matches(*kept, folded) ? 1 : 0);
    // The match runs before the pattern is handed over, since SQLite may destroy auxiliary data as
    // soon as it is set.
    if (parsed) {
        sqlite3_set_auxdata(context, 0, parsed.release(), [](void* p) { delete static_cast<Pattern*>(p); });
    }
}

} // namespace

bool RegisterFoldedLike(sqlite3* db)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // Overriding both arities also replaces the LIKE operator, with and without ESCAPE. Because of
    // &&, the 3-argument form is not registered when the 2-argument one fails.
    return sqlite3_create_function(db, "like", 2, flags, nullptr, FoldedLike, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "like", 3, flags, nullptr, FoldedLike, nullptr, nullptr) == SQLITE_OK;
}

bool FoldedLikeMatches(std::string_view pattern, std::string_view text, std::optional<char32_t> escape)
{
    // This path keeps no cache, so the pattern is parsed again on every call.
    std::u32string folded;
    DecodeFolded(text, folded);
    return Matches(*Parse(pattern, escape), folded);
}
