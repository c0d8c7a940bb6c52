#include "platform/dialogs/FileChooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>

FileChooser::FileChooser(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
    : QFileDialog(parent, caption, folder, filter)
{
    connect(this, &QFileDialog::filesSelected, this, [this](const QStringList& files) { m_accepted = files; });
}

void FileChooser::showEvent(QShowEvent* event)
{
    // The dialog's own widgets are there once it shows (a native dialog has none).
    if (!m_following) {
        FollowTheUser();
    }
    QFileDialog::showEvent(event);
}

void FileChooser::FollowTheUser()
{
    m_following = true;
    m_list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    m_details = findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textChanged, this, [this] { m_picked = false; });
    }
    if (m_list && m_list->selectionModel()) {
        // Connected after the dialog's own answer to a selection, which writes a row picked in
        // the list into the name: the pick outlasts that change of the name.
        connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (InTheList(QApplication::focusWidget())) {
                m_picked = true;
            }
        });
    }
}

bool FileChooser::InTheList(const QWidget* widget) const
{
    const auto within = [widget](const QAbstractItemView* view) {
        return view && widget && (widget == view || view->isAncestorOf(widget));
    };
    return within(m_list) || within(m_details);
}

void FileChooser::accept()
{
    // A row the user picked, or activated in the list, stands; what the dialog selected while
    // a name was typed gives way to the name.
    if (!m_picked && !InTheList(QApplication::focusWidget()) && m_list && m_list->selectionModel()) {
        m_list->selectionModel()->clearSelection();
    }
    QFileDialog::accept();
}

QString ChooseFileToOpen(QWidget* parent, const QString& folder, const QString& filter)
{
    FileChooser chooser(parent, QString(), folder, filter);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (chooser.exec() != QDialog::Accepted || chooser.Accepted().isEmpty()) {
        return QString();
    }
    return chooser.Accepted().constFirst();
}
