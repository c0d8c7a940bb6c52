// The report printed to a PDF file in a folder other users may write: what another user put
// under the file's name never receives the report, and the report written is the user's alone.
#include "ecg/print/dialogs/ReportPrinter.h"

#include "common/files/Log.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct PlantedCase {
    const char* name;
    bool link;     // a link to the user's notes; else a file anyone may write
    bool printed;  // the report is written (in the planted file's place)
};

void PrintTo(const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedReportFile : public ::testing::TestWithParam<PlantedCase> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        UseTalvixLanguage(L"English");
        m_data = ReportCaseData(m_folder.Path());
    }

    TempFolder m_folder;
    ReportPageData m_data;
};

// The folder the user prints into is shared with the other user's group, who has put a file
// anyone may write, or a link to the user's notes, under the report's name. The file's bytes
// and mode stay the other user's own: the report replaces it as a new file of the user's
// alone (0600). A link is not followed: the notes stay as they were, and the user is told
// the report could not be written there, and why.
TEST_P(PlantedReportFile, NeverReceivesTheReport)
{
    const PlantedCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const fs::path notes = m_folder / "notes.txt";
    WriteFileBytes(notes, "the user's own notes");
    ::chmod(notes.c_str(), 0600);
    const fs::path shared = m_folder / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    ASSERT_TRUE(OtherUser::ShareWithGroup(shared));
    const fs::path pdf = shared / "ECG Report.pdf";
    const std::string pdfText = pdf.string();
    const std::string notesText = notes.string();
    ASSERT_TRUE(OtherUser::Run([&] {
        if (c.link) {
            return ::symlink(notesText.c_str(), pdfText.c_str()) == 0;
        }
        const int fd = ::open(pdfText.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
    }));
    struct stat theirs {};
    ASSERT_EQ(::lstat(pdfText.c_str(), &theirs), 0);
    const int held = c.link ? -1 : ::open(pdfText.c_str(), O_RDONLY); // what the other user keeps open

    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    const ScopedPrintDialogResponder dialog([&](QPrintDialog&, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfText));
        return true;
    });
    bool printed = false;
    {
        const OrdinaryFileRights ordinary;
        QWidget owner;
        CReportPrinter printer(&owner, m_data);
        printed = printer.OnPrintReport();
    }
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(ReadFileBytes(notes), "the user's own notes");
    struct stat after {};
    ASSERT_EQ(::lstat(pdfText.c_str(), &after), 0);
    if (c.printed) {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFileBytes(pdf).substr(0, 5), "%PDF-");
        // The other user's file kept its own bytes: nothing of the report went into it.
        char bytes[16] = {};
        EXPECT_EQ(::pread(held, bytes, sizeof bytes, 0), 6);
        EXPECT_EQ(std::string(bytes), "theirs");
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(pdf.wstring()), std::wstring::npos);
        EXPECT_NE(messages[0].find(SystemErrorText(ELOOP)), std::wstring::npos) << QString::fromStdWString(messages[0]).toStdString();
        EXPECT_TRUE(S_ISLNK(after.st_mode));
    }
    if (held >= 0) {
        ::close(held);
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedReportFile,
                         ::testing::Values(PlantedCase{"FileAnyoneMayWrite", false, true},
                                           PlantedCase{"LinkToTheUsersNotes", true, false}),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

} // namespace
