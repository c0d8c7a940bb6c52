/*
 * Fills the About box when it opens: its title, version line and OK text come from the language
 * texts, and its window icon and picture come from the compiled-in icon. Any control the template
 * lacks is skipped.
 */
#include "merge/dialogs/MergeAboutDlg.h"

#include "merge/MergeKeys.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr const char* kVersion = "1.0.0.0";

} // namespace

const QIcon& MerlixIcon()
{
    // A function-local static, so the resource is loaded once, on the first call, and shared by
    // the window icon and the picture.
    static const QIcon icon(QStringLiteral(":/merge/Merlix.png"));
    return icon;
}

CMergeAboutDlg::CMergeAboutDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CMergeAboutDlg"), parent)
{
}

bool CMergeAboutDlg::OnInitDialog()
{
    setWindowTitle(QString::fromStdWString(GetLngText(STR_About)));
    setWindowIcon(MerlixIcon());
    // The picture is scaled to the label's size at this point.
    if (auto* icon = GetDlgItem<QLabel>(IDC_STATIC_ICON))
        icon->setPixmap(MerlixIcon().pixmap(icon->size()));
    if (auto* version = GetDlgItem<QLabel>(IDC_STATIC_VERSION))
        version->setText(QString::fromStdWString(GetLngText(STATIC_Version)) + QLatin1String(kVersion));
    if (auto* ok = GetDlgItem<QPushButton>(IDOK))
        ok->setText(QString::fromStdWString(GetLngText(BTN_Ok)));
    return true;
}
