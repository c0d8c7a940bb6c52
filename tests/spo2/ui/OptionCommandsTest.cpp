// The main window's option commands as the menu runs them, offscreen: Export of a generated
// week into a temporary folder (the XML read back, the JPEG's size and white margin, the same
// files whichever page is shown), an unwritable folder, a full disk, a blank user name;
// Display Parameters in the review and in the live view; Unit Setting and Color Scheme.
#include "spo2/ui/dialogs/OptionCommands.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "platform/PrivateMessages.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveState.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/review/draw/DiagnosisPicture.h"
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"
#include "spo2/ui/dialogs/DlgDisParam.h"
#include "spo2/ui/dialogs/DlgUnitSet.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/ui/DialogShots.h"
#include "tests/support/FileRights.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/LongRecording.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/RecordingLiveViewUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers the next modal dialog of type T the moment it shows.
template <class T>
class DialogAnswer {
public:
    // Polls every 5 ms while the caller's modal dialog runs its own event loop, so the answer
    // comes from inside that loop. The first time the active modal widget is a T, the timer stops
    // and the action runs, so each instance answers only one dialog. If no T ever shows, polling
    // goes on until the instance is destroyed, which is why tests scope an instance that must not
    // answer a later dialog of the same type.
    explicit DialogAnswer(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                ++shown;
                m_act(*dialog);
            }
        });
        m_timer.start();
    }
    // Counts the dialogs answered, 0 or 1, so a test can assert that a command opened nothing.
    int shown = 0;

private:
    std::function<void(T&)> m_act;
    QTimer m_timer;
};

// Each test gets a fresh report state and a review view sized 1000 × 700 in a shown main window.
// The recording lives in a program folder whose SpO2.ini has an empty Display Setting section.
class OptionCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application object must exist before any widget; the week's recording bytes are
        // generated once for the suite, because a week is large, and shared read-only by the tests
        // that open it.
        TestApp();
        LongRecordingOptions week; // seven days with PI, user "Benchmark"
        s_week = new std::string(LongRecordingBytes(week));
    }
    static void TearDownTestSuite()
    {
        // The suite's copy is freed and the pointer cleared, so nothing later can reach a dangling
        // string.
        delete s_week;
        s_week = nullptr;
    }
    void SetUp() override
    {
        // Report state is global, so it is reset before each test and again after it; otherwise
        // one test's figures or layout would leak into the next.
        ResetReportState();
        m_main.resize(1000, 700);
        m_view = new CDlgReview(&m_main, WM_REVIEW_NOTIFY);
        m_view->setGeometry(0, 0, 1000, 700);
        m_main.show();
        // Waiting for the window to be exposed means later layout and painting happen on a real
        // surface; if it never shows, the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main));
    }
    void TearDown() override
    {
        // An empty source undoes the fixed clock that some tests install, so later tests see real
        // time again.
        Clock::SetNowSource({});
        ResetReportState();
    }

    ReviewCore& Review() { return m_view->Review(); }
    // Writes the bytes as a recording file in the program folder, loads it and shows the page of
    // the given kind; a failed load ends the test.
    void Open(const std::string& bytes, int kind)
    {
        ASSERT_TRUE(Review().LoadRecording(m_folder.Write("r.SpO2", bytes)));
        Show(kind);
    }
    void Show(int kind)
    {
        // Events are processed after the refresh so any repaint or relayout the refresh queued has
        // happened before the test looks at the page.
        Review().SetReportKind(kind);
        Review().RefreshReport();
        QApplication::processEvents();
    }
    // Reads a Display Setting key from SpO2.ini, returning "<missing>" when the key is absent, so
    // a test can tell a key never written apart from one stored as an empty value.
    static std::wstring Stored(const wchar_t* key)
    {
        std::wstring value;
        return GetSpO2Ini().GetValue(IniName::DisplaySetting, key, value) ? value : L"<missing>";
    }

    static std::string* s_week;
    // The Display Setting section starts empty, so every display key reads as "<missing>" until a
    // command stores it.
    ReviewProgramFolder m_folder{L"[General]\r\nLanguage=English.lng\r\n[Display Setting]\r\n"};
    QDialog m_main;
    CDlgReview* m_view = nullptr;
};

std::string* OptionCommandsTest::s_week = nullptr;

// The 245 floor on each channel allows for JPEG noise around pure white.
bool IsWhite(QRgb pixel)
{
    // The picture is a JPEG: white comes back nearly white.
    return qRed(pixel) >= 245 && qGreen(pixel) >= 245 && qBlue(pixel) >= 245;
}

// Inclusive on both ends, since QRect's right() and bottom() are the last column and row: QRect(0,
// 0, 728, 24) checks rows 0 to 23.
bool AllWhite(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!IsWhite(image.pixel(x, y))) {
                return false;
            }
        }
    }
    return true;
}

// Only regular files are collected, so folders the export creates do not count toward the number
// of files written.
std::vector<fs::path> FilesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST_F(OptionCommandsTest, ExportOfAWeekWritesTheSameFilesWhicheverPageIsShown)
{
    // A fixed clock makes the time stamp in both file names known, so the same two paths are
    // written on every pass of the loop below.
    Clock::SetNowSource([] { return LocalTimePoint(2019, 5, 3, 14, 5, 9); });
    Open(*s_week, 1);
    // The padded name with a slash shows, through the expected paths, that the surrounding spaces
    // are trimmed and the slash becomes a dash in both the folder and the file names.
    Review().UserBlock().SetName(std::wstring_view(L"  Test/User "));
    TempFolder out;
    std::vector<FolderBrowseRequest> requests;
    // Each browse is recorded and always answers with the temporary folder; the chooser must
    // belong to the main window.
    const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest& request, QFileDialog& chooser) {
        EXPECT_EQ(chooser.parentWidget(), &m_main);
        requests.push_back(request);
        return std::optional<std::wstring>(Paths::ToWide(out.Path()));
    });
    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });

    const fs::path xml = out / "Test-User" / "Test-User_20190503140509.xml";
    const fs::path jpg = out / "Test-User" / "Test-User_20190503140509.jpg";
    std::string firstXml;
    QImage firstPicture;
    COxiReportDisplay wholePage;
    wholePage.Layout(ReviewCore::PageContent, false);
    // Exports once from each page kind; the first result becomes the reference and every later
    // pass must match it byte for byte and pixel for pixel.
    for (const int kind : {1, 2, 3, 4}) {
        Show(kind);
        ASSERT_TRUE(RunExportCommand(&m_main, *m_view)) << kind;
        // Still two files after several exports means each export replaced the earlier pair under
        // the same names instead of adding a new one.
        ASSERT_EQ(FilesUnder(out.Path()).size(), 2u) << "the same names again: overwritten";
        const std::string bytes = ReadFileBytes(xml);
        const QImage picture(QString::fromStdString(jpg.string()), "JPEG");
        if (kind == 1) {
            firstXml = bytes;
            firstPicture = picture;
            SaveImageShot(picture, QStringLiteral("ui_export_picture"));
        } else {
            EXPECT_EQ(bytes, firstXml) << kind;
            EXPECT_EQ(picture, firstPicture) << kind;
        }
        if (kind == 2) {
            // The oximetry page on show is laid out for the view again, below its title and
            // user block, not over the whole page as for the picture.
            EXPECT_NE(m_view->Pages().Oximetry().GetHeadingRect(), wholePage.GetHeadingRect());
            EXPECT_GE(m_view->Pages().Oximetry().GetHeadingRect().top, Review().UserBlockRect().bottom);
        }
    }
    // One success box for each of the four exports, with the information icon.
    ASSERT_EQ(boxes.size(), 4u);
    for (const MsgBoxRequest& box : boxes) {
        EXPECT_EQ(box.text, L"Export success!");
        EXPECT_EQ(box.caption, L"Venmora");
        EXPECT_EQ(box.icon, MsgBoxIcon::Asterisk);
    }
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].title, L"Select directory");
    EXPECT_EQ(requests[0].initialFolder, Paths::ToWide(fs::current_path()));

    // The document reads back with an XML reader and holds the week's figures.
    QXmlStreamReader reader(QByteArray::fromStdString(firstXml));
    // Element names are kept as a stack of the current path; readElementText reads through the
    // matching end element, so that element is popped here because the loop never sees its end.
    QStringList path;
    QString eventCount;
    int elements = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++elements;
            path << reader.name().toString();
            if (path.join('/') == QStringLiteral("diagnosis/analy_result/event/totle/spo2")) {
                eventCount = reader.readElementText();
                path.removeLast();
            }
        } else if (reader.isEndElement()) {
            path.removeLast();
        }
    }
    // A well-formed document, 44 elements, and the event total equal to the count the statistics
    // report for index 0.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(elements, 44);
    EXPECT_EQ(eventCount.toInt(), GetReportStatistics().GetEventCount(0));
    EXPECT_GT(eventCount.toInt(), 1000) << "a desaturation every seven minutes for a week";

    // 728 × 533, a white margin of 29 pixels at the left and top, white below the band and
    // in the columns past the page buffer; the band itself holds the page. Exactly so in the
    // picture before encoding; in the JPEG up to the 8-pixel blocks that hold drawing.
    const QImage drawn = DrawDiagnosisPicture(m_view->Pages().Oximetry(), *Review().GetRecording(),
                                              Review().GetStartTimeOfDay());
    // Drawing the picture lays the oximetry page out over the whole page, as the kind-2 check
    // above shows; laying the view's page out again puts it back under its title and user block.
    Review().LayoutPage();
    ASSERT_EQ(drawn.size(), QSize(728, 533));
    // The four margins add up to the size: 29 + 688 + 11 = 728 across and 29 + 447 + 57 = 533
    // down, so the page band is columns 29 to 716 and rows 29 to 475.
    const QRect margins[] = {QRect(0, 0, 728, 29), QRect(0, 0, 29, 533), QRect(0, 476, 728, 57), QRect(717, 0, 11, 533)};
    for (const QRect& margin : margins) {
        for (int y = margin.top(); y <= margin.bottom(); ++y) {
            for (int x = margin.left(); x <= margin.right(); ++x) {
                // The alpha byte is masked off so that only the colour is compared against white.
                ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
            }
        }
    }
    ASSERT_EQ(firstPicture.size(), QSize(728, 533));
    // In the JPEG, a margin is checked only up to the edge of the 8-pixel block that holds
    // drawing: row 29 lies in the block starting at 24, row 476 in the block ending at 479, and
    // column 717 in the block ending at 719.
    EXPECT_TRUE(AllWhite(firstPicture, QRect(0, 0, 728, 24)));
    EXPECT_TRUE(AllWhite(firstPicture, QRect(0, 0, 24, 533)));
    EXPECT_TRUE(AllWhite(firstPicture, QRect(0, 480, 728, 53)));
    EXPECT_TRUE(AllWhite(firstPicture, QRect(720, 0, 8, 533)));
    // The band itself must hold some drawing, so an all-white picture fails here.
    EXPECT_FALSE(AllWhite(firstPicture, QRect(29, 29, 688, 447)));
}

TEST_F(OptionCommandsTest, UnwritableFolderGivesFalseAndNoPicture)
{
    Open(ReviewTestRecording(1800), 2);
    TempFolder out;
    // With only read and execute rights on it, the user's folder cannot be created inside; the
    // plain file is chosen as a folder to get "Not a directory".
    fs::create_directories(out / "locked");
    fs::permissions(out / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(out / "plain-file") << "x";
    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    // What is named: the user's folder that could not be made, or the chosen "folder" itself.
    struct Case {
        const char* chosen;
        fs::path named;
        const wchar_t* reason;
    };
    // In the locked case the path named is the user's folder under the chosen one, since the
    // failure is in creating it; in the file case it is the chosen path itself.
    const Case cases[] = {{"locked", out / "locked" / "Mara Lind", L"Permission denied"},
                          {"plain-file", out / "plain-file", L"Not a directory"}};
    for (const auto& [chosen, named, reason] : cases) {
        boxes.clear();
        const OrdinaryFileRights rights;
        // The chosen name is copied into the capture so the browser answers with this case's path.
        const ScopedFolderBrowserResponder browse([&, chosen = chosen](const FolderBrowseRequest&, QFileDialog&) {
            return std::optional<std::wstring>(Paths::ToWide(out / chosen));
        });
        EXPECT_FALSE(RunExportCommand(&m_main, *m_view)) << chosen;
        // Each refusal gives exactly two boxes: the named path with its reason and an error icon,
        // then the general failure.
        ASSERT_EQ(boxes.size(), 2u) << chosen;
        // The folder refused is named, with why.
        EXPECT_EQ(boxes[0].caption, L"Filename is error!");
        EXPECT_EQ(boxes[0].text, Paths::ToWide(named) + L"\n\n" + reason + L".");
        EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Hand);
        EXPECT_EQ(boxes[1].text, L"Export failed!");
    }
    // Full owner rights are restored so the temporary folder can be removed and listed afterwards.
    fs::permissions(out / "locked", fs::perms::owner_all);
    // Only the planted file remains, so neither case left a picture or a document behind.
    EXPECT_EQ(FilesUnder(out.Path()), std::vector<fs::path>{out / "plain-file"}) << "no picture, no document";
}

// What another user put under the user's name in a folder everyone writes (as /tmp is), and
// why the export refuses it: besides what the planting kit plants, a link to a private folder
// of the user's, which the export would otherwise fill.
struct ForeignUserFolderCase {
    // Used as the test name suffix and, through PrintTo, when gtest prints the parameter.
    const char* name;
    // When a plant is given, the planting kit puts it in place; without one, the test makes the
    // link to the private folder itself as the other user.
    std::optional<Plant> plant; // none: the link to the private folder
    const wchar_t* reason;
};

// Prints only the case name, so gtest's output names the case instead of dumping the struct's
// bytes.
void PrintTo(const ForeignUserFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportIntoASharedFolder : public OptionCommandsTest, public ::testing::WithParamInterface<ForeignUserFolderCase> {};

// The export writes nothing there: it names the folder with why, and says it failed.
TEST_P(ExportIntoASharedFolder, RefusesWhatAnotherUserPutInTheUsersPlace)
{
    // Acting as another user needs root, so without it the case is skipped and not failed.
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    const ForeignUserFolderCase& c = GetParam();
    Open(ReviewTestRecording(600), 2);
    TempFolder out;
    const fs::path shared = out / "shared";
    // The shared folder is one both users may write, like /tmp; the other user then takes the path
    // where the export would create the user's folder.
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, true));
    const PrivateFiles victim(out / "home");
    const fs::path taken = shared / "Mara Lind";
    if (c.plant) {
        ASSERT_TRUE(PlantAsOtherUser(*c.plant, taken, victim));
    } else {
        // The link is made as the other user, so it is a link of theirs pointing into the user's
        // private folder.
        ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(victim.Folder().c_str(), taken.c_str()) == 0; }));
    }

    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest&, QFileDialog&) {
        return std::optional<std::wstring>(Paths::ToWide(shared));
    });
    EXPECT_FALSE(RunExportCommand(&m_main, *m_view));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"Filename is error!");
    // The reason shown is the case's own text after the taken path, then a full stop.
    EXPECT_EQ(boxes[0].text, Paths::ToWide(taken) + L"\n\n" + c.reason + L".");
    EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Hand);
    EXPECT_EQ(boxes[1].text, L"Export failed!");
    // Nothing in the private files changed, so no write went through a link or into a planted
    // file.
    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
    // A planted folder must also stay empty, so the export wrote nothing into another user's
    // folder either.
    if (c.plant == Plant::Folder) {
        EXPECT_TRUE(fs::is_empty(taken)) << "nothing in the other user's folder";
    }
}

// Each case gets a readable test name from its name field; the links and the other user's folder
// are refused by ownership, while the hard link and the open file count as "Not a directory".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportIntoASharedFolder,
    ::testing::Values(
        ForeignUserFolderCase{"AnotherUsersFolder", Plant::Folder, L"a folder of another user's is in its place"},
        ForeignUserFolderCase{"LinkToAPrivateFolder", std::nullopt, L"a link of another user's is in its place"},
        ForeignUserFolderCase{"LinkToAPrivateFile", Plant::SymbolicLink, L"a link of another user's is in its place"},
        ForeignUserFolderCase{"HardLinkToAPrivateFile", Plant::HardLink, L"Not a directory"},
        ForeignUserFolderCase{"AnotherUsersFile", Plant::OpenFile, L"Not a directory"}),
    [](const ::testing::TestParamInfo<ForeignUserFolderCase>& info) { return std::string(info.param.name); });

// The user's own export folder, which another user may write too (as one shared with their
// group), where they left files of the names the export writes that anyone may read and
// write: the export's files are the user's alone, and the other user can neither read nor
// change them.
TEST_F(OptionCommandsTest, ExportOverAnotherUsersPairLeavesFilesOnlyTheUserReads)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    // The fixed clock gives the export the same two names the other user planted below.
    Clock::SetNowSource([] { return LocalTimePoint(2019, 5, 3, 14, 5, 9); });
    Open(ReviewTestRecording(600), 2);
    TempFolder out;
    const fs::path user = out / "Mara Lind";
    // The user's own folder, which the other user may also write; the other user leaves open files
    // under both export names.
    ASSERT_TRUE(MakeFolderBothMayWrite(user, false));
    const PrivateFiles victim(out / "home");
    const fs::path pair[] = {user / "Mara Lind_20190503140509.xml", user / "Mara Lind_20190503140509.jpg"};
    for (const fs::path& file : pair) {
        ASSERT_TRUE(PlantAsOtherUser(Plant::OpenFile, file, victim));
    }

    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest&, QFileDialog&) {
        return std::optional<std::wstring>(Paths::ToWide(out.Path()));
    });
    // The export succeeds with one box, and the document written starts with an XML declaration.
    ASSERT_TRUE(RunExportCommand(&m_main, *m_view));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Export success!");
    EXPECT_EQ(ReadFileBytes(pair[0]).substr(0, 5), "<?xml");
    for (const fs::path& file : pair) {
        // lstat reads the entry itself and not a link target, so the owner checked is that of the
        // file now at the path: it must be the running user, meaning the planted file was replaced
        // and not written into.
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid()) << file.filename() << " is still the other user's";
    }
    // Nothing in the user's folder may be left open to the other user.
    EXPECT_EQ(OpenToOtherUser(user), std::vector<fs::path>{});
}

// Export onto a disk with room for the document but not for its picture: "Export failed!" and
// neither file of the pair is left.
TEST_F(OptionCommandsTest, ExportOntoAFullDiskLeavesNeitherFile)
{
    // A 256 KiB disk of its own; making one needs root, so otherwise the test is skipped.
    SmallDisk disk(256 * 1024);
    if (!disk.Ready()) {
        GTEST_SKIP() << "a small disk of its own needs a test running as root";
    }
    Open(ReviewTestRecording(3 * 3600), 2);
    Review().UserBlock().SetName(std::wstring_view(L"Anna"));
    // About 8 KiB is left free, which per the comment above is room for the three-hour document
    // but not its picture.
    ASSERT_TRUE(disk.FillLeaving(8 * 1024));
    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest&, QFileDialog&) {
        return std::optional<std::wstring>(Paths::ToWide(disk.Path()));
    });
    EXPECT_FALSE(RunExportCommand(&m_main, *m_view));
    ASSERT_EQ(boxes.size(), 2u);
    // The picture that found no room, and why.
    const std::string told = QString::fromStdWString(boxes[0].text).toStdString();
    EXPECT_EQ(boxes[0].caption, L"Filename is error!");
    // The clock is not fixed here, so the stamp is unknown: only the start of the path and the
    // ending with the extension and the system's reason are checked.
    EXPECT_EQ(boxes[0].text.find(Paths::ToWide(disk / "Anna" / "Anna_")), 0u) << told;
    EXPECT_TRUE(boxes[0].text.ends_with(L".jpg\n\nNo space left on device.")) << told;
    EXPECT_EQ(boxes[1].text, L"Export failed!");
    // Only the filler file remains, so the document already written was removed when the picture
    // failed.
    EXPECT_EQ(FilesUnder(disk.Path()), std::vector<fs::path>{disk / ".filler"}) << "no document, no picture";
}

TEST_F(OptionCommandsTest, ExportAsksForAUserNameFirstAndACancelledBrowserDoesNothing)
{
    Open(ReviewTestRecording(600), 1);
    std::vector<MsgBoxRequest> boxes;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request);
        return 1;
    });
    int browsed = 0;
    const ScopedFolderBrowserResponder cancelled([&browsed](const FolderBrowseRequest&, QFileDialog&) {
        ++browsed;
        return std::optional<std::wstring>();
    });
    // Empty, spaces only, and tab plus space all count as blank: each gives one information box
    // and fails before any browsing.
    for (const wchar_t* blank : {L"", L"   ", L"\t "}) {
        boxes.clear();
        Review().UserBlock().SetName(std::wstring_view(blank));
        EXPECT_FALSE(RunExportCommand(&m_main, *m_view));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Please set username first!");
        EXPECT_EQ(boxes[0].icon, MsgBoxIcon::Asterisk);
    }
    // The browser was never opened for a blank name.
    EXPECT_EQ(browsed, 0);
    boxes.clear();
    Review().UserBlock().SetName(std::wstring_view(L"Anna"));
    // With a name set, the browser opens once; cancelling it returns false and shows no box at
    // all.
    EXPECT_FALSE(RunExportCommand(&m_main, *m_view));
    EXPECT_EQ(browsed, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionCommandsTest, DisplayParametersInTheReviewWithoutPI)
{
    Open(ReviewTestRecording(1800), 1);
    // A 45-second window, below one minute, so the dialog has to round it for display.
    Review().SetTimeWindow(45, true);
    GetDisplayMaxPI() = 1500;
    GetDisplayMinPI() = 100;
    QString hours, minutes;
    bool piEnabled = true;
    // Reads what the dialog shows before changing anything, sets only the SpO2 maximum, and
    // confirms.
    DialogAnswer<CDlgDisParam> answer([&](CDlgDisParam& dialog) {
        hours = dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_HOURS)->text();
        minutes = dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_MINUTES)->text();
        piEnabled = dialog.GetDlgItem(CDlgDisParam::IDC_EDIT_MAX_PI)->isEnabled();
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_MAX_SPO2)->setText(QStringLiteral("99"));
        dialog.accept();
    });
    EXPECT_TRUE(RunDisplayParamsCommand(&m_main, 2, 1, m_view, nullptr, {}));
    EXPECT_EQ(answer.shown, 1);
    // 45 s is shown as 0 hours 1 minute, and confirming applies that minute, so the window becomes
    // 60.
    EXPECT_EQ(hours, QStringLiteral("0")) << "45 s show as one minute";
    EXPECT_EQ(minutes, QStringLiteral("1"));
    // This recording has no PI, so the PI field is disabled and the review's PI range becomes the
    // whole range, 0 to 2500, instead of the 100 to 1500 set above.
    EXPECT_FALSE(piEnabled);
    EXPECT_EQ(Review().GetTimeWindow(), 60) << "confirming applies a whole minute";
    // The review gets the whole PI range; SpO2.ini gets the dialog's values.
    EXPECT_EQ(GetDisplayMaxPI(), 2500);
    EXPECT_EQ(GetDisplayMinPI(), 0);
    EXPECT_EQ(GetDisplayMaxSpO2(), 99);
    const std::pair<const wchar_t*, const wchar_t*> stored[] = {
        {IniName::AllData, L"false"}, {IniName::Hour, L"0"},       {IniName::Minute, L"1"},
        {IniName::MaxSpO2, L"99"},    {IniName::MaxPI, L"2500"},   {IniName::MinPI, L"0"},
    };
    // The key's length is printed on failure to tell the keys apart.
    for (const auto& [key, value] : stored) {
        EXPECT_EQ(Stored(key), value) << std::wstring(key).size();
    }
}

TEST_F(OptionCommandsTest, DisplayParametersOnTheFullStudyTurnsToPageOneAndSetsTheButtons)
{
    Open(*s_week, 3);
    std::vector<std::pair<bool, bool>> buttons;
    DialogAnswer<CDlgDisParam> answer([](CDlgDisParam& dialog) {
        // 2 hours 0 minutes should become a 7200-second window, 2 × 3600.
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_HOURS)->setText(QStringLiteral("2"));
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_MINUTES)->setText(QStringLiteral("0"));
        dialog.accept();
    });
    // The callback receives the back and forward button states; a single call with back off and
    // forward on matches turning to page one.
    EXPECT_TRUE(RunDisplayParamsCommand(&m_main, 2, 3, m_view, nullptr,
                                        [&buttons](bool back, bool forward) { buttons.emplace_back(back, forward); }));
    EXPECT_EQ(Review().GetTimeWindow(), 7200);
    EXPECT_EQ(m_view->Pages().GetCurrentPage(), 1);
    EXPECT_EQ(buttons, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(OptionCommandsTest, DisplayParametersCancelledChangesNothing)
{
    Open(*s_week, 2);
    const int window = Review().GetTimeWindow();
    bool timeEnabled = true;
    // Rejecting the dialog must return false and leave both the window and SpO2.ini as they were.
    DialogAnswer<CDlgDisParam> answer([&timeEnabled](CDlgDisParam& dialog) {
        timeEnabled = dialog.GetDlgItem(CDlgDisParam::IDC_EDIT_HOURS)->isEnabled();
        dialog.reject();
    });
    EXPECT_FALSE(RunDisplayParamsCommand(&m_main, 2, 2, m_view, nullptr, {}));
    EXPECT_FALSE(timeEnabled) << "the oximetry page has no time interval";
    EXPECT_EQ(Review().GetTimeWindow(), window);
    // The hour key was never written, so a cancel stores nothing.
    EXPECT_EQ(Stored(IniName::Hour), L"<missing>");
}

TEST_F(OptionCommandsTest, DisplayParametersInTheLiveViewOnlyWithALink)
{
    RecordingLiveViewHost host;
    RecordingLiveViewUi ui;
    FakeSessionLinks links;
    CDlgManager live(&host, WM_LIVE_NOTIFY, &ui, &links);

    {
        DialogAnswer<CDlgDisParam> none([](CDlgDisParam& dialog) { dialog.reject(); });
        // A HID link with an empty path: the command returns false, and the 30 ms wait gives a
        // dialog time to show if one were opened.
        live.ConnectHid(L"");
        EXPECT_FALSE(RunDisplayParamsCommand(&m_main, 1, 0, nullptr, &live, {}));
        QTest::qWait(30);
        EXPECT_EQ(none.shown, 0) << "a HID link without a path opens nothing";
    }

    // With a device path the dialog opens; the SpO2 check box is disabled there.
    live.ConnectHid(L"/dev/hidraw7");
    bool spo2Enabled = true;
    DialogAnswer<CDlgDisParam> answer([&spo2Enabled](CDlgDisParam& dialog) {
        spo2Enabled = dialog.GetDlgItem(CDlgDisParam::IDC_CHECK_SPO2)->isEnabled();
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_HOURS)->setText(QStringLiteral("0"));
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_MINUTES)->setText(QStringLiteral("30"));
        dialog.GetDlgItem<QLineEdit>(CDlgDisParam::IDC_EDIT_MIN_SPO2)->setText(QStringLiteral("80"));
        dialog.accept();
    });
    EXPECT_TRUE(RunDisplayParamsCommand(&m_main, 1, 0, nullptr, &live, {}));
    EXPECT_FALSE(spo2Enabled);
    // 0 hours 30 minutes becomes a trend span of 1800 seconds, and the SpO2 floor of the trend
    // ranges becomes 80.
    EXPECT_EQ(live.GetDisplayState().trendSpan, 1800);
    EXPECT_EQ(GetTrendRanges().spo2Bottom, 80);
    EXPECT_EQ(Stored(IniName::Hour), L"<missing>") << "the live view's window is not stored";
    // The link is closed before the live view and its fakes go out of scope.
    live.Disconnect();
}

TEST_F(OptionCommandsTest, UnitSettingAndColorSchemeRows)
{
    Open(ReviewTestRecording(600), 1);
    {
        DialogAnswer<CDlgUnitSet> never([](CDlgUnitSet& dialog) { dialog.reject(); });
        // Without a view the command returns 0 and opens nothing within the 30 ms wait.
        EXPECT_EQ(RunUnitSettingCommand(&m_main, 0, nullptr), 0);
        QTest::qWait(30);
        EXPECT_EQ(never.shown, 0) << "nothing without a view";
    }

    DialogAnswer<CDlgUnitSet> ok([](CDlgUnitSet& dialog) { dialog.accept(); });
    // Accepting returns IDOK, after which SpO2.ini's General section holds a height unit.
    EXPECT_EQ(RunUnitSettingCommand(&m_main, 2, m_view), IDOK);
    std::wstring height;
    EXPECT_TRUE(GetSpO2Ini().GetValue(IniName::General, IniName::HeightUnit, height));

    // The colour scheme dialog has no parent widget; rejecting it makes the command return
    // IDCANCEL.
    DialogAnswer<CDlgChooseColorScheme> scheme([](CDlgChooseColorScheme& dialog) {
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        dialog.reject();
    });
    EXPECT_EQ(RunColorSchemeCommand(), IDCANCEL);
    EXPECT_EQ(scheme.shown, 1);
}

} // namespace
