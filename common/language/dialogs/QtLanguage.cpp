#include "common/language/dialogs/QtLanguage.h"

#include "common/text/TextCase.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

struct LanguageLocale {
    const wchar_t* prefix; // of the lower-case name
    QLocale::Language language;
    QLocale::Territory territory;
};

// The eight languages the programs ship, by the start of their names.
constexpr LanguageLocale kLocales[] = {
    {L"chinese", QLocale::Chinese, QLocale::China},   {L"dutch", QLocale::Dutch, QLocale::Netherlands},
    {L"french", QLocale::French, QLocale::France},    {L"german", QLocale::German, QLocale::Germany},
    {L"italian", QLocale::Italian, QLocale::Italy},   {L"spanish", QLocale::Spanish, QLocale::Spain},
    {L"russian", QLocale::Russian, QLocale::Russia},  {L"english", QLocale::English, QLocale::UnitedStates},
};

// The translation in force; the application keeps a pointer to it while it is installed.
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

QLocale LocaleForLanguage(const std::wstring& language)
{
    // Only the file's own name counts, not the folder it was named with.
    const size_t slash = language.find_last_of(L"/\\");
    const std::wstring name = TextCase::Lower(slash == std::wstring::npos ? language : language.substr(slash + 1));
    for (const LanguageLocale& entry : kLocales) {
        if (name.rfind(entry.prefix, 0) == 0) {
            return QLocale(entry.language, entry.territory);
        }
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

bool UseQtLanguage(const QLocale& locale)
{
    QLocale::setDefault(locale);
    if (std::unique_ptr<QTranslator>& installed = Installed()) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (locale.language() == QLocale::English) {
        return true;
    }
    // "qt" names the catalogue of every Qt module's texts, as Qt's translations ship them.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    Installed() = std::move(translator);
    return true;
}
