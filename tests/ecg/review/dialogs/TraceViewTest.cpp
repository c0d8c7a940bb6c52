#include "tests/ecg/review/dialogs/TracePage.h"
#include "tests/ecg/review/EcgStrip.h"

#include "common/text/CodePage.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/shell/draw/BufferDC.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/ScrollBar.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TraceViewTest : public testing::Test {
protected:
    TracePage p;
    std::vector<std::wstring> boxes;
    ScopedMsgBoxResponder responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1;
    }};

    QImage Shot(const QString& name)
    {
        const QImage image = p.page->grab().toImage();
        SaveTalvixShot(image, name);
        return image;
    }
    QComboBox* Combo(int id) { return FindControl<QComboBox>(p.page.get(), id); }
    void Choose(int id, int index)
    {
        Combo(id)->setCurrentIndex(index);
        emit Combo(id)->activated(index);
    }
    // Dark trace pixels of the work buffer in a band of rows.
    int DarkPixels(int top, int bottom)
    {
        const QImage image = p.view->RenderTrace();
        int dark = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 100;
            }
        }
        return dark;
    }
};

TEST_F(TraceViewTest, LayoutPutsTheTracePanelUnderTheQueryGroup)
{
    QWidget* page = p.page.get();
    const RECT& rc = p.view->TraceRect();
    EXPECT_EQ(rc.right - rc.left, 601);
    EXPECT_EQ(FindControl(page, 1563)->x(), FindControl(page, 1560)->x());
    EXPECT_EQ(FindControl(page, 1550)->x() - FindControl(page, 1563)->x(),
              DialogUnits(page->font()).ToPixelsX(738) - DialogUnits(page->font()).ToPixelsX(700));
    QWidget* bar = FindControl<QScrollBar>(page, 1558);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x(), rc.right);
    QWidget* list = FindControl(page, 1507);
    EXPECT_EQ(list->x(), rc.left);
    EXPECT_EQ(list->width(), bar->x() + bar->width() - rc.left);
    EXPECT_EQ(p.view->geometry(), QRect(rc.left, rc.top, 601, rc.bottom - rc.top));
}

TEST_F(TraceViewTest, CaptionsCombosAndSexEntries)
{
    QWidget* page = p.page.get();
    EXPECT_EQ(FindControl<QLabel>(page, 1571)->text(), QStringLiteral("Gain:"));
    EXPECT_EQ(FindControl<QLabel>(page, 1573)->text(), QStringLiteral("Lines:"));
    EXPECT_EQ(FindControl<QAbstractButton>(page, 1547)->text(),
              QString::fromStdWString(GetLanguageText(L"IDC_TXT_0045")));
    EXPECT_EQ(FindControl<QGroupBox>(page, 1563)->title(), QString::fromStdWString(GetLanguageText(L"List_Remart")));
    EXPECT_EQ(Combo(1546)->itemText(0), QString::fromStdWString(GetLanguageText(L"sex0")));
    EXPECT_EQ(Combo(1546)->itemText(1), QString::fromStdWString(GetLanguageText(L"sex1")));
    EXPECT_EQ(Combo(1550)->currentText(), QStringLiteral("10 mm/mV"));
    EXPECT_EQ(Combo(1551)->currentText(), QStringLiteral("25.0 mm/s"));
    EXPECT_EQ(Combo(1552)->currentText(), QStringLiteral("4"));
    EXPECT_EQ(p.view->LinesIndex(), 2);
}

TEST_F(TraceViewTest, OpeningRefusesWithoutARowOrSamples)
{
    EXPECT_FALSE(p.view->OpenCase(nullptr));
    TraceCase missing{L"41", L"2026-12-13 08:00:00", {}};
    EXPECT_FALSE(p.view->OpenCase(&missing));
    // Under two bytes: no samples, nothing derived.
    const TraceCase tiny = p.StoreCase({});
    WriteFileBytes(p.CaseFolder(tiny) / "ecg.dat", std::string("\x01", 1));
    EXPECT_FALSE(p.view->OpenCase(&tiny));
    EXPECT_FALSE(std::filesystem::exists(p.CaseFolder(tiny) / "ecg1k.dat"));
    EXPECT_FALSE(std::filesystem::exists(p.CaseFolder(tiny) / "tmpecg.dat"));
    // A row whose date names no folder.
    TraceCase noDate{L"1", L"yesterday", {}};
    EXPECT_FALSE(p.view->OpenCase(&noDate));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{GetLanguageText(L"IDC_TXT_0005"), GetLanguageText(L"IDC_TXT_0008"),
                                                GetLanguageText(L"IDC_TXT_0008"), GetLanguageText(L"IDC_TXT_0008")}));
    EXPECT_EQ(p.view->OpenedCase(), nullptr);
}

TEST_F(TraceViewTest, FailedDerivationIsShown)
{
    const TraceCase c = p.StoreCase(EcgStrip(2));
    std::filesystem::create_directory(p.CaseFolder(c) / "ecg1k.dat");
    WriteFileBytes(p.CaseFolder(c) / "ecg1k.dat" / "x", "x");
    EXPECT_FALSE(p.view->OpenCase(&c));
    // The file that could not be written, and why.
    EXPECT_EQ(boxes, std::vector<std::wstring>{FormatText(GetLanguageText(L"FileRefused"),
                                                          {Paths::ToWide(p.CaseFolder(c) / "ecg1k.dat"), L"Is a directory"})});
    EXPECT_FALSE(std::filesystem::exists(p.CaseFolder(c) / "tmpecg.dat"));
}

// The box names the sample file and why it is not opened.
TEST_F(TraceViewTest, SampleFileLongerThanAnyRecordIsRefusedWithItsOwnText)
{
    const TraceCase c = p.StoreCase(EcgStrip(2));
    WriteFileBytes(p.CaseFolder(c) / "ecg.dat", std::string(2 * kMaxEcgSamples + 2, '\0'));
    const ScopedMsgBoxResponder shown([this](const MsgBoxRequest& request, QMessageBox& box) {
        boxes.push_back(request.text);
        box.show();
        SaveTalvixShot(box.grab().toImage(), QStringLiteral("sample_file_too_long"));
        box.hide();
        return 1;
    });
    EXPECT_FALSE(p.view->OpenCase(&c));
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"The sample file " + Paths::ToWide(p.CaseFolder(c) / "ecg.dat") +
                                               L" of this case is not opened: it is longer than any record of the "
                                               L"recorder (at most 16383 samples)."});
    EXPECT_FALSE(std::filesystem::exists(p.CaseFolder(c) / "ecg1k.dat"));
    EXPECT_FALSE(std::filesystem::exists(p.CaseFolder(c) / "tmpecg.dat"));
    EXPECT_EQ(p.view->OpenedCase(), nullptr);
}

// The derived files of the longest record are written while the window goes on: what was
// posted before the opening runs before it ends.
TEST_F(TraceViewTest, TheLongestRecordIsDerivedWithoutFreezingTheWindow)
{
    const TraceCase c = p.StoreCase(std::vector<int16_t>(kMaxEcgSamples, 2048));
    bool ranMeanwhile = false;
    QTimer::singleShot(0, p.page.get(), [&] { ranMeanwhile = true; });
    ASSERT_TRUE(p.view->OpenCase(&c));
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_EQ(std::filesystem::file_size(p.CaseFolder(c) / "ecg1k.dat"), 2 * (4 * kMaxEcgSamples - 3));
    // Opened again, whole files are only checked.
    ranMeanwhile = false;
    QTimer::singleShot(0, p.page.get(), [&] { ranMeanwhile = true; });
    ASSERT_TRUE(p.view->OpenCase(&c));
    EXPECT_FALSE(ranMeanwhile);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TraceViewTest, DiagnosisAndDoctorOfTheOpenedCase)
{
    struct Row {
        std::wstring remark;
        std::wstring hr;
        std::wstring mark;
        std::wstring shown;
    };
    for (const Row& row : {Row{L"", L"72", L"Normal", L"HR:72  Normal"}, Row{L"", L"", L"Normal", L"Normal"},
                           Row{L"Seen", L"72", L"Normal", L"Seen"}}) {
        const TraceCase c = p.StoreCase(EcgStrip(1));
        // The row as Talvix's own edits may leave it.
        CADOCommand edit(&p.m_app.m_db, L"update CaseManage set CaseRemark = ?, CaseHR = ?, CaseMark = ? where ID = ?");
        edit.AddParameter(row.remark);
        edit.AddParameter(row.hr);
        edit.AddParameter(row.mark);
        edit.AddParameter(std::stoi(c.id));
        edit.Execute();
        ASSERT_TRUE(p.view->OpenCase(&c));
        EXPECT_EQ(p.view->GetDiagnosis(), row.shown);
        EXPECT_EQ(p.view->OpenedCase()->id, c.id);
    }
    CADOCommand doctor(&p.m_app.m_db, L"update CaseManage set Doctor = ? where ID = ?");
    doctor.AddParameter(L"Dr. Ng");
    doctor.AddParameter(1);
    doctor.Execute();
    const TraceCase first{L"1", L"2026-12-13 08:15:30", {}};
    ASSERT_TRUE(p.view->OpenCase(&first));
    EXPECT_EQ(p.view->GetDoctor(), L"Dr. Ng");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TraceViewTest, CaseStoredAsSpO2StoresItOpensAndShowsItsTrace)
{
    const TraceCase c = p.StoreCase(EcgStrip(10), 64, {9, 4, 0, 12, 0, 0});
    EXPECT_EQ(c.checkTime, L"2026-12-13 08:15:30");
    EXPECT_EQ(ReadEcgSamples(p.CaseFolder(c) / kCaseSampleFileName), EcgStrip(10));
    ASSERT_TRUE(p.view->OpenCase(&c));
    EXPECT_EQ(p.view->GetDiagnosis(), L"HR:64 bradycardia,VPB bigeminy");
    EXPECT_EQ(std::filesystem::file_size(p.CaseFolder(c) / "ecg1k.dat"), 2u * 9997);
    EXPECT_EQ(std::filesystem::file_size(p.CaseFolder(c) / "tmpecg.dat"), 24u * 9997);
    p.ShowTrace();
    // 4 rows of 110 px: rows 0 and 1 hold the 10 s, rows 2 and 3 stay empty.
    const int top = 10;
    EXPECT_GT(DarkPixels(top, top + 110), 600);
    EXPECT_GT(DarkPixels(top + 110, top + 220), 300);
    EXPECT_EQ(DarkPixels(top + 240, top + 440), 0);
    Shot(QStringLiteral("trace_panel"));
    // Opening again rewrites nothing.
    const auto stamp = std::filesystem::last_write_time(p.CaseFolder(c) / "ecg1k.dat");
    ASSERT_TRUE(p.view->OpenCase(&c));
    EXPECT_EQ(std::filesystem::last_write_time(p.CaseFolder(c) / "ecg1k.dat"), stamp);
}

TEST_F(TraceViewTest, ScrollRowsAndTheRowPastTheBarsEnd)
{
    const TraceCase c = p.StoreCase(EcgStrip(30));
    ASSERT_TRUE(p.view->OpenCase(&c));
    p.ShowTrace();
    CScrollBar* bar = p.view->ScrollBarHelper();
    // 29997 samples at 25 mm/s: 2999 columns, 4 rows of 600 and 599 more: 5 rows.
    ScrollInfo info = bar->GetScrollInfo();
    EXPECT_EQ(info.max, 5);
    EXPECT_EQ(info.page, 4);
    EXPECT_EQ(bar->GetScrollLimit(), 2);
    bar->Send(SB_PAGEDOWN, 0);
    EXPECT_EQ(p.view->ScrollRow(), 4);
    EXPECT_EQ(bar->GetScrollPos(), 2);
    bar->Send(SB_THUMBTRACK, 5);
    EXPECT_EQ(p.view->ScrollRow(), 5);
    EXPECT_EQ(p.view->FirstSample(), 30000);
    bar->Send(SB_LINEDOWN, 0);
    EXPECT_EQ(p.view->ScrollRow(), 3); // the bar stopped at 2
    EXPECT_EQ(p.view->FirstSample(), 18000);
    Shot(QStringLiteral("trace_panel_scrolled_to_end"));
    bar->Send(SB_LINEUP, 0);
    bar->Send(SB_LINEUP, 0);
    bar->Send(SB_LINEUP, 0);
    EXPECT_EQ(p.view->ScrollRow(), 0);
    bar->Send(SB_PAGEUP, 0);
    EXPECT_EQ(p.view->ScrollRow(), 0);

    // Speed and lines go back to row 0 with their own range.
    bar->Send(SB_THUMBPOSITION, 2);
    Choose(1551, 0);
    EXPECT_EQ(p.view->ScrollRow(), 0);
    EXPECT_EQ(bar->GetScrollInfo().max, 3); // 1499 columns: 2 rows and 299
    Choose(1552, 0);
    EXPECT_EQ(bar->GetScrollInfo().page, 2);
    Choose(1551, 2);
    EXPECT_EQ(bar->GetScrollInfo().max, 10); // 5999 columns
    // Gain keeps the row.
    bar->Send(SB_LINEDOWN, 0);
    Choose(1550, 2);
    EXPECT_EQ(p.view->ScrollRow(), 1);
    EXPECT_EQ(p.view->GainIndex(), 2);
}

TEST_F(TraceViewTest, EverySpeedGainAndLineCount)
{
    const TraceCase c = p.StoreCase(EcgStrip(30));
    ASSERT_TRUE(p.view->OpenCase(&c));
    p.ShowTrace();
    const char* speeds[] = {"12_5", "25", "50"};
    const char* gains[] = {"5", "10", "20"};
    int previous = -1;
    for (int speed = 0; speed < 3; ++speed) {
        Choose(1551, speed);
        const int dark = DarkPixels(0, 440);
        EXPECT_GT(dark, 0);
        EXPECT_NE(dark, previous);
        previous = dark;
        Shot(QStringLiteral("trace_panel_speed_%1").arg(speeds[speed]));
    }
    Choose(1551, 1);
    for (int gain = 0; gain < 3; ++gain) {
        Choose(1550, gain);
        Shot(QStringLiteral("trace_panel_gain_%1").arg(gains[gain]));
    }
    Choose(1550, 1);
    for (int lines = 0; lines < 3; ++lines) {
        Choose(1552, lines);
        EXPECT_EQ(p.view->LinesIndex(), lines);
        // Every row drawn: each row's band holds trace pixels.
        const int rows = lines + 2;
        const int height = 440 / rows;
        for (int r = 0; r < rows; ++r) {
            EXPECT_GT(DarkPixels(10 + r * height, 10 + (r + 1) * height), 100) << rows << " rows, row " << r;
        }
        Shot(QStringLiteral("trace_panel_lines_%1").arg(rows));
    }
}

TEST_F(TraceViewTest, TimerOneRedrawsWhenTheListMoves)
{
    ManualTimerService timers;
    TracePage page; // its timer on the manual service
    const TraceCase c = page.StoreCase(EcgStrip(10));
    ASSERT_TRUE(page.view->OpenCase(&c));
    page.ShowTrace();
    EXPECT_EQ(timers.ArmedCount(), 1);
    page.view->RenderTrace();
    timers.Advance(1000); // the first tick keeps the list's place

    auto mark = [&] {
        CBufferDC& work = page.view->WorkBuffer();
        const RECT& rc = page.view->TraceRect();
        work.FillSolidRect(rc.left, rc.top, 5, 5, RGB(255, 0, 0));
    };
    auto marked = [&] {
        const QImage image = page.view->RenderTrace();
        return image.pixel(1, 1) == qRgb(255, 0, 0);
    };
    mark();
    timers.Advance(1000);
    EXPECT_TRUE(marked()); // nothing moved: no redraw
    FindControl(page.page.get(), 1507)->move(FindControl(page.page.get(), 1507)->pos() + QPoint(0, 3));
    timers.Advance(999);
    EXPECT_TRUE(marked());
    timers.Advance(1);
    EXPECT_FALSE(marked()); // redrawn from the grid
}

TEST(TraceViewLanguages, HeaderAndCaptionsInTheLanguage)
{
    for (const std::string language : {"Chinese", "Russian"}) {
        TracePage page(language);
        const TraceCase c = page.StoreCase(EcgStrip(12));
        ASSERT_TRUE(page.view->OpenCase(&c));
        page.ShowTrace();
        EXPECT_EQ(FindControl<QLabel>(page.page.get(), 1572)->text(),
                  QString::fromStdWString(GetLanguageText(L"Speed")) + QStringLiteral(":"));
        EXPECT_NE(GetLanguageText(L"Speed"), L"Speed");
        SaveTalvixShot(page.page->grab().toImage(), QStringLiteral("trace_panel_%1").arg(language.c_str()));
    }
}

class RecordingMouse : public CTraceMouseHandler {
public:
    std::vector<std::string> calls;
    void OnLButtonDown(unsigned flags, QPoint point) override { Add("down", flags, point); }
    void OnMouseMove(unsigned flags, QPoint point) override { Add("move", flags, point); }
    void OnLButtonUp(unsigned flags, QPoint point) override { Add("up", flags, point); }
    void Add(const char* what, unsigned flags, QPoint point)
    {
        calls.push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(point.x()) + "," +
                        std::to_string(point.y()));
    }
};

TEST_F(TraceViewTest, MouseReachesTheHandlerInPageCoordinates)
{
    const TraceCase c = p.StoreCase(EcgStrip(10));
    ASSERT_TRUE(p.view->OpenCase(&c));
    p.ShowTrace();
    RecordingMouse mouse;
    p.view->SetMouseHandler(&mouse);
    const RECT& rc = p.view->TraceRect();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(p.view, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(p.view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(700, 40), QPointF(700, 40), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.view, &release);
    auto at = [&](int x, int y) { return std::to_string(rc.left + x) + "," + std::to_string(rc.top + y); };
    EXPECT_EQ(mouse.calls, (std::vector<std::string>{"down 1 " + at(10, 20), "move 1 " + at(30, 40),
                                                     "up 0 " + at(700, 40)}));

    // What the handler draws on the work buffer shows until the trace is redrawn.
    CBufferDC& work = p.view->WorkBuffer();
    work.FillSolidRect(rc.left + 2, rc.top + 2, 3, 3, RGB(0, 0, 255));
    p.view->ShowWorkBuffer();
    EXPECT_EQ(p.view->RenderTrace().pixel(3, 3), qRgb(0, 0, 255));
    p.view->RedrawTrace();
    EXPECT_NE(p.view->RenderTrace().pixel(3, 3), qRgb(0, 0, 255));

    QPoint left;
    QObject::connect(p.view, &CTraceView::traceDoubleClicked, [&](QPoint point) { left = point; });
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(50, 60), QPointF(50, 60), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(p.view, &twice);
    EXPECT_EQ(left, QPoint(rc.left + 50, rc.top + 60));
}

// A delete that stopped after moving the case's folder aside and before the case's row went:
// the case opens again, its folder back under its own name.
TEST_F(TraceViewTest, ACaseWhoseDeleteStoppedMidwayOpensWithItsFolderBack)
{
    const TraceCase c = p.StoreCase(EcgStrip(2));
    const std::filesystem::path folder = p.CaseFolder(c);
    const std::filesystem::path aside = folder.parent_path() / (folder.filename().string() + ".deleting");
    std::filesystem::rename(folder, aside);
    ASSERT_TRUE(p.view->OpenCase(&c));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "ecg1k.dat"));
    EXPECT_FALSE(std::filesystem::exists(aside));
}

struct ForeignDayCase {
    const char* name;
    enum {
        OthersFolder,   // the other user's folder itself
        OthersLink,     // the other user's link to a folder of theirs
        OwnLinkMovedIn, // the user's own link to a folder of the user's, moved there by the other user
    } kind;
};

void PrintTo(const ForeignDayCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignDayFolder : public TraceViewTest, public ::testing::WithParamInterface<ForeignDayCase> {};

// The data folder is shared with the other user's group. The user's day folder has gone and
// the other user has put one of theirs in its place, holding a trace of their own under the
// case's ID, or a link of the user's own to a folder of the user's that holds one (a rename
// keeps a link's owner). Opening the case reads none of it and writes nothing there: the user
// is told which folder was refused and why, and no trace is shown under the user's patient.
TEST_P(ForeignDayFolder, IsRefusedWithItsNameAndNeitherReadNorWrittenInto)
{
    const ForeignDayCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    const TraceCase stored = p.StoreCase(EcgStrip(2));
    const std::filesystem::path data = p.m_folder / "data";
    const std::filesystem::path day = p.CaseFolder(stored).parent_path();
    std::filesystem::remove_all(day);
    ASSERT_EQ(::chmod(p.m_folder.Path().c_str(), 0711), 0);
    ASSERT_TRUE(OtherUser::ShareWithGroup(data));
    const bool own = c.kind == ForeignDayCase::OwnLinkMovedIn;
    const std::filesystem::path theirs = own ? p.m_folder / "mine" : c.kind == ForeignDayCase::OthersLink ? data / "elsewhere" : day;
    const std::string theirsText = theirs.string();
    const std::string caseText = (theirs / CodePage::WideToUtf8(stored.id)).string();
    const std::string fileText = caseText + "/ecg.dat";
    const std::string dayText = day.string();
    const std::string samples = EncodeEcgSamples(std::vector<int16_t>(500, 3000));
    if (own) {
        // The user's folder and link, the link made where both users may write.
        std::filesystem::create_directories(caseText);
        WriteFileBytes(fileText, samples);
        const std::filesystem::path staged = p.m_folder / "staging" / "mine";
        ASSERT_TRUE(MakeFolderBothMayWrite(staged.parent_path(), false));
        std::filesystem::create_directory_symlink(theirs, staged);
        const std::string stagedText = staged.string();
        ASSERT_TRUE(OtherUser::Run([&] { return ::rename(stagedText.c_str(), dayText.c_str()) == 0; }));
    } else {
        ASSERT_TRUE(OtherUser::Run([&] {
            if (::mkdir(theirsText.c_str(), 0777) != 0 || ::chmod(theirsText.c_str(), 0777) != 0 ||
                ::mkdir(caseText.c_str(), 0777) != 0 || ::chmod(caseText.c_str(), 0777) != 0) {
                return false;
            }
            const int fd = ::open(fileText.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool written = fd >= 0 && ::write(fd, samples.data(), samples.size()) == static_cast<ssize_t>(samples.size());
            return ::close(fd) == 0 && written &&
                (c.kind != ForeignDayCase::OthersLink || ::symlink(theirsText.c_str(), dayText.c_str()) == 0);
        }));
    }

    EXPECT_FALSE(p.view->OpenCase(&stored));
    const std::wstring reason = GetLanguageText(own                                    ? L"SharedFolderLinkInPlace"
                                                : c.kind == ForeignDayCase::OthersLink ? L"OthersLinkInPlace"
                                                                                       : L"OthersFolderInPlace");
    EXPECT_FALSE(reason.empty());
    // The user's own link is refused for the data folder others may write, named with the link.
    const std::wstring named = own ? Paths::ToWide(data) + L" (" + Paths::ToWide(day) + L")" : Paths::ToWide(day);
    EXPECT_EQ(boxes, std::vector<std::wstring>{FormatText(GetLanguageText(L"CaseFolderRefused"), {named, reason})});
    EXPECT_EQ(p.view->OpenedCase(), nullptr);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(caseText)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"ecg.dat"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignDayFolder,
                         ::testing::Values(ForeignDayCase{"AnotherUsersFolder", ForeignDayCase::OthersFolder},
                                           ForeignDayCase{"LinkToAnotherUsersFolder", ForeignDayCase::OthersLink},
                                           ForeignDayCase{"UsersOwnLinkMovedIn", ForeignDayCase::OwnLinkMovedIn}),
                         [](const ::testing::TestParamInfo<ForeignDayCase>& info) { return info.param.name; });

} // namespace
