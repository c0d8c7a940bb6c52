// Talvix's print into a file that cannot be written, told in every shipped language: the
// message and its reason in that language's words.
#include "ecg/print/dialogs/ReportPrinter.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/OwnWords.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs once for each shipped language name. Each run makes one PDF print that is refused and
// expects exactly one message box whose text is entirely in that language.
class PrintRefusedInLanguage : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The Qt application and the dialog fonts are set up before any widget is built; the case
        // data is built inside this test's own temporary folder.
        TestApp();
        RegisterDialogFonts();
        m_data = ReportCaseData(m_folder.Path());
    }
    void TearDown() override
    {
        // Passing an empty set undoes the refusal words installed during the test, and the
        // language goes back to English, so later tests in the same process start from English.
        SetOwnErrorWords({});
        UseTalvixLanguage(L"English");
    }

    // A language's text for the key.
    static std::wstring TextIn(const std::wstring& language, const wchar_t* key)
    {
        // This switches the global language as a side effect, so a caller that wants another
        // language in force must switch back afterwards, as the test does right after building the
        // English text.
        UseTalvixLanguage(language);
        return GetLanguageText(key);
    }

    TempFolder m_folder;
    ReportPageData m_data;
    // Declared before m_boxes, so the vector exists before the responder can push into it, and it
    // is destroyed only after the responder.
    std::vector<std::wstring> m_messages;
    // Every message box the printer raises is recorded here instead of shown, and it is answered
    // with 1.
    ScopedMsgBoxResponder m_boxes{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_messages.push_back(request.text);
        return 1;
    }};
};

// A link in the PDF file's place is refused, never followed: the message names the file and
// says why, both in the language in force.
TEST_P(PrintRefusedInLanguage, IsToldInTheLanguage)
{
    // The gtest parameter is a narrow std::string, so it is widened through QString to match the
    // wide language names.
    const std::wstring language = QString::fromStdString(GetParam()).toStdWString();
    const fs::path mine = m_folder / "mine.txt";
    const fs::path pdf = m_folder / "ECG Report.pdf";
    WriteFileBytes(mine, "mine");
    // The PDF's name is a symbolic link to mine.txt, so printing must refuse the link instead of
    // writing the report through it into mine.txt.
    fs::create_symlink(mine, pdf);
    // The English wording is built first so that, for other languages, the expected message can be
    // shown to differ from it.
    const std::wstring english = FormatText(TextIn(L"English", L"PrintFileFailed"),
                                            {pdf.wstring(), TextIn(L"English", L"LinkInPlace")});
    UseTalvixLanguage(language);
    // This is called while the language under test is in force.
    UseTalvixWordsForFileRefusals();
    const std::wstring expected =
        FormatText(GetLanguageText(L"PrintFileFailed"), {pdf.wstring(), GetLanguageText(L"LinkInPlace")});
    {
        // The print dialog is answered without being shown: PDF output to the link's path,
        // accepted.
        const ScopedPrintDialogResponder dialog([&pdf](QPrintDialog&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return true;
        });
        QWidget owner;
        CReportPrinter printer(&owner, m_data);
        // The refused file makes OnPrintReport return false.
        EXPECT_FALSE(printer.OnPrintReport());
    }
    EXPECT_EQ(m_messages, std::vector<std::wstring>{expected});
    // For English the expected and the English texts are the same, so the two checks below are
    // skipped there.
    if (GetParam() != "English") {
        EXPECT_NE(expected, english);
        // The English reason must not leak into a translated message.
        EXPECT_EQ(expected.find(TextIn(L"English", L"LinkInPlace")), std::wstring::npos);
    }
    // The link was not followed: its target keeps its bytes and the link is still a link.
    EXPECT_EQ(ReadFileBytes(mine), "mine");
    EXPECT_TRUE(fs::is_symlink(pdf));
}

// LanguageTestName turns each language name into the test's name.
INSTANTIATE_TEST_SUITE_P(Languages, PrintRefusedInLanguage, ::testing::ValuesIn(TalvixLanguages()), LanguageTestName);

} // namespace
