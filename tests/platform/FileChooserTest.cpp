// The choosers as a user drives them: a real dialog, keys typed into its name field and rows
// clicked in its list, and the answer it gives (BrowseForFolder's, or the file chooser's).
#include "platform/dialogs/FileChooser.h"
#include "platform/dialogs/FolderBrowser.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 60000;

// When the keys come: once the chooser has settled (its list holds the rows of the folder
// shown, its name field has the focus), or as it shows, before the list has any row.
enum class When { Settled, AtOnce };

// What the user does in the chooser: a text typed into the name field, then perhaps a row of
// the list clicked (by its name, once settled) and the dialog's accept button, else Return.
struct Steps {
    When when = When::Settled;
    QString typed;
    QString picked;
};

// The chooser's name field, its two views of the folder (a list, and one with details) and
// their model.
struct Parts {
    QLineEdit* name = nullptr;
    QAbstractItemView* list = nullptr;
    QAbstractItemView* details = nullptr;
    QFileSystemModel* model = nullptr;
};

Parts PartsOf(QFileDialog& dialog)
{
    return {dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
            dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")),
            dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView")), dialog.findChild<QFileSystemModel*>()};
}

int RowsShown(const Parts& parts, const QFileDialog& dialog)
{
    return parts.model->rowCount(parts.model->index(dialog.directory().absolutePath()));
}

// The name field takes the keys as it does once its window is active. Typing at once must not
// wait for the window system: the rows could come meanwhile.
void FocusTheName(QFileDialog& dialog, QLineEdit& name)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(&dialog);
    QT_WARNING_POP
    name.setFocus();
}

// What became of the chooser after the steps: it closed (the caller has its answer), or it
// stayed open, showing a folder (then it is cancelled).
struct Outcome {
    bool stayed = false;
    QString shownThen;
};

// Drives the first chooser that shows while it lives, through the steps.
class Driver : public QObject {
public:
    Driver(Steps steps, int rows) : m_steps(std::move(steps)), m_rows(rows) { qApp->installEventFilter(this); }
    ~Driver() override { qApp->removeEventFilter(this); }

    const Outcome& Result() const { return m_outcome; }
    bool Done() const { return m_done; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(object);
        if (!dialog || event->type() != QEvent::Show || m_started) {
            return false;
        }
        m_started = true;
        const Parts parts = PartsOf(*dialog);
        EXPECT_TRUE(parts.name && parts.list && parts.details && parts.model);
        if (!parts.name || !parts.list || !parts.details || !parts.model) {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return false;
        }
        if (m_steps.when == When::AtOnce) {
            // Nothing has been listed yet: the dialog has not turned the event loop since it
            // was asked to show.
            FocusTheName(*dialog, *parts.name);
            EXPECT_EQ(RowsShown(parts, *dialog), 0) << "the chooser had settled";
            QTest::keyClicks(parts.name, m_steps.typed);
        }
        // The rest once the dialog runs its own loop.
        QMetaObject::invokeMethod(dialog, [this, dialog, parts] { Finish(*dialog, parts); }, Qt::QueuedConnection);
        return false;
    }

private:
    void Finish(QFileDialog& dialog, const Parts& parts)
    {
        if (m_steps.when == When::Settled) {
            FocusTheName(dialog, *parts.name);
            EXPECT_TRUE(RunUntil([&] { return RowsShown(parts, dialog) == m_rows; }, kPatienceMs))
                << RowsShown(parts, dialog) << " rows shown";
            QTest::keyClicks(parts.name, m_steps.typed);
        }
        if (m_steps.picked.isEmpty()) {
            QTest::keyClick(parts.name, Qt::Key_Return);
        } else {
            const QModelIndex row = parts.model->index(dialog.directory().absoluteFilePath(m_steps.picked));
            // The view the dialog shows: its list, or the list with details.
            QAbstractItemView* view = parts.list->isVisible() ? parts.list : parts.details;
            view->doItemsLayout();
            const QRect place = view->visualRect(row);
            EXPECT_FALSE(place.isEmpty()) << "no row " << m_steps.picked.toStdString();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place.center());
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!accept && buttons) {
                accept = buttons->button(QDialogButtonBox::Save);
            }
            EXPECT_TRUE(accept);
            if (accept) {
                QTest::mouseClick(accept, Qt::LeftButton);
            }
        }
        if (dialog.isVisible()) {
            m_outcome = {true, dialog.directory().absolutePath()};
            dialog.reject();
        }
        m_done = true;
    }

    Steps m_steps;
    int m_rows;
    bool m_started = false;
    bool m_done = false;
    Outcome m_outcome;
};

// A program folder in the home folder, <home>/Z/SpO2, as the choosers open on it: a path typed
// whole below it passes through the home folder, Z and the folder shown itself.
class TypedChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        fs::create_directories(m_shown / "Help");
        fs::create_directories(m_shown / "Language");
        fs::create_directories(m_shown / "Data" / "Older");
        fs::create_directories(m_root / "Other");
        WriteFileBytes(m_shown / "notes.txt", "a file, not a folder");
        WriteFileBytes(m_shown / "Data" / "Typed.SpO2", "a recording");
    }

    QString Path(const fs::path& path) const { return QString::fromStdString(path.string()); }

    TempFolder m_root;
    const fs::path m_shown = m_root.Path() / "home" / "Z" / "SpO2";
};

TEST_F(TypedChooser, FolderChooserAnswersTheFolderTypedOrNone)
{
    struct Case {
        const char* name;
        Steps steps;
        std::optional<fs::path> answer; // nothing: the chooser stays open, showing the folder
    };
    const fs::path help = m_shown / "Help";
    const Case cases[] = {
        {"whole path", {When::Settled, Path(help)}, help},
        {"whole path, typed before the chooser settled", {When::AtOnce, Path(help)}, help},
        {"whole path with a slash after it", {When::Settled, Path(help) + '/'}, help},
        {"a name in the folder shown", {When::Settled, QStringLiteral("Help")}, help},
        {"a folder elsewhere", {When::Settled, Path(m_root / "Other")}, m_root / "Other"},
        {"nothing typed: the folder shown", {When::Settled, QString()}, m_shown},
        {"a file is not a folder", {When::Settled, Path(m_shown / "notes.txt")}, std::nullopt},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder chooser lists the folders only.
        Driver driver(c.steps, 3);
        const std::wstring answer = BrowseForFolder(&owner, L"Select directory", m_shown.wstring());
        ASSERT_TRUE(driver.Done());
        if (c.answer) {
            EXPECT_FALSE(driver.Result().stayed) << "stayed in " << driver.Result().shownThen.toStdString();
            // A slash typed after the folder stays in the answer.
            EXPECT_EQ(QDir::cleanPath(QString::fromStdWString(answer)), Path(*c.answer));
        } else {
            EXPECT_TRUE(driver.Result().stayed);
            EXPECT_EQ(driver.Result().shownThen, Path(m_shown));
            EXPECT_EQ(answer, L"");
        }
    }
}

// The file choosers: a recording's path typed whole opens it (or saves there), a name typed
// takes the folder shown, and a folder picked in the list after a name was typed is gone into,
// as the dialog always did.
TEST_F(TypedChooser, FileChooserAnswersTheFileTypedOrGoesIntoAFolderPicked)
{
    struct Case {
        const char* name;
        QFileDialog::AcceptMode mode;
        Steps steps;
        std::optional<fs::path> answer; // nothing: it stays open
        fs::path shownThen;             // where it stayed
    };
    const fs::path data = m_shown / "Data";
    const Case cases[] = {
        {"open, whole path", QFileDialog::AcceptOpen, {When::Settled, Path(data / "Typed.SpO2")}, data / "Typed.SpO2", {}},
        {"open, whole path typed before the chooser settled", QFileDialog::AcceptOpen,
         {When::AtOnce, Path(data / "Typed.SpO2")}, data / "Typed.SpO2", {}},
        {"open, a name", QFileDialog::AcceptOpen, {When::Settled, QStringLiteral("Typed.SpO2")}, data / "Typed.SpO2", {}},
        {"open, a folder picked after a name was typed", QFileDialog::AcceptOpen,
         {When::Settled, QStringLiteral("Typed.SpO2"), QStringLiteral("Older")}, std::nullopt, data / "Older"},
        {"save, whole path", QFileDialog::AcceptSave, {When::Settled, Path(data / "New.SpO2")}, data / "New.SpO2", {}},
        {"save, a folder picked after a name was typed", QFileDialog::AcceptSave,
         {When::Settled, QStringLiteral("New.SpO2"), QStringLiteral("Older")}, std::nullopt, data / "Older"},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileChooser chooser(&owner, QString(), Path(data), QStringLiteral("Recordings (*.SpO2)"));
        chooser.setAcceptMode(c.mode);
        chooser.setFileMode(c.mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        chooser.setOption(QFileDialog::DontUseNativeDialog, true);
        // Older and Typed.SpO2.
        Driver driver(c.steps, 2);
        const int result = chooser.exec();
        ASSERT_TRUE(driver.Done());
        if (c.answer) {
            EXPECT_EQ(result, QDialog::Accepted) << "stayed in " << driver.Result().shownThen.toStdString();
            EXPECT_EQ(chooser.Accepted(), QStringList{Path(*c.answer)});
        } else {
            EXPECT_TRUE(driver.Result().stayed);
            EXPECT_EQ(driver.Result().shownThen, Path(c.shownThen));
            EXPECT_TRUE(chooser.Accepted().isEmpty());
        }
    }
    EXPECT_FALSE(fs::exists(data / "New.SpO2")) << "a chooser makes no file";
}

} // namespace
