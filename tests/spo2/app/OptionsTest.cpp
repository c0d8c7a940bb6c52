/*
 * Checks ParseOptions and ParseCommandLine, which fill the process-wide map behind GetOptions from
 * "--key=value" arguments, and checks the map's lookups. The parameterised cases pin the grammar.
 * An argument counts only if it starts with two minus signs and has a non-empty key before its
 * first equals sign. The value is everything after that sign, untrimmed, and a later duplicate
 * replaces an earlier one. Tests clear the shared map so one parse does not leak into another.
 */
#include "spo2/app/Options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct GrammarCase {
    const char* name;
    std::vector<const wchar_t*> args; // after the program path
    std::map<std::wstring, std::wstring> expected;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const GrammarCase& c, std::ostream* out) { *out << c.name; }

class OptionGrammar : public ::testing::TestWithParam<GrammarCase> {
protected:
    void SetUp() override { GetOptions().Clear(); }
    void TearDown() override { GetOptions().Clear(); }
};

TEST_P(OptionGrammar, FillsTheMapByTheGrammar)
{
    // The first entry is the program path and is skipped like a real argv[0].
    std::vector<const wchar_t*> argv{L"/opt/SpO2/SpO2"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    // ParseOptions takes wide arguments, while ParseCommandLine below takes narrow ones and
    // converts them.
    ParseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(GetOptions().Entries(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OptionGrammar,
    ::testing::Values(
        GrammarCase{"OneOption", {L"--Log=true"}, {{L"Log", L"true"}}},
        GrammarCase{"NoEqualsSign", {L"--Log"}, {}},
        GrammarCase{"OneMinusSign", {L"-Log=true"}, {}},
        GrammarCase{"EmptyKey", {L"--=x"}, {}},
        GrammarCase{"FirstEqualsSignDecides", {L"--=a=b"}, {}},
        GrammarCase{"NoMinusSigns", {L"Log=true"}, {}},
        GrammarCase{"ValueKeepsLaterEqualsSigns", {L"--a=b=c"}, {{L"a", L"b=c"}}},
        GrammarCase{"EmptyValue", {L"--a="}, {{L"a", L""}}},
        GrammarCase{"LastOneWins", {L"--x=1", L"--x=2"}, {{L"x", L"2"}}},
        GrammarCase{"NothingTrimmed", {L"-- a = b "}, {{L" a ", L" b "}}},
        GrammarCase{"KeyKeepsItsCase", {L"--log=true"}, {{L"log", L"true"}}},
        GrammarCase{"OthersIgnored", {L"plain", L"--btauth=1234", L"--scanlimit=none"},
            {{L"btauth", L"1234"}, {L"scanlimit", L"none"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Options, KeysAreCaseSensitive)
{
    GetOptions().Clear();
    const char* argv[] = {"SpO2", "--log=true"};
    // The key is stored as written, so a lookup with a different case finds nothing.
    ASSERT_TRUE(ParseCommandLine(2, argv));
    EXPECT_FALSE(GetOptions().IsTrue(L"Log"));
    EXPECT_TRUE(GetOptions().IsTrue(L"log"));
    GetOptions().Clear();
}

TEST(Options, ProgramPathIsNeverAnOption)
{
    GetOptions().Clear();
    const char* argv[] = {"--Log=true"};
    ASSERT_TRUE(ParseCommandLine(1, argv));
    EXPECT_EQ(GetOptions().Count(), 0u);
    // A null argv with a nonzero count is refused with false.
    EXPECT_FALSE(ParseCommandLine(3, nullptr));
}

TEST(Options, Utf8ArgumentsBecomeWideText)
{
    GetOptions().Clear();
    const char* argv[] = {"SpO2", "--AutoSetDevID=\xC3\xA9t\xC3\xA9"};
    ParseCommandLine(2, argv);
    // The UTF-8 bytes of the argument are converted, so the value compares equal to its wide form.
    EXPECT_EQ(GetOptions().Value(L"AutoSetDevID"), L"\u00e9t\u00e9");
    GetOptions().Clear();
}

TEST(Options, ArgumentsAreNotEchoed)
{
    GetOptions().Clear();
    const char* argv[] = {"SpO2", "--btauth=8642", "--Log=true"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ParseCommandLine(3, argv);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Neither output stream may contain the value, yet the map still holds it.
    EXPECT_EQ(out.find("8642"), std::string::npos);
    EXPECT_EQ(err.find("8642"), std::string::npos);
    EXPECT_EQ(GetOptions().Value(L"btauth"), L"8642");
    GetOptions().Clear();
}

// Readers on several threads look up keys nobody gave; the map must stay as parsed.
TEST(Options, LookupsFromManyThreadsNeverChangeTheMap)
{
    GetOptions().Clear();
    const char* argv[] = {"SpO2", "--Log=true", "--ReSendNum=3"};
    ParseCommandLine(3, argv);
    const auto before = GetOptions().Entries();

    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([t, &wrong] {
            const OptionMap& options = GetOptions();
            for (int i = 0; i < 2000; ++i) {
                // Lookups of keys never given must return an empty value and must not add the key,
                // so the map still has exactly two entries afterwards.
                if (!options.Value(L"missing" + std::to_wstring(t * 10000 + i)).empty()) {
                    ++wrong;
                }
                if (options.IsTrue(L"ShowErrPack") || !options.IsTrue(L"Log") || options.Value(L"ReSendNum") != L"3") {
                    ++wrong;
                }
            }
        });
    }
    for (auto& r : readers) {
        r.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(GetOptions().Entries(), before);
    EXPECT_EQ(GetOptions().Count(), 2u);
    GetOptions().Clear();
}

} // namespace
