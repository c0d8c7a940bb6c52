#include "platform/dialogs/DialogFonts.h"

QFont DialogFont(const QString& face, int points, bool bold)
{
    RegisterDialogFonts();
    QFont font(FontFamilyForFace(face.toStdWString()), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}
