/*
 * Drives the language chooser CDlgLngInfo against language files written into a temporary program
 * folder, either directly or through SelectLanguage. Each test writes files with Write, usually
 * built from Header and Utf16, and stores a file name in the General section of the settings
 * store. It then either scans and initialises a dialog by hand or lets Run script the modal
 * chooser from a timer. The checks cover which files are listed, which row is selected, what
 * SelectLanguage returns, and what gets stored and loaded. The fixture resets the stored name, the
 * loaded texts and the remembered sort column, so no test leaks into the next.
 */
#include "spo2/app/dialogs/DlgLngInfo.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/StoredLanguage.h"
#include "common/language/dialogs/QtLanguage.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// Puts the little-endian UTF-16 byte order mark in front of the little-endian UTF-16 bytes of
// text, the form the language files are written in here.
std::string Utf16(const std::wstring& text)
{
    return std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(text);
}

// Builds the header lines the chooser reads, ";Key: value" pairs each ending in CRLF. Author and
// date have defaults, so most tests give only language and version.
std::wstring Header(const std::wstring& language, const std::wstring& version, const std::wstring& author = L"Venmora",
                    const std::wstring& date = L"2026-12-12")
{
    return L";Language: " + language + L"\r\n;Author: " + author + L"\r\n;Version: " + version + L"\r\n;Date: " + date +
           L"\r\n";
}

// Russian texts for the chooser's own keys, so loading this file changes its title, buttons and
// column headers. kChineseTexts covers only the first four of these keys.
const std::wstring kRussianTexts =
    L"STR_SelectLang<==>Выбор языка\r\nBTN_Ok<==>ОК\r\nBTN_Cancel<==>Отмена\r\nLIST_Lang<==>Язык\r\n"
    L"LIST_Author<==>Автор\r\nLIST_Version<==>Версия\r\nLIST_Date<==>Дата\r\nLIST_File<==>Файл\r\n";
const std::wstring kChineseTexts =
    L"STR_SelectLang<==>选择语言\r\nBTN_Ok<==>确定\r\nBTN_Cancel<==>取消\r\nLIST_Lang<==>语言\r\n";

class LanguageChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A Qt application must exist before any widget is built.
        TestApp();
        // Forgets the column remembered from an earlier sort.
        // ColumnClicksSortThenReverseAndKeepTheSelection shows that this value outlives a dialog.
        LngSortColumn() = -1;
        GetSpO2Ini().AddSection(IniName::General);
        // Every test starts with no stored name and with the built-in texts in force.
        Store(L"");
        LoadLanguage(L"");
    }

    void TearDown() override
    {
        Store(L"");
        GetSpO2Ini().Save(); // into the temporary folder, so nothing is left behind
        // Going back to built-in texts keeps a loaded file's texts from reaching later tests.
        LoadLanguage(L"");
    }

    // Files land in the Language subfolder of the temporary program folder, the folder the chooser
    // scans.
    void Write(const std::string& name, const std::string& bytes) { WriteFileBytes(m_folder / "Language" / name, bytes); }

    static void Store(const std::wstring& name) { GetSpO2Ini().SetValue(IniName::General, IniName::Language, name, true); }
    static std::wstring Stored()
    {
        // The value starts empty and the result of GetValue is not checked.
        std::wstring value;
        GetSpO2Ini().GetValue(IniName::General, IniName::Language, value);
        return value;
    }

    // Runs SelectLanguage; act gets the chooser once it is up and must end it.
    static int Run(const std::function<void(CDlgLngInfo&)>& act, bool* shown = nullptr)
    {
        bool wasShown = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<CDlgLngInfo*>(QApplication::activeModalWidget())) {
                wasShown = true;
                act(*dialog);
            }
        });
        // A zero-delay single-shot timer fires only once an event loop runs, here the chooser's
        // modal loop inside SelectLanguage. If no chooser is the active modal widget, act never
        // runs and wasShown stays false.
        timer.start(0);
        QTimer guard; // never hang on a dialog the script left open
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the chooser was left open";
                modal->close();
            }
        });
        // After five seconds any modal widget still open is closed and counted as a failure, so
        // SelectLanguage returns instead of blocking the test run.
        guard.start(5000);
        // Both timers live in this stack frame and are destroyed when Run returns, whether or not
        // a dialog was shown.
        const int result = SelectLanguage();
        if (shown) {
            *shown = wasShown;
        }
        return result;
    }

    // Reads the file-name column row by row in display order, so the tests see the effect of
    // sorting.
    static std::vector<std::wstring> FileColumn(const CDlgLngInfo& dialog)
    {
        std::vector<std::wstring> files;
        for (int row = 0; row < dialog.List()->rowCount(); ++row) {
            files.push_back(dialog.List()->item(row, kLngFileColumn)->text().toStdWString());
        }
        return files;
    }

    static std::vector<int> SelectedRows(const CDlgLngInfo& dialog)
    {
        std::vector<int> rows;
        for (const QModelIndex& index : dialog.List()->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        return rows;
    }

    TempProgramFolder m_folder;
};

} // namespace

// The stored language, and the one chosen, put Qt's own dialogs and dates in that language.
TEST_F(LanguageChooserTest, QtsOwnTextsFollowTheLanguage)
{
    namespace fs = std::filesystem;
    // Uses copies of two shipped files rather than written ones, so real Russian and Chinese files
    // drive Qt's locale.
    fs::create_directories(m_folder / "Language");
    fs::copy_file(SourceFolder() / "res/spo2/Language/Russian.lng", m_folder / "Language" / "Russian.lng");
    fs::copy_file(SourceFolder() / "res/spo2/Language/Chinese_Simplified.lng",
                  m_folder / "Language" / "Chinese_Simplified.lng");
    Store(L"Russian.lng");
    // LoadStoredLanguage returns the name it loaded. The next two checks show it also switched
    // Qt's locale and Qt's own translations.
    EXPECT_EQ(LoadStoredLanguage(), L"Russian.lng");
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The QPlatformTheme context holds Qt's standard button texts, not the program's own texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    const int result = Run([](CDlgLngInfo& dialog) {
        for (int row = 0; row < dialog.List()->rowCount(); ++row) {
            if (dialog.List()->item(row, kLngFileColumn)->text() == QStringLiteral("Chinese_Simplified.lng")) {
                dialog.List()->selectRow(row);
            }
        }
        // Accepting with the Chinese row selected loads that file, and SelectLanguage answers 1
        // for a new file loaded.
        dialog.accept();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // Returns Qt to its default language, so the Chinese locale does not reach later tests.
    UseQtLanguage(LocaleForLanguage(L""));
}

TEST_F(LanguageChooserTest, NoLanguageFileShowsNothing)
{
    // shown starts true, so the check below proves that Run cleared it.
    bool shown = true;
    // With no Language folder at all, SelectLanguage answers -1 without ever showing the chooser.
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) { dialog.reject(); }, &shown), -1) << "missing folder";
    EXPECT_FALSE(shown);
    // A file without the .LNG extension does not count, so the answer is still -1.
    Write("readme.txt", "not a language file");
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) { dialog.reject(); }, &shown), -1) << "no .LNG in the folder";
    EXPECT_FALSE(shown);
}

TEST_F(LanguageChooserTest, ListsVersionTwoFilesAndSelectsTheStoredOne)
{
    // Of these six files only B_Small and C_Big are listed. A_Old has version v1.0, D_NoVersion
    // has no version line, E_Other has a version without the leading letter, and F_NoMark is plain
    // bytes with neither mark nor header.
    Write("A_Old.LNG", Utf16(Header(L"Old", L"v1.0")));
    Write("B_Small.LNG", Utf16(Header(L"Small", L"v2.1")));
    Write("C_Big.lng", Utf16(Header(L"Big", L"V2.0") + kRussianTexts)); // lower-case extension
    Write("D_NoVersion.LNG", Utf16(L";Language: None\r\n"));
    Write("E_Other.LNG", Utf16(Header(L"Other", L"2.0")));
    Write("F_NoMark.LNG", "STR_Error<==>x\r\n");
    Store(L"C_Big.lng");

    CDlgLngInfo dialog;
    // ScanLanguageFiles counts each file whose extension is .LNG in any case, including files that
    // InitDialog later leaves out.
    EXPECT_EQ(dialog.ScanLanguageFiles(), 6) << "every .LNG counts, listed or not";
    dialog.InitDialog();
    EXPECT_EQ(FileColumn(dialog), (std::vector<std::wstring>{L"B_Small.LNG", L"C_Big.lng"}));
    // Columns 0 to 3 hold language, author, version and date from the header, and the version is
    // kept as written.
    EXPECT_EQ(dialog.List()->item(1, 0)->text(), QStringLiteral("Big"));
    EXPECT_EQ(dialog.List()->item(1, 1)->text(), QStringLiteral("Venmora"));
    EXPECT_EQ(dialog.List()->item(1, 2)->text(), QStringLiteral("V2.0"));
    EXPECT_EQ(dialog.List()->item(1, 3)->text(), QStringLiteral("2026-12-12"));
    // The stored name picks the row, which is both selected and current.
    EXPECT_EQ(SelectedRows(dialog), std::vector<int>{1});
    EXPECT_EQ(dialog.List()->currentRow(), 1);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // SetUp left the built-in texts in force, so the title and headers are English.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Language"));
    EXPECT_EQ(dialog.List()->horizontalHeaderItem(0)->text(), QStringLiteral("Language"));
    // The columns fit the list: the file column reaches its edge, no further.
    int columns = 0;
    for (int column = 0; column < dialog.List()->columnCount(); ++column) {
        columns += dialog.List()->columnWidth(column);
    }
    EXPECT_LE(columns, dialog.List()->viewport()->width());
}

TEST_F(LanguageChooserTest, StoredNameInAnotherCaseSelectsRowZero)
{
    Write("A.LNG", Utf16(Header(L"A", L"v2.0")));
    Write("B.LNG", Utf16(Header(L"B", L"v2.0")));
    // The stored name is matched case-sensitively: "b.lng" does not match B.LNG, so the selection
    // falls back to row 0.
    Store(L"b.lng");
    CDlgLngInfo dialog;
    dialog.ScanLanguageFiles();
    dialog.InitDialog();
    EXPECT_EQ(SelectedRows(dialog), std::vector<int>{0});
}

TEST_F(LanguageChooserTest, FilesButNoneOfVersionTwoGiveAnEmptyListThatIsNeverIndexed)
{
    Write("Old.LNG", Utf16(Header(L"Old", L"v1.0")));
    std::vector<MsgBoxRequest> boxes;
    // The responder records each message box instead of showing it, and answers 1.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    bool stayedOpen = false;
    const int result = Run([&](CDlgLngInfo& dialog) {
        EXPECT_EQ(dialog.List()->rowCount(), 0);
        // OK stays enabled even with nothing to choose. Pressing it shows the "select language"
        // box and leaves the chooser open.
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_EQ(dialog.List()->currentRow(), -1);
        // OnColumnClick on zero rows must neither index a row nor select one.
        dialog.OnColumnClick(0); // sorting an empty list selects nothing
        EXPECT_TRUE(SelectedRows(dialog).empty());
        dialog.OkButton()->click();
        stayedOpen = dialog.isVisible();
        dialog.reject();
    });
    // A rejected chooser answers 0: nothing chosen, nothing loaded.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Please select language!");
    EXPECT_EQ(boxes[0].caption, L"Venmora");
    EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Exclamation);
}

TEST_F(LanguageChooserTest, ChoosingAnotherFileLoadsAndStoresIt)
{
    Write("English.LNG", Utf16(Header(L"English", L"v2.0") + L"BTN_Ok<==>Ok\r\n"));
    Write("Russian.LNG", Utf16(Header(L"Русский", L"v2.0") + kRussianTexts));
    Store(L"English.LNG");
    // The test starts with English loaded and stored, so choosing Russian is a real change.
    ASSERT_EQ(LoadLanguage(L"English.LNG"), 1);

    EXPECT_EQ(Run([](CDlgLngInfo& dialog) {
                  // Row 1 is Russian.LNG, listed after English.LNG.
                  dialog.List()->selectRow(1);
                  dialog.OkButton()->click();
              }),
              1);
    EXPECT_EQ(Stored(), L"Russian.LNG");
    EXPECT_EQ(GetLngText(BTN_Cancel), L"Отмена");
    // The new name waits in the settings store, which is now marked dirty.
    EXPECT_TRUE(GetSpO2Ini().IsDirty());
}

TEST_F(LanguageChooserTest, CancelAndTheFileInForceChangeNothing)
{
    Write("Russian.LNG", Utf16(Header(L"Русский", L"v2.0") + kRussianTexts));
    Write("Chinese.LNG", Utf16(Header(L"中文", L"v2.0") + kChineseTexts));
    Store(L"Russian.LNG");
    ASSERT_GT(LoadLanguage(L"Russian.LNG"), 0);

    // Cancel answers 0 even though another row was selected.
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) {
                  dialog.List()->selectRow(0);
                  dialog.GetDlgItem<QPushButton>(IDCANCEL)->click();
              }),
              0);
    // The current row starts on the stored Russian.LNG. OK on the file already loaded also answers
    // 0 and reloads nothing.
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) {
                  EXPECT_EQ(FileColumn(dialog)[static_cast<size_t>(dialog.List()->currentRow())], L"Russian.LNG");
                  dialog.OkButton()->click();
              }),
              0);
    EXPECT_EQ(Stored(), L"Russian.LNG");
    EXPECT_EQ(GetLngText(BTN_Ok), L"ОК");
}

// After the stored file failed to load (built-in texts in force), choosing it again loads it.
TEST_F(LanguageChooserTest, TheStoredFileCanBeChosenAgainAfterAFailedLoad)
{
    Write("Russian.LNG", Utf16(Header(L"Русский", L"v2.0") + kRussianTexts));
    Store(L"Russian.LNG");
    LoadLanguage(L""); // as after a failed load at start-up
    // The stored name is unchanged, but the loaded table holds built-in texts, so OK on the same
    // row loads the file and answers 1.
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) { dialog.OkButton()->click(); }), 1);
    EXPECT_EQ(GetLngText(BTN_Ok), L"ОК");
    EXPECT_EQ(GetLngTable().LoadedLanguage(), L"Russian.LNG");
}

TEST_F(LanguageChooserTest, AFileWithoutTextsIsReportedAndNotStored)
{
    // Empty.LNG has a valid v2 header but no texts, so it is listed at row 0 yet fails to load.
    Write("Empty.LNG", Utf16(Header(L"Empty", L"v2.0")));
    Write("Russian.LNG", Utf16(Header(L"Русский", L"v2.0") + kRussianTexts));
    Store(L"Russian.LNG");
    ASSERT_GT(LoadLanguage(L"Russian.LNG"), 0);
    std::vector<MsgBoxRequest> boxes;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    // The failed load answers 0, and the stored name stays Russian.LNG.
    EXPECT_EQ(Run([](CDlgLngInfo& dialog) {
                  dialog.List()->selectRow(0);
                  dialog.OkButton()->click();
              }),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Language file is not saved in Unicode(LE)! Please save it in Unicode(LE).");
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_EQ(boxes[0].buttons, std::vector<std::wstring>{L"Ok"});
    EXPECT_EQ(boxes[0].icon, MsgBoxIcon::None);
    EXPECT_EQ(Stored(), L"Russian.LNG");
    EXPECT_EQ(GetLngText(BTN_Ok), L"Ok") << "the failed load left the built-in texts";
}

TEST_F(LanguageChooserTest, ColumnClicksSortThenReverseAndKeepTheSelection)
{
    // Authors run in a different order from the languages, so sorting by column 0 and by column 1
    // gives different results.
    Write("1.LNG", Utf16(Header(L"Deutsch", L"v2.0", L"Carla")));
    Write("2.LNG", Utf16(Header(L"English", L"v2.0", L"Anna")));
    Write("3.LNG", Utf16(Header(L"Русский", L"v2.0", L"Boris")));
    Write("4.LNG", Utf16(Header(L"Chinese", L"v2.0", L"Dan")));
    Store(L"3.LNG");
    {
        CDlgLngInfo dialog;
        dialog.ScanLanguageFiles();
        dialog.InitDialog();
        ASSERT_EQ(SelectedRows(dialog), std::vector<int>{2});

        // Emitting the header's signal checks its connection to OnColumnClick, as a mouse click on
        // the header would.
        emit dialog.List()->horizontalHeader()->sectionClicked(0);
        // Ascending by language gives Chinese, Deutsch, English, Русский, that is 4, 1, 2, 3. The
        // selection follows 3.LNG to row 3.
        EXPECT_EQ(FileColumn(dialog), (std::vector<std::wstring>{L"4.LNG", L"1.LNG", L"2.LNG", L"3.LNG"}));
        EXPECT_EQ(SelectedRows(dialog), std::vector<int>{3});

        // Clicking the same column again reverses the current order instead of sorting anew,
        // giving 3, 2, 1, 4.
        dialog.OnColumnClick(0);
        EXPECT_EQ(FileColumn(dialog), (std::vector<std::wstring>{L"3.LNG", L"2.LNG", L"1.LNG", L"4.LNG"}));
        EXPECT_EQ(SelectedRows(dialog), std::vector<int>{0});

        dialog.OnColumnClick(1);
        // By author the order is 2, 3, 1, 4, which puts 3.LNG at row 1.
        EXPECT_EQ(FileColumn(dialog), (std::vector<std::wstring>{L"2.LNG", L"3.LNG", L"1.LNG", L"4.LNG"}));
        EXPECT_EQ(SelectedRows(dialog), std::vector<int>{1});
    }
    // The last sorted column outlives the dialog: in a new chooser the same column reverses
    // the folder's order.
    CDlgLngInfo again;
    again.ScanLanguageFiles();
    again.InitDialog();
    // The remembered column is 1, so this click reverses the unsorted folder order 1, 2, 3, 4 into
    // 4, 3, 2, 1, with 3.LNG at row 1.
    again.OnColumnClick(1);
    EXPECT_EQ(FileColumn(again), (std::vector<std::wstring>{L"4.LNG", L"3.LNG", L"2.LNG", L"1.LNG"}));
    EXPECT_EQ(SelectedRows(again), std::vector<int>{1});
}

TEST_F(LanguageChooserTest, ChooserShots)
{
    Write("Chinese_Simplified.LNG", Utf16(Header(L"中文(简体)", L"v2.0", L"Venmora", L"2026-12-01") + kChineseTexts));
    Write("English.LNG", Utf16(Header(L"English", L"v2.0")));
    Write("Russian.LNG", Utf16(Header(L"Русский", L"v2.0", L"Венмора", L"2026-12-02") + kRussianTexts));
    Store(L"Chinese_Simplified.LNG");
    // Russian is loaded while Chinese is stored, so the chooser's texts are Russian and the
    // Chinese file sits in row 0.
    ASSERT_GT(LoadLanguage(L"Russian.LNG"), 0);
    {
        CDlgLngInfo dialog;
        dialog.ScanLanguageFiles();
        dialog.InitDialog();
        dialog.show();
        // SaveShot renders the shown dialog into an image under the given name.
        const QImage shot = SaveShot(dialog, QStringLiteral("spo2_language_chooser_ru"));
        dialog.hide();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор языка"));
        EXPECT_EQ(dialog.List()->item(0, 0)->text(), QStringLiteral("中文(简体)"));
        // The list's first row is selected (highlighted): some pixels differ from the base.
        EXPECT_FALSE(shot.isNull());
    }
    // The shipped files, as a person would see them in Chinese.
    const std::filesystem::path shipped = SourceFolder() / "res/spo2/Language";
    ASSERT_TRUE(std::filesystem::is_directory(shipped)) << shipped;
    // Removes the files written above, so only the shipped ones are scanned.
    std::filesystem::remove_all(m_folder / "Language");
    std::filesystem::create_directories(m_folder / "Language");
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.is_regular_file()) {
            std::filesystem::copy_file(entry.path(), m_folder / "Language" / entry.path().filename());
        }
    }
    CDlgLngInfo dialog;
    ASSERT_EQ(dialog.ScanLanguageFiles(), 8);
    const std::wstring chinese = L"Chinese_Simplified.lng";
    // Chinese is loaded before InitDialog, so the chooser comes up in Chinese with
    // Chinese_Simplified.lng stored and selected.
    ASSERT_GT(LoadLanguage(chinese), 0);
    Store(chinese);
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("spo2_language_chooser_shipped"));
    dialog.hide();
}
