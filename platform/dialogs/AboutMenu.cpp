#include "platform/dialogs/AboutMenu.h"

#include <QAction>
#include <QWidget>

bool AddAboutMenuEntry(QWidget* dialog, const QString& text, std::function<void()> showAbout)
{
    if (dialog == nullptr || text.isEmpty())
        return false;
    // The separator keeps the entry apart from whatever the dialog's own menu holds, as the
    // system menu's separator does.
    auto* separator = new QAction(dialog);
    separator->setSeparator(true);
    auto* about = new QAction(text, dialog);
    about->setObjectName(QStringLiteral("AboutMenuEntry"));
    QObject::connect(about, &QAction::triggered, dialog, [showAbout = std::move(showAbout)] {
        if (showAbout)
            showAbout();
    });
    dialog->setContextMenuPolicy(Qt::ActionsContextMenu);
    dialog->addAction(separator);
    dialog->addAction(about);
    return true;
}
