// Qt's file dialog, answering with the name the user typed or the row they picked: every file
// and folder chooser of the programs is one of these (folders through BrowseForFolder).
//
// As a path is typed, Qt's own dialog selects the rows of the folders the path passes through
// and does not let all of them go again: the folder shown stays selected once the typed path
// has passed through it, and a folder typed before the list has come (or before the dialog has
// the focus) may stay too. Its answer is then the first selected row, not the name typed: a
// folder chooser answered with the folder shown (or the starting folder, or "/") and a file
// chooser went into that folder in place of opening the file. Here a selection counts only when
// the user made it in the list itself, after the name was last changed; otherwise the name
// decides, resolved and checked by the dialog as ever (a relative name in the folder shown, a
// name that is not a folder refused by a folder chooser).
#pragma once

#include <QFileDialog>
#include <QStringList>

class QAbstractItemView;

class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, const QString& caption, const QString& folder, const QString& filter = QString());

    // What the dialog accepted, as it checked it; empty until it has accepted.
    const QStringList& Accepted() const { return m_accepted; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void FollowTheUser();
    bool InTheList(const QWidget* widget) const;

    QAbstractItemView* m_list = nullptr;
    QAbstractItemView* m_details = nullptr;
    bool m_following = false;
    // The selection was made in the list after the name was last changed.
    bool m_picked = false;
    QStringList m_accepted;
};

// An existing file chosen in a chooser opened on the folder, as QFileDialog::getOpenFileName
// answers (empty when cancelled).
QString ChooseFileToOpen(QWidget* parent, const QString& folder, const QString& filter);
