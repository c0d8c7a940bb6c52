#include "common/store/FoldedLike.h"

#include "common/store/CppSQLite3.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct LikeCase {
    const char* pattern;
    const char* text;
    std::optional<char32_t> escape;
    bool matches;
};

// Patterns as the case filter writes them ("%" around the typed text) and the corners of '%',
// '_' and the escape.
constexpr LikeCase kLikeCases[] = {
    {"%иван%", "Иванов", {}, true},
    {"%ИВАН%", "иванов", {}, true},
    {"%σοφία%", "ΣΟΦΊΑ Παπαδοπούλου", {}, true},
    {"%σ", "ΟΔΥΣΣΕΥΣ", {}, true},          // final and medial sigma fold alike
    {"%όδυσσευς", "ΌΔΥΣΣΕΥΣ", {}, true},
    {"%éloïse%", "ÉLOÏSE Müller", {}, true},
    {"%müller", "MÜLLER", {}, true},
    {"%łódź%", "ŁÓDŹ", {}, true},
    {"%ǆ%", "Ǆ", {}, true},                 // Latin Extended-B
    {"%ա%", "Արամ", {}, true},             // Armenian
    {"%e%", "É", {}, false},                // case, not accents
    {"%иван%", "Ивакин", {}, false},
    {"li", "Li", {}, true},
    {"li", "Lis", {}, false},
    {"l_", "Lö", {}, true},                 // '_' is one character, not one byte
    {"l_", "Lö!", {}, false},
    {"%", "", {}, true},
    {"_", "", {}, false},
    {"", "", {}, true},
    {"a%b%c", "aXbYbZc", {}, true},
    {"a%b%c", "aXbYbZ", {}, false},
    {"%\\%%", "50% sure", U'\\', true},
    {"%\\%%", "50 sure", U'\\', false},
    {"%\\_%", "an_na", U'\\', true},
    {"%\\_%", "anna", U'\\', false},
    {"abc\\", "abc", U'\\', false},         // an escape at the end matches nothing
    {"%\xff%", "a\xff" "b", {}, true},     // an invalid byte matches itself
    {"%\xff%", "ab", {}, false},
};

TEST(FoldedLikeTest, MatchesIgnoringCaseInEveryScript)
{
    for (const LikeCase& c : kLikeCases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(FoldedLikeMatches(c.pattern, c.text, c.escape), c.matches);
    }
}

// The operator of a connection with the function in place, with bound values, NULLs and a bad
// escape as SQLite's own treats them.
TEST(FoldedLikeTest, TakesThePlaceOfTheLikeOperator)
{
    CppSQLite3DB db;
    db.Open(":memory:");
    ASSERT_TRUE(RegisterFoldedLike(db.Handle()));
    const auto like = [&](const char* text, const char* pattern) {
        CppSQLite3Statement statement = db.CompileStatement("SELECT ? LIKE '%' || ? || '%'");
        statement.Bind(1, text);
        statement.Bind(2, pattern);
        CppSQLite3Query query = statement.ExecuteQuery();
        return query.FieldIsNull(0) ? -1 : query.GetInt(0);
    };
    EXPECT_EQ(like("Анна Петрова", "петр"), 1);
    EXPECT_EQ(like("Анна Петрова", "иван"), 0);
    EXPECT_EQ(db.ExecuteScalar("SELECT 'ÅSA' LIKE 'åsa'"), 1);
    EXPECT_EQ(db.ExecuteScalar("SELECT 'a_b' LIKE '%!_%' ESCAPE '!'"), 1);
    EXPECT_EQ(db.ExecuteScalar("SELECT (NULL LIKE 'a') IS NULL"), 1);
    EXPECT_EQ(db.ExecuteScalar("SELECT ('a' LIKE NULL) IS NULL"), 1);
    EXPECT_THROW(db.ExecuteScalar("SELECT 'a' LIKE 'a' ESCAPE 'xy'"), CppSQLite3Exception);
}

} // namespace
