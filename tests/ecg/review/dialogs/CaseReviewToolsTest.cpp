// The caliper and the CSV export on the review page over a real case store: a drag over an
// opened case's trace, its rectangle on the work buffer, the result dialog; the export
// button's file and messages.
#include "ecg/review/CsvExport.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/MeasureDlg.h"
#include "ecg/review/dialogs/MeasureMode.h"
#include "ecg/review/dialogs/TraceView.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/draw/BufferDC.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Fixture that builds a throwaway install in a temporary folder: a case store holding two cases, a
// sample file for the first case only, and a shown review page that reads that store.
class CaseReviewToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test compares English captions and messages, so the English language table is
        // loaded before the page is built.
        TestApp();
        RegisterDialogFonts();
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = L"English";
        LoadCurrentLanguage();
        // Both directories end in a slash because the data directory and the store's connection
        // string are built by appending to them.
        m_app.m_strExeDir = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strDataDir = m_app.m_strExeDir + L"data/";
        m_app.m_nAnalyze = 1;
        const fs::path store = m_folder / "CaseManage.mdb";
        CreateCaseStoreFile(store);
        CppSQLite3DB db;
        db.Open(store.string().c_str());
        // Doubling the quote inside the SQL literal stores the name O'Brien, so the export test
        // can filter on a name that contains a quote.
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseHR, "
                         "CaseType) VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', '72', 0)");
        // This case has no heart rate; the export test expects its sex '1' to show as "Female" and
        // its length '3749' as "14s".
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseType) "
                         "VALUES ('O''Brien', '1', 60, '2013-05-07 08:00:00', '3749', 1)");
        db.Close();
        // Sample data goes into the folder derived from the first case's sample time, so only that
        // case can be opened as a trace.
        const auto folder = CaseFolderPath(m_app.m_strDataDir, L"2013-05-06 10:20:30", 1);
        ASSERT_TRUE(folder);
        fs::create_directories(*folder);
        // 2500 samples sit at a flat 2048, and every 250th sample is raised to 2148, which gives
        // 10 equal spikes on the trace.
        std::vector<int16_t> samples(2500, 2048);
        for (size_t i = 0; i < samples.size(); i += 250) {
            samples[i] = 2148;
        }
        ASSERT_TRUE(WriteEcgSamples(*folder / "ecg.dat", samples));
        // The page's store is opened only after the setup connection has closed, so it sees both
        // inserted rows.
        ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
        m_page = std::make_unique<CCaseReviewDlg>();
        m_page->InitDialog();
        m_page->resize(900, 620);
        m_page->show();
    }
    void TearDown() override
    {
        // The page is destroyed first, before the app state and the temporary folder it uses. The
        // language is reset because one test switches to Chinese.
        m_page.reset();
        g_strLanguage = L"English";
    }

    // Selects the list's top row and reviews it; the assertion stops the test if the page did not
    // switch to the trace.
    void OpenFirstCase()
    {
        CReportListCtrl& list = m_page->List();
        list.selectionModel()->select(list.model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_page->OnCaseReview();
        ASSERT_TRUE(m_page->IsWaveMode());
    }

    // A mouse message to the trace view at a page point.
    void Mouse(QEvent::Type type, QPoint page, Qt::MouseButtons buttons)
    {
        CTraceView& view = m_page->Trace();
        const RECT& r = view.TraceRect();
        // The trace rectangle is in page coordinates, so subtracting its top-left corner gives the
        // view-local point that the event needs.
        const QPointF local(page.x() - r.left, page.y() - r.top);
        // Presses and releases report the left button as the one that changed, while moves report
        // none. The caller passes the held buttons.
        QMouseEvent event(type, local, view.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    // 1553 is the id of the control that toggles measure mode; its caption shows the current mode.
    QAbstractButton* MeasureButton() const { return m_page->GetDlgItem<QAbstractButton>(1553); }

    // Declared first, so the folder outlives the app state and the page that use its files.
    TempFolder m_folder;
    CEcgAppState m_app;
    std::unique_ptr<CCaseReviewDlg> m_page;
};

// Holds what the result dialog showed and how many times it was shown.
struct Shown {
    QString timeWidth, amplitude, heartRate;
    int count = 0;
};

TEST_F(CaseReviewToolsTest, DragMeasuresAndShowsTheResultDialog)
{
    OpenFirstCase();
    Shown shown;
    // The runner takes the place of running the dialog. It shows the dialog, counts the call and
    // copies out the three fields' text.
    m_page->Measure().SetResultRunner([&](CMeasureDlg& dialog) {
        dialog.InitDialog();
        dialog.show();
        ++shown.count;
        shown.timeWidth = dialog.GetDlgItem<QLineEdit>(1040)->text();
        shown.amplitude = dialog.GetDlgItem<QLineEdit>(1041)->text();
        shown.heartRate = dialog.GetDlgItem<QLineEdit>(1042)->text();
        SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("measure-dialog-English"));
    });
    m_page->OnMeasure();
    EXPECT_EQ(MeasureButton()->text(), QStringLiteral("End measuring"));

    const RECT r = m_page->Trace().TraceRect();
    // The drag runs from 100,100 inside the trace to a point 101 px right and 41 px lower.
    const QPoint start(r.left + 100, r.top + 100);
    const QPoint end = start + QPoint(101, 41);
    // The undisturbed trace is the baseline for the pixels compared below.
    const QImage before = m_page->Trace().RenderTrace();
    Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // This first move draws a 30x20 rectangle. The next move XORs it again, which erases it, and
    // then draws the final one.
    Mouse(QEvent::MouseMove, start + QPoint(30, 20), Qt::LeftButton);
    Mouse(QEvent::MouseMove, end, Qt::LeftButton);
    // The drag rectangle is on the work buffer by exclusive or: its corner pixel changed,
    // the first rectangle's corner is back as it was.
    const QImage* work = m_page->Trace().WorkBuffer().GetCurrentBitmap().GetImage();
    ASSERT_TRUE(work);
    const QImage during = work->copy();
    // The buffer's pixels start at the trace rectangle's corner.
    const POINT org = m_page->Trace().WorkBuffer().GetWindowOrg();
    auto at = [&](const QImage& image, QPoint p) { return image.pixel(p.x() - org.x, p.y() - org.y); };
    SaveTalvixShot(during, QStringLiteral("measure-drag"));
    EXPECT_NE(at(during, {end.x() - 1, start.y()}), at(before, {end.x() - 1, start.y()}));
    const QRgb xored = at(during, start + QPoint(50, 0));
    const QRgb plain = at(before, start + QPoint(50, 0));
    // Red and green are XORed with 250 and blue is kept. A white pixel 0xFFFFFF, for example,
    // becomes red 5, green 5, blue 255.
    EXPECT_EQ(xored, qRgb(qRed(plain) ^ 250, qGreen(plain) ^ 250, qBlue(plain))) << std::hex << xored << " " << plain;
    // This point lies on the first rectangle's right edge, 30 px from the start and 10 px down;
    // drawn twice by XOR, it is back to its plain value.
    EXPECT_EQ(at(during, start + QPoint(30, 10)), at(before, start + QPoint(30, 10)));
    Mouse(QEvent::MouseButtonRelease, end, Qt::NoButton);

    ASSERT_EQ(shown.count, 1);
    // The heart rate of 60 agrees with a 1000 ms width, since 60000 / 1000 = 60.
    EXPECT_EQ(shown.timeWidth, QStringLiteral("1000"));
    EXPECT_EQ(shown.amplitude, QStringLiteral("1.00"));
    EXPECT_EQ(shown.heartRate, QStringLiteral("60"));
    // The repaint takes the rectangle away.
    EXPECT_EQ(at(m_page->Trace().RenderTrace(), start + QPoint(50, 0)), plain);

    // A release 1 px beside the start shows nothing.
    Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The drag is 60 px tall but only 1 px wide, and the count staying at 1 shows no result dialog
    // came up.
    Mouse(QEvent::MouseMove, start + QPoint(1, 60), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, start + QPoint(1, 60), Qt::NoButton);
    EXPECT_EQ(shown.count, 1);

    // Leaving the trace panel ends measure mode.
    m_page->LeaveTracePanel();
    EXPECT_FALSE(m_page->Measure().Caliper().m_bMeasureMode);
    EXPECT_EQ(MeasureButton()->text(), QStringLiteral("Measure"));
}

TEST_F(CaseReviewToolsTest, MeasureDialogInChinese)
{
    // Chinese is loaded before the dialog is built. The fields are set before InitDialog so that
    // it shows them read-only.
    g_strLanguage = L"Chinese";
    LoadCurrentLanguage();
    CMeasureDlg dialog;
    dialog.m_strTimeWidth = QStringLiteral("1000");
    dialog.m_strAmplitude = QStringLiteral("1.00");
    dialog.m_strHeartRate = QStringLiteral("60");
    dialog.InitDialog();
    dialog.show();
    EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(1040)->text(), QStringLiteral("1000"));
    EXPECT_TRUE(dialog.GetDlgItem<QLineEdit>(1040)->isReadOnly());
    SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("measure-dialog-Chinese"));
}

// Reads the whole file as raw bytes. If the file cannot be opened, the result is an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(CaseReviewToolsTest, ExportButtonWritesANewFileAndTellsWhere)
{
    // The nested folder does not exist yet; the success message and the readable file show the
    // export creates it. The trailing slash is why the expected path contains a double slash.
    const fs::path csv = m_folder / "csv" / "deep";
    g_strCsvPath = Paths::ToWide(csv) + L"/";
    // A fixed clock makes CsvFileTitle yield the same name for both clicks.
    Clock::SetNowSource([] { return Clock::TimePoint(std::chrono::milliseconds(1368000000123)); });
    std::vector<std::wstring> messages;
    // Records each message box text and answers 1 in place of showing the box.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    // The name filter holds a quote: bound, it finds its case.
    m_page->GetDlgItem<QLineEdit>(1587)->setText(QStringLiteral("O'B"));
    m_page->GetDlgItem<QAbstractButton>(1533)->click();
    ASSERT_EQ(messages.size(), 1u);
    const std::wstring path = Paths::ToWide(csv) + L"//" + CsvFileTitle() + L".csv";
    EXPECT_EQ(messages[0], path + L"  The operation succeeded.");
    const std::string bytes = ReadBytes(Paths::FromWide(path));
    // The file is UTF-16LE with quoted, tab-separated fields; Li is left out because the filter
    // matches only O'Brien.
    EXPECT_NE(bytes.find(CodePage::WideToUtf16Le(L"\"O'Brien\"\t\"Female\"\t\"60\"\t\"14s\"")), std::string::npos);
    EXPECT_EQ(bytes.find(CodePage::WideToUtf16Le(L"\"Li\"")), std::string::npos);

    // The same millisecond again: the name is taken, the first file stays, and the user is told.
    m_page->GetDlgItem<QLineEdit>(1587)->clear();
    m_page->GetDlgItem<QAbstractButton>(1533)->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"The export could not be written to " + path + L": File exists");
    EXPECT_EQ(ReadBytes(Paths::FromWide(path)), bytes);
    // Puts back the real clock so that later tests get fresh names.
    Clock::SetNowSource(nullptr);
}

// The folder the user exports into is shared, as a system's temporary folder is: the other
// user has put a link to a file of the user's own, and a file anyone may write, under the
// names the next two exports take. Neither receives a byte: those exports fail and say which
// file and why.
// An export under a free name is the user's alone, whatever the umask lets through.
TEST_F(CaseReviewToolsTest, AnExportNeverWritesIntoWhatAnotherUserPlanted)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    // The shared folder path is used with no trailing slash here, and CsvExportPath joins it to
    // the title.
    const fs::path shared = OtherUser::MakeSharedFolder(m_folder.Path(), "exports");
    ASSERT_FALSE(shared.empty());
    g_strCsvPath = Paths::ToWide(shared);
    const fs::path own = m_folder / "own.txt";
    WriteFileBytes(own, "the user's own words");
    ::chmod(own.c_str(), 0600);
    // Fixes the clock at the given millisecond and returns the path an export at that moment would
    // write.
    const auto at = [](long long ms) {
        Clock::SetNowSource([ms] { return Clock::TimePoint(std::chrono::milliseconds(ms)); });
        return Paths::FromWide(CsvExportPath(g_strCsvPath, CsvFileTitle()));
    };
    const std::string link = at(1368000000001).string();
    const std::string planted = at(1368000000002).string();
    const std::string ownText = own.string();
    // Acting as the other user, this plants a world-writable empty file at one export name and a
    // link to the user's file at the other.
    ASSERT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return ::symlink(ownText.c_str(), link.c_str()) == 0 && fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));
    std::vector<std::wstring> messages;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    // A umask of 022 would still let a 0644 file through, so the 0600 checked below comes from the
    // export itself.
    const mode_t umask = ::umask(022);
    // Each click runs with the clock set to the millisecond of a planted name.
    for (const long long ms : {1368000000001LL, 1368000000002LL}) {
        at(ms);
        m_page->GetDlgItem<QAbstractButton>(1533)->click();
    }
    const fs::path free = at(1368000000003);
    m_page->GetDlgItem<QAbstractButton>(1533)->click();
    ::umask(umask);
    Clock::SetNowSource(nullptr);
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"The export could not be written to " + CodePage::Utf8ToWide(link) +
                                                       L": File exists",
                                                   L"The export could not be written to " + CodePage::Utf8ToWide(planted) +
                                                       L": File exists",
                                                   Paths::ToWide(free) + L"  The operation succeeded."}));
    // The linked-to file still holds its text, and the planted file is still empty.
    EXPECT_EQ(ReadBytes(own), "the user's own words");
    EXPECT_EQ(fs::file_size(planted), 0u);
    struct stat st {};
    ASSERT_EQ(::lstat(free.c_str(), &st), 0);
    // The file made under the free name has mode 0600 and belongs to the effective user.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

} // namespace
