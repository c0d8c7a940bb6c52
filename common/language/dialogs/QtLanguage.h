// Qt's own texts in the language the user chose: the buttons and labels of the dialogs Qt
// draws for us (print, page set-up, file and colour dialogs, standard buttons) and the
// locale of date pickers and calendars.
#pragma once

#include <QLocale>

#include <string>

// The locale of a language as the programs name their languages: a language file's name or
// title ("Russian.lng", "Chinese_Simplified", "chinese.ini", "French"), case ignored. English
// (United States) for every other name, the empty one too.
QLocale LocaleForLanguage(const std::wstring& language);

// Installs Qt's translation of the locale's language in place of the one an earlier call
// installed (English needs none) and makes the locale the default, so widgets made from now
// on show dates as the language writes them. Needs the application object. False when Qt
// has no translation for a language other than English: its dialogs then stay English.
bool UseQtLanguage(const QLocale& locale);
