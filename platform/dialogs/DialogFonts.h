// The Windows dialog fonts (Tahoma, MS Sans Serif from fonts-wine) made known to Qt, with
// WenQuanYi Zen Hei as the fallback for Chinese text.
#pragma once

#include <QFont>
#include <QString>

// fonts-wine installs its fonts outside fontconfig's folders, so Qt cannot find them by
// family name until they are added. Safe to call often; needs a QGuiApplication.
void RegisterDialogFonts();

// A font as a Windows dialog asks for it: face and size in points (Tahoma 8 by default).
QFont DialogFont(const QString& face = QStringLiteral("Tahoma"), int points = 8, bool bold = false);
