#include "common/language/dialogs/UnheldFolderBox.h"

#include "platform/dialogs/MessageBox.h"

#include <QString>

#include <cstdio>

void SayProgramFolderUnheld(const char* program, const std::wstring& text)
{
    std::fprintf(stderr, "%s: %s\n", program, QString::fromStdWString(text).toLocal8Bit().constData());
    std::fflush(stderr);
    // The button's caption is the one every shipped language knows; the language files that
    // would word it lie in the folder not trusted.
    MsgBoxW(text, QString::fromLatin1(program).toStdWString(), {L"OK"}, nullptr, MsgBoxIcon::Hand);
}
