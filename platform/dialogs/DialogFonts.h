// The fonts of dialogs, taken from the one face table of the painting layer (Tahoma and
// MS Sans Serif from fonts-wine, WenQuanYi Zen Hei for Chinese text).
#pragma once

#include "platform/painting/Fonts.h"

#include <QFont>
#include <QString>

// A font as a Windows dialog asks for it: face and size in points (Tahoma 8 by default).
QFont DialogFont(const QString& face = QStringLiteral("Tahoma"), int points = 8, bool bold = false);
