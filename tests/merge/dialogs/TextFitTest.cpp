// Merlix's two dialogs in every shipped language: each control's text fits its control with
// the dialog's font; a failure lists the offenders. Shots in English, Chinese and Russian go
// under build/shots/textfit/Merlix/.
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "merge/MergeDataFolder.h"
#include "merge/dialogs/MergeAboutDlg.h"
#include "merge/dialogs/MergeDlg.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/ProgramDialogs.h"
#include "tests/support/dialogs/TextFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// One instance runs for each name ShippedLanguages() returns. GetParam() hands that name to SetUp,
// which loads the language, and to the test body, which labels the table rows and picks the shot
// folder.
class MerlixTextFit : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        TestApp();
        fs::create_directories(m_program.Path() / "log");
        fs::create_directories(Data());
        GetMergeDataFolder() = Paths::ToWide(Data());
        // One segment of 120 samples for user "Anna Maria" in the data folder the merge dialog is
        // pointed at, so CMergeDlg opens on a folder with a segment in it rather than an empty
        // one.
        Segment segment = Segment::FourByte(120, {2021, 6, 1, 22, 0, 0}, 1);
        segment.userName = L"Anna Maria";
        segment.userIndex = 1;
        segment.dataIndex = 1;
        segment.Write(Data());
        UseShippedLanguage(m_program.Path(), "merge", GetParam());
    }
    void TearDown() override
    {
        // Resets the language and clears the merge data folder, so the next language's instance
        // begins without this one's choices.
        LoadLanguage(L"");
        GetMergeDataFolder().clear();
    }
    fs::path Data() const { return m_root.Path() / "A" / "Seg"; }

    TempProgramFolder m_program;
    TempFolder m_root;
    // Each message box raised while a dialog is up is answered with 1 at once, so no box can hold
    // the test waiting.
    ScopedMsgBoxResponder m_responder{[](const MsgBoxRequest&, QMessageBox&) { return 1; }};
};

TEST_P(MerlixTextFit, EveryTextFitsItsControl)
{
    const QString language = QString::fromStdString(GetParam());
    MisfitTable table;
    QStringList seen;
    // Initialises and shows the dialog, then lets pending events run before measuring. It records
    // misfits under the dialog's name and the language, saves a shot only for the three listed
    // languages, closes the dialog and notes its name.
    const auto check = [&](TemplateDialog& dialog, const QString& name) {
        dialog.InitDialog();
        dialog.show();
        QCoreApplication::processEvents();
        table.Add(name, language, FindTextMisfits(dialog));
        if (language == "English" || language == "Chinese_Simplified" || language == "Russian") {
            SaveDialogShot(dialog, QStringLiteral("textfit/Merlix/") + language, name);
        }
        dialog.close();
        seen << name;
    };
    {
        CMergeAboutDlg about;
        check(about, QStringLiteral("CMergeAboutDlg"));
    }
    {
        CMergeDlg merge;
        check(merge, QStringLiteral("CMergeDlg"));
    }
    // QStringList equality also compares order. A dialog added to MerlixDialogTemplates() without
    // a block above fails here.
    EXPECT_EQ(seen, MerlixDialogTemplates());
    EXPECT_TRUE(table.Empty()) << table.Count() << " texts do not fit:\n" << table.Table().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, MerlixTextFit,
                         ::testing::ValuesIn(ShippedLanguages()), LanguageTestName);

} // namespace
