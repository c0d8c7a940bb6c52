#include "platform/painting/Fonts.h"

#include "platform/painting/GdiTypes.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

constexpr const char* kWineFonts[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/share/wine/fonts/system.ttf",
};
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";

struct Face {
    const wchar_t* windowsName;
    const char* family;
};

constexpr Face kFaces[] = {
    {L"Tahoma", "Tahoma"},
    {L"MS Sans Serif", "MS Sans Serif"},
    {L"System", "System"},
    {L"Arial", "Liberation Sans"},
    {L"Times New Roman", "Liberation Serif"},
    {L"Courier New", "Liberation Mono"},
    // The Chinese Windows faces (the dialog face and the bold-looking report face) are not
    // installed here; the CJK face stands in for both.
    {L"\u5B8B\u4F53", "WenQuanYi Zen Hei"},
    {L"SimSun", "WenQuanYi Zen Hei"},
    {L"\u9ED1\u4F53", "WenQuanYi Zen Hei"},
    {L"SimHei", "WenQuanYi Zen Hei"},
};

bool Register()
{
    for (const char* path : kWineFonts) {
        if (QFile::exists(QString::fromLatin1(path))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
    }
    if (!QFontDatabase::families().contains(QString::fromLatin1(kCjkFamily)) &&
        QFile::exists(QString::fromLatin1(kCjkFont))) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(kCjkFont));
    }
    for (const Face& face : kFaces) {
        const QString windowsName = QString::fromWCharArray(face.windowsName);
        const QString family = QString::fromLatin1(face.family);
        // Plain QFont("Arial") users get the same stand-in as the table's own fonts.
        if (windowsName != family) {
            QFont::insertSubstitution(windowsName, family);
        }
        // Glyphs the Windows faces lack (Chinese) come from the CJK face.
        if (family != QString::fromLatin1(kCjkFamily)) {
            QFont::insertSubstitution(family, QString::fromLatin1(kCjkFamily));
        }
    }
    return true;
}

QFont::StyleHint HintFor(int pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return QFont::Serif;
    case FF_SWISS: return QFont::SansSerif;
    case FF_MODERN: return QFont::Monospace;
    default: return QFont::AnyStyle;
    }
}

int CellHeight(const QFont& font)
{
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

QFont MakeFont(const std::wstring& face, int height, int weight, bool italic, bool underline, int pitchAndFamily)
{
    QFont font(FontFamilyForFace(face));
    font.setStyleHint(HintFor(pitchAndFamily));
    font.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    if (height < 0) {
        font.setPixelSize(-height);
        return font;
    }
    const int cell = height == 0 ? 16 : height;
    // A Windows height counts the whole cell; Qt's pixel size is the em square.
    font.setPixelSize(1000);
    const QFontMetricsF reference(font);
    const double referenceCell = reference.ascent() + reference.descent();
    int pixels = std::max(1, static_cast<int>(std::lround(cell * 1000.0 / referenceCell)));
    font.setPixelSize(pixels);
    // Whole-pixel metrics round up: step down until the cell is no taller than asked.
    while (pixels > 1 && CellHeight(font) > cell) {
        font.setPixelSize(--pixels);
    }
    return font;
}

} // namespace

void RegisterDialogFonts()
{
    static const bool registered = Register();
    (void)registered;
}

QString FontFamilyForFace(const std::wstring& face)
{
    const QString name = QString::fromStdWString(face);
    for (const Face& entry : kFaces) {
        if (name.compare(QString::fromWCharArray(entry.windowsName), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(entry.family);
        }
    }
    return name;
}

QFont GdiFont(const std::wstring& face, int height, int weight, bool italic, bool underline, int pitchAndFamily)
{
    RegisterDialogFonts();
    using Key = std::tuple<std::wstring, int, int, bool, bool, int>;
    // The user-interface thread makes every font; the table only grows.
    static std::map<Key, QFont> made;
    const Key key{face, height, weight, italic, underline, pitchAndFamily};
    auto found = made.find(key);
    if (found == made.end()) {
        found = made.emplace(key, MakeFont(face, height, weight, italic, underline, pitchAndFamily)).first;
    }
    return found->second;
}
