// Numbers in dialog controls: GetDlgItemInt reads a whole signed number with blanks around
// it, 0 and "not translated" for anything else; SetDlgItemInt writes one back.
#include "platform/WholeNumber.h"
#include "platform/dialogs/TemplateDialog.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <climits>
#include <ostream>
#include <string>

namespace {

// One row of the table: the text put in the edit, the number both GetDlgItemInt and
// ReadWholeNumber should give, and whether the text counts as translated; name labels the
// generated test.
struct ReadCase {
    const char* name;
    const wchar_t* text;
    int value;
    bool translated;
};

// Lets gtest show a case by its name rather than by its bytes when a check fails.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class GetDlgItemIntTable : public ::testing::TestWithParam<ReadCase> {};

// CDlgInput holds one edit, 1049, and one static, 1166.
constexpr int kEdit = 1049;
constexpr int kStatic = 1166;

TEST_P(GetDlgItemIntTable, ReadsTheEditAsWindowsDoes)
{
    TestApp();
    const ReadCase& c = GetParam();
    TemplateDialog dialog(QStringLiteral("CDlgInput"));
    dialog.GetDlgItem<QLineEdit>(kEdit)->setText(QString::fromWCharArray(c.text));
    // The flag starts opposite to the expected answer, so the next check passes only if
    // GetDlgItemInt writes the flag, whether the answer is true or false.
    bool translated = !c.translated;
    EXPECT_EQ(dialog.GetDlgItemInt(kEdit, &translated), c.value);
    EXPECT_EQ(translated, c.translated);
    EXPECT_EQ(dialog.GetDlgItemInt(kEdit), c.value) << "the flag is optional";
    // The parse itself, as the text checks of other dialogs use it.
    int value = 12345;
    EXPECT_EQ(ReadWholeNumber(c.text, value), c.translated);
    EXPECT_EQ(value, c.translated ? c.value : 12345) << "a refused text leaves the value alone";
}

// The last argument names each generated test after its case, as Texts/GetDlgItemIntTable.Plain.
// The edges of int are covered: 2147483647 and -2147483648 are accepted, and one past either is
// refused rather than wrapped; a tab before the digits is refused, unlike spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, GetDlgItemIntTable,
    ::testing::Values(ReadCase{"Plain", L"42", 42, true}, ReadCase{"BlanksAround", L"  42  ", 42, true},
                      ReadCase{"Negative", L"-3", -3, true}, ReadCase{"PlusSign", L"+7", 7, true},
                      ReadCase{"LeadingZeros", L"007", 7, true}, ReadCase{"Zero", L"0", 0, true},
                      ReadCase{"EmptyReadsZeroNotTranslated", L"", 0, false},
                      ReadCase{"OnlyBlanks", L"   ", 0, false}, ReadCase{"SignAlone", L"-", 0, false},
                      ReadCase{"BlankInside", L"4 2", 0, false}, ReadCase{"BlankAfterSign", L"- 4", 0, false},
                      ReadCase{"TrailingLetter", L"12x", 0, false}, ReadCase{"LeadingLetter", L"x12", 0, false},
                      ReadCase{"Fraction", L"1.5", 0, false}, ReadCase{"Tab", L"\t5", 0, false},
                      ReadCase{"IntMax", L"2147483647", INT_MAX, true},
                      ReadCase{"IntMaxPlusOneRefused", L"2147483648", 0, false},
                      ReadCase{"IntMin", L"-2147483648", INT_MIN, true},
                      ReadCase{"BelowIntMinRefused", L"-2147483649", 0, false},
                      ReadCase{"FarOverflowRefused", L"99999999999999999999999", 0, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Each value is written and then read back. INT_MAX and INT_MIN check that the decimal text
// SetDlgItemInt writes is one that GetDlgItemInt accepts again.
TEST(DlgItemInt, SetWritesDecimalAndReadsBackAndAMissingControlReadsNothing)
{
    TestApp();
    TemplateDialog dialog(QStringLiteral("CDlgInput"));
    for (const int value : {0, 88, -17, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(dialog.SetDlgItemInt(kEdit, value));
        EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(kEdit)->text(), QString::number(value));
        // Starts false, so the check below shows that a successful read sets the flag.
        bool translated = false;
        EXPECT_EQ(dialog.GetDlgItemInt(kEdit, &translated), value);
        EXPECT_TRUE(translated);
    }
    // A static's text reads the same way.
    ASSERT_TRUE(dialog.SetDlgItemInt(kStatic, 5));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(kStatic)->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog.GetDlgItemInt(kStatic), 5);

    // 4242 is taken as an id that CDlgInput lacks. The flag starts true so that the check proves
    // the failed read cleared it.
    bool translated = true;
    EXPECT_EQ(dialog.GetDlgItemInt(4242, &translated), 0);
    EXPECT_FALSE(translated);
    EXPECT_FALSE(dialog.SetDlgItemInt(4242, 1));
}

} // namespace
