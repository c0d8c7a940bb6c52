// What the review hands to the renderer and the printer for Print and Generate Report, seen
// through a factory that keeps the arguments; and one report generated for real.
#include "spo2/review/dialogs/ReviewPrint.h"

#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/ReportWorker.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Records the arguments of every renderer and printer request; renderers are real ones from the
// base factory, while printers are stubs whose Print returns result without printing.
struct CapturingFactory : ReportJobFactory {
    std::vector<ReportRendererArgs> renderers;
    std::vector<ReportPrinterArgs> printers;
    std::vector<std::shared_ptr<PrintWorker>> made;
    int bundlersGiven = 0;
    bool result = true;

    std::shared_ptr<PrintWorker> MakeRenderer(const ReportRendererArgs& args) override
    {
        renderers.push_back(args);
        // The real renderer is kept in made so the test can check what it was built from.
        made.push_back(ReportJobFactory::MakeRenderer(args));
        return made.back();
    }
    std::unique_ptr<Printer_base> MakePrinter(const ReportPrinterArgs& args, std::shared_ptr<PrintWorker> renderer,
                                              const PageBundler& bundler) override
    {
        printers.push_back(args);
        // Counts only non-empty bundlers: Print passes none, and each Generate Report passes one.
        bundlersGiven += bundler ? 1 : 0;
        // Holding the renderer's shared pointer keeps the renderer alive as long as the stub
        // printer.
        struct Answer : Printer_base {
            bool result;
            std::shared_ptr<PrintWorker> renderer;
            bool Print() override { return result; }
        };
        auto printer = std::make_unique<Answer>();
        printer->result = result;
        printer->renderer = std::move(renderer);
        return printer;
    }
};

// Each test puts a real review view in a shown 1000×700 parent dialog, with the capturing factory
// installed for the whole test.
class ReviewPrintTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The report state is reset before and after every test so no setting carries over to the
        // next one.
        ResetReportState();
        m_parent.resize(1000, 700);
        m_view = new CDlgReview(&m_parent, 0);
        m_view->setGeometry(0, 0, 1000, 700);
        m_parent.show();
        // Waits until the parent is on screen so the view has its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
    }
    void TearDown() override { ResetReportState(); }

    ReviewCore& Review() { return m_view->Review(); }
    // Writes a recording of the given length in seconds, loads it, selects the report kind, then
    // processes pending events so queued work finishes before the test reads the view.
    void Open(int seconds, int kind)
    {
        m_path = m_folder.Write("night.SpO2", ReviewTestRecording(seconds));
        ASSERT_TRUE(Review().LoadRecording(m_path));
        Review().SetReportKind(kind);
        Review().RefreshReport();
        QApplication::processEvents();
    }

    // Declared before m_parent so the application exists before the QDialog member is built; SetUp
    // would run too late for that.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } m_app;
    // Hour=1 and Minute=0 give the one-hour time window checked below as a span of 3600.
    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=1\r\nMinute=0\r\n"};
    QDialog m_parent;
    CDlgReview* m_view = nullptr;
    std::wstring m_path;
    CapturingFactory m_factory;
    // Declared after m_factory, which it installs and must outlive.
    ScopedReportJobFactory m_installed{m_factory};
};

TEST_F(ReviewPrintTest, ArgumentsPerKind)
{
    const struct {
        const char* name;
        int kind;
        int seconds;
        int pages;
    } cases[] = {
        {"full study of eight hours: three pages", ReportFullStudy, 8 * 3600, 3},
        {"full study of two hours: one page", ReportFullStudy, 2 * 3600, 1},
        {"oximetry", ReportOximetry, 8 * 3600, 1},
        {"summary", ReportSummary, 8 * 3600, 1},
        {"strip chart", ReportStripChart, 8 * 3600, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing by assignment keeps the object that m_installed refers to, so the factory stays
        // installed while its records restart for each case.
        m_factory = CapturingFactory();
        Open(c.seconds, c.kind);
        m_view->Print();
        ASSERT_EQ(m_factory.renderers.size(), 1u);
        ASSERT_EQ(m_factory.printers.size(), 1u);
        const ReportRendererArgs& r = m_factory.renderers[0];
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.recording, Review().GetRecording());
        EXPECT_EQ(std::u16string(r.user.GetName()), u"Mara Lind");
        EXPECT_EQ(r.start.GetHour(), 8);
        EXPECT_EQ(r.span, Review().GetTimeWindow());
        EXPECT_EQ(r.span, 3600);
        // 8 × 3600 = 28800, the start's eighth hour counted in seconds from midnight.
        EXPECT_EQ(r.startSecondOfDay, 8 * 3600);
        EXPECT_EQ(r.scrollPosition, Review().HorzBar().pos);
        // Only the strip chart hands over the view's own content rectangle; every other kind gets
        // one fixed page rectangle.
        if (c.kind == ReportStripChart) {
            EXPECT_EQ(r.reference, Review().ContentRect());
        } else {
            EXPECT_EQ(r.reference, (RECT{40, 20, 768, 1086}));
        }
        const ReportPrinterArgs& p = m_factory.printers[0];
        EXPECT_EQ(p.mainWindow, &m_parent);
        EXPECT_EQ(p.pageCount, c.pages);
        // Print has no output path; Generate Report passes the recording's path instead.
        EXPECT_EQ(p.outputPath, L"");
        EXPECT_EQ(m_factory.bundlersGiven, 0);
        // The renderer was made from exactly these.
        const auto* worker = dynamic_cast<const ReportWorker*>(m_factory.made[0].get());
        ASSERT_TRUE(worker);
        EXPECT_EQ(worker->GetKind(), c.kind);
        EXPECT_EQ(worker->GetRecording(), Review().GetRecording());
    }
}

TEST_F(ReviewPrintTest, StripChartHandsOverTheWindowShownNow)
{
    Open(8 * 3600, ReportStripChart);
    m_view->Print();
    // A page step and then a line step move the scroll position past 0.
    Review().OnHScroll(SB_PAGERIGHT, 0);
    Review().OnHScroll(SB_LINERIGHT, 0);
    const int scrolled = Review().HorzBar().pos;
    ASSERT_GT(scrolled, 0);
    m_view->Print();
    ASSERT_EQ(m_factory.renderers.size(), 2u);
    EXPECT_EQ(m_factory.renderers[0].scrollPosition, 0);
    // Each Print takes the position current at that moment: 0 first, then the scrolled one, while
    // the span stays at one hour.
    EXPECT_EQ(m_factory.renderers[1].scrollPosition, scrolled);
    EXPECT_EQ(m_factory.renderers[1].span, 3600);
}

TEST_F(ReviewPrintTest, GenerateReportHandsTheRecordingsPathAndReturnsThePrintersResult)
{
    Open(2 * 3600, ReportOximetry);
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        m_factory.result = result;
        m_factory.printers.clear();
        // The bundler only reports success; with the stub printer it is passed along but never
        // called.
        EXPECT_EQ(m_view->GenerateReport([](const std::vector<std::wstring>&, bool, const CPngHandle::Prepared&,
                                            CPngHandle::BundleFile&, FileFailure&) { return true; }),
                  result);
        ASSERT_EQ(m_factory.printers.size(), 1u);
        EXPECT_EQ(m_factory.printers[0].outputPath, m_path);
        EXPECT_EQ(m_factory.printers[0].pageCount, 1);
    }
    // Each of the two Generate Report calls passed a bundler.
    EXPECT_EQ(m_factory.bundlersGiven, 2);
}

TEST_F(ReviewPrintTest, GeneratedForRealBesideTheRecording)
{
    Open(8 * 3600, ReportFullStudy);
    // The recording's bytes are kept so the test can check that generating the report leaves them
    // unchanged.
    const std::string before = ReadFileBytes(m_folder.Path() / "Data/night.SpO2");
    ReportJobFactory real;
    // The real factory replaces the capturing one for the rest of this test.
    const ScopedReportJobFactory installed(real);
    std::vector<std::vector<std::wstring>> bundles;
    WriteFileBytes(m_folder.Path() / "Data/night.bas", "TYPE=Portable;");
    // The bundler records the page list it receives and reports success.
    EXPECT_TRUE(m_view->GenerateReport([&](const std::vector<std::wstring>& pages, bool, const CPngHandle::Prepared&,
                                           CPngHandle::BundleFile&, FileFailure&) {
        bundles.push_back(pages);
        return true;
    }));
    ASSERT_EQ(bundles.size(), 1u);
    // Three pages, as for the eight-hour full study in the table above.
    EXPECT_EQ(bundles[0].size(), 3u);
    EXPECT_EQ(ReadFileBytes(m_folder.Path() / "Data/night.SpO2"), before);
    // pdfinfo reads the PDF written beside the recording under its name and must report three
    // pages.
    const ProgramResult info = RunProgram(FindProgram("pdfinfo"), {(m_folder.Path() / "Data/night.pdf").string()});
    EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
    // The parent window must be enabled again once generation returns.
    EXPECT_TRUE(m_parent.isEnabled());
}

} // namespace
