// Qt's own texts and locale in the chosen language: language names to locales, and a dialog
// Qt draws (the colour dialog) with its buttons in Chinese, Russian and German, and back in
// English.
#include "common/language/dialogs/QtLanguage.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QPushButton>

#include <string>

namespace {

// One case maps a language name, as a program passes it, to the QLocale language expected; the
// test label feeds SCOPED_TRACE.
struct NameCase {
    const char* test;
    const wchar_t* name;
    QLocale::Language language;
};

TEST(QtLanguage, LanguageNamesGiveTheirLocales)
{
    // File names ending in .lng or .ini, paths with either separator, bare titles and any letter
    // case are accepted. An empty name and an unknown name both give English.
    const NameCase cases[] = {
        {"SpO2 file", L"Russian.lng", QLocale::Russian},
        {"SpO2 Chinese file", L"Chinese_Simplified.lng", QLocale::Chinese},
        {"Drevik file", L".\\chinese.ini", QLocale::Chinese},
        {"Drevik English", L".\\english.ini", QLocale::English},
        {"Talvix title", L"French", QLocale::French},
        {"path", L"/opt/Language/German.lng", QLocale::German},
        {"upper case", L"SPANISH.LNG", QLocale::Spanish},
        {"Dutch", L"Dutch", QLocale::Dutch},
        {"Italian", L"Italian.ini", QLocale::Italian},
        {"built-in texts", L"", QLocale::English},
        {"unknown", L"Klingon.lng", QLocale::English},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.test);
        EXPECT_EQ(LocaleForLanguage(c.name).language(), c.language);
    }
    // The simplified-Chinese name also fixes the territory, not only the language.
    EXPECT_EQ(LocaleForLanguage(L"Chinese_Simplified.lng").territory(), QLocale::China);
}

// The expected Cancel caption is stored as UTF-8 and converted with fromUtf8 before the
// comparison.
struct DialogCase {
    const char* name;
    const wchar_t* language;
    const char* cancel;
};

class QtDialogs : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override { TestApp(); }
    // Switches back to English so that a failed test cannot leave Qt speaking another language.
    void TearDown() override { UseQtLanguage(LocaleForLanguage(L"English.lng")); }

    // The text of the Cancel button of the colour dialog Qt draws itself.
    static QString ColourDialogCancel()
    {
        QColorDialog dialog;
        // Without this option Qt may use the platform's own dialog, and then there would be no
        // QDialogButtonBox child to find.
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        const QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
        // A missing box or a missing Cancel button gives an empty string, which fails the
        // comparison instead of dereferencing null.
        return buttons && buttons->button(QDialogButtonBox::Cancel) ? buttons->button(QDialogButtonBox::Cancel)->text()
                                                                    : QString();
    }
};

TEST_P(QtDialogs, SpeakTheChosenLanguageAndDatesFollowIt)
{
    const QLocale locale = LocaleForLanguage(GetParam().language);
    // Switching the language also sets the default QLocale, which the next two checks rely on.
    EXPECT_TRUE(UseQtLanguage(locale));
    EXPECT_EQ(ColourDialogCancel(), QString::fromUtf8(GetParam().cancel));
    EXPECT_EQ(QLocale().language(), locale.language());
    QDateEdit picker;
    // A date editor built after the switch takes the new default locale and its short date format.
    EXPECT_EQ(picker.locale().language(), locale.language());
    EXPECT_EQ(picker.displayFormat(), locale.dateFormat(QLocale::ShortFormat));

    // English again: Qt's own English texts.
    EXPECT_TRUE(UseQtLanguage(LocaleForLanguage(L"")));
    // After the switch back, Qt's own English text is shown again, so the earlier translation is
    // fully removed.
    EXPECT_EQ(ColourDialogCancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

INSTANTIATE_TEST_SUITE_P(Languages, QtDialogs,
                         ::testing::Values(DialogCase{"Chinese", L"Chinese_Simplified.lng", "取消"},
                                           DialogCase{"Russian", L"Russian.lng", "Отмена"},
                                           DialogCase{"German", L"German", "Abbrechen"}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
