/*
 * Makes fonts available to dialogs before they are built. Register adds the font files it finds on
 * disk and maps the Chinese and Windows dialog face names onto the CJK family as substitutes.
 * RegisterDialogFonts runs it once, and DialogFont calls that first, so every font it returns
 * resolves through these registrations.
 */
#include "platform/dialogs/DialogFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace {

constexpr const char* kWineFonts[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";

bool Register()
{
    for (const char* path : kWineFonts) {
        if (QFile::exists(QString::fromLatin1(path))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
    }
    // The CJK file is added only when no installed font already gives that family and the file
    // exists; a missing file is skipped without a message.
    if (!QFontDatabase::families().contains(QString::fromLatin1(kCjkFamily)) &&
        QFile::exists(QString::fromLatin1(kCjkFont))) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(kCjkFont));
    }
    // The Chinese Windows dialog face is not installed here; the CJK face stands in for it.
    for (const char* family : {"\u5B8B\u4F53", "SimSun"}) {
        QFont::insertSubstitution(QString::fromUtf8(family), QString::fromLatin1(kCjkFamily));
    }
    // Glyphs the Windows faces lack (Chinese) come from the CJK face.
    for (const char* family : {"Tahoma", "MS Sans Serif", "Arial", "Liberation Sans"}) {
        QFont::insertSubstitution(QString::fromLatin1(family), QString::fromLatin1(kCjkFamily));
    }
    return true;
}

} // namespace

void RegisterDialogFonts()
{
    // A function-local static runs Register exactly once, even when several threads reach this
    // first.
    static const bool registered = Register();
    (void)registered;
}

QFont DialogFont(const QString& face, int points, bool bold)
{
    RegisterDialogFonts();
    QFont font(face, points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}
