// The review's report settings as the Report menu runs them: the dialogs filled from the
// view, OK applying and redrawing, Cancel changing nothing.
#include "spo2/review/dialogs/DlgReview.h"

#include "platform/PrivateMessages.h"
#include "platform/painting/Dc.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/dialogs/DlgDeagnosticInfo.h"
#include "spo2/report/dialogs/DlgReportTitle.h"
#include "spo2/report/dialogs/DlgSetDistributionRange.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace {

class DlgReviewReportSettingsTest : public testing::Test {
protected:
    // One application serves the whole suite, so it is made once and not once per test.
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override
    {
        // The report settings such as the title and the distribution ranges are shared across
        // views, so they are reset before and after each test to stop one test's OK from leaking
        // into the next.
        ResetReportState();
        m_parent.resize(1000, 700);
        // The view is a child of m_parent, which deletes it, so the fixture never deletes it
        // itself.
        m_view = new CDlgReview(&m_parent, WM_REVIEW_NOTIFY);
        m_view->setGeometry(0, 0, 1000, 700);
        m_parent.show();
        // The window has to be exposed before the recording loads, so that the page really gets
        // drawn into the buffer that Buffer() reads.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
        ASSERT_TRUE(m_view->Review().LoadRecording(m_folder.Write("night.SpO2", ReviewTestRecording(1800))));
    }
    void TearDown() override { ResetReportState(); }

    void Show(int kind)
    {
        m_view->Review().SetReportKind(kind);
        m_view->Review().RefreshReport();
        // Lets the queued repaint run, so the buffer holds the new kind before it is compared.
        QApplication::processEvents();
    }
    // copy() detaches the snapshot, so a later redraw into the buffer cannot change a picture
    // taken before it.
    QImage Buffer() const { return m_view->PageBuffer().Buffer()->GetImage()->copy(); }

    // Runs an edit command and answers its dialog from inside the modal loop.
    template <class Dialog>
    void RunAndAnswer(void (CDlgReview::*command)(), const std::function<void(Dialog&)>& answer)
    {
        // The timer is queued before the command runs and fires inside the dialog's modal loop.
        // answered catches a command that returned without ever opening the expected dialog.
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answered = true;
            answer(*dialog);
        });
        (m_view->*command)();
        EXPECT_TRUE(answered);
    }
    static void Click(QDialog& dialog, int id)
    {
        // The button is found among the dialog's children by its control id.
        FindControl<QAbstractButton>(&dialog, id)->click();
    }

    ReviewProgramFolder m_folder;
    QDialog m_parent;
    CDlgReview* m_view = nullptr; // the parent's child
};

TEST_F(DlgReviewReportSettingsTest, TitleShownChangedOnOkKeptOnCancel)
{
    Show(ReportOximetry);
    const QImage before = Buffer();
    QString shown;
    RunAndAnswer<CDlgReportTitle>(&CDlgReview::EditReportTitle, [&](CDlgReportTitle& dialog) {
        auto* edit = dialog.GetDlgItem<QLineEdit>(CDlgReportTitle::IDC_EDIT_TITLE);
        shown = edit->text();
        edit->setText(QStringLiteral("Overnight oximetry"));
        Click(dialog, IDCANCEL);
    });
    // While no title has been set, the edit shows the language table's default text.
    EXPECT_EQ(shown, QStringLiteral("Report Title")) << "the language text while none was set";
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Report Title");
    // An unchanged buffer shows that Cancel did not redraw the page.
    EXPECT_EQ(Buffer(), before);

    RunAndAnswer<CDlgReportTitle>(&CDlgReview::EditReportTitle, [](CDlgReportTitle& dialog) {
        dialog.GetDlgItem<QLineEdit>(CDlgReportTitle::IDC_EDIT_TITLE)->setText(QStringLiteral("Overnight oximetry"));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Overnight oximetry");
    EXPECT_NE(Buffer(), before) << "redrawn with the new title";

    // The next time the dialog shows the custom title; an empty one is taken too.
    RunAndAnswer<CDlgReportTitle>(&CDlgReview::EditReportTitle, [&](CDlgReportTitle& dialog) {
        auto* edit = dialog.GetDlgItem<QLineEdit>(CDlgReportTitle::IDC_EDIT_TITLE);
        shown = edit->text();
        edit->clear();
        Click(dialog, IDOK);
    });
    EXPECT_EQ(shown, QStringLiteral("Overnight oximetry"));
    // An empty title is stored as it is and is not replaced by the language default.
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"");
}

TEST_F(DlgReviewReportSettingsTest, InterpretationGoesIntoTheRecordingWithCrLf)
{
    Show(ReportSummary);
    SpO2Data& recording = *m_view->Review().GetRecording();
    // The recording keeps line breaks as CR LF; the edit shows them as a single \n, and OK turns
    // each \n back into CR LF.
    recording.SetDiagnosisText(L"first\r\nsecond");
    const QImage before = Buffer();
    QString shown;
    RunAndAnswer<CDlgDeagnosticInfo>(&CDlgReview::EditInterpretation, [&](CDlgDeagnosticInfo& dialog) {
        auto* edit = dialog.GetDlgItem<QPlainTextEdit>(CDlgDeagnosticInfo::IDC_EDIT_TEXT);
        shown = edit->toPlainText();
        edit->setPlainText(QStringLiteral("changed"));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(shown, QStringLiteral("first\nsecond"));
    EXPECT_EQ(recording.GetDiagnosisText(), L"first\r\nsecond");
    EXPECT_EQ(Buffer(), before);

    RunAndAnswer<CDlgDeagnosticInfo>(&CDlgReview::EditInterpretation, [](CDlgDeagnosticInfo& dialog) {
        dialog.GetDlgItem<QPlainTextEdit>(CDlgDeagnosticInfo::IDC_EDIT_TEXT)
            ->setPlainText(QStringLiteral("Normal night.\nNo desaturations."));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(recording.GetDiagnosisText(), L"Normal night.\r\nNo desaturations.");
    EXPECT_NE(Buffer(), before) << "the summary page shows the new text";
}

TEST_F(DlgReviewReportSettingsTest, DistributionPairsAreStoredSmallerFirstAndPublished)
{
    Show(ReportOximetry);
    COxiReportDisplay& page = m_view->Pages().Oximetry();
    const struct {
        const char* what;
        const char* dist1;
        const char* dist2;
        const char* event1;
        const char* event2;
        int distMin, distMax, eventMin, eventMax;
    } cases[] = {
        {"90 and 60", "90", "60", "100", "30", 60, 90, 30, 100},
        {"60 and 90", "60", "90", "30", "100", 60, 90, 30, 100},
        {"event pair reversed", "30", "100", "95", "70", 30, 100, 70, 95},
    };
    for (const auto& c : cases) {
        // Each case starts from the same state: report settings reset, both page ranges set to 30
        // to 100 and the page redrawn, so the dialog shows the same four texts and before is
        // fresh.
        ResetReportState();
        page.SetDistRangeMin(30);
        page.SetDistRangeMax(100);
        page.SetEventRangeMin(30);
        page.SetEventRangeMax(100);
        m_view->Review().Redraw();
        const QImage before = Buffer();
        std::vector<std::string> shown;
        RunAndAnswer<CDlgSetDistributionRange>(&CDlgReview::EditDistributionRanges, [&](CDlgSetDistributionRange& dialog) {
            using Dlg = CDlgSetDistributionRange;
            const std::pair<int, const char*> typed[] = {{Dlg::IDC_EDIT_DIST_BOUND1, c.dist1},
                                                         {Dlg::IDC_EDIT_DIST_BOUND2, c.dist2},
                                                         {Dlg::IDC_EDIT_EVENT_BOUND1, c.event1},
                                                         {Dlg::IDC_EDIT_EVENT_BOUND2, c.event2}};
            for (const auto& [id, text] : typed) {
                auto* edit = dialog.GetDlgItem<QLineEdit>(id);
                shown.push_back(edit->text().toStdString());
                edit->setText(QString::fromUtf8(text));
            }
            Click(dialog, IDOK);
        });
        EXPECT_EQ(shown, (std::vector<std::string>{"30", "100", "30", "100"})) << c.what << ": filled from the page";
        EXPECT_EQ(page.GetDistRangeMin(), c.distMin) << c.what;
        EXPECT_EQ(page.GetDistRangeMax(), c.distMax) << c.what;
        EXPECT_EQ(page.GetEventRangeMin(), c.eventMin) << c.what;
        EXPECT_EQ(page.GetEventRangeMax(), c.eventMax) << c.what;
        // The same pair has to reach both the page and the shared report settings, which other
        // report code reads.
        EXPECT_EQ(GetReportDistRangeMin(), c.distMin) << c.what;
        EXPECT_EQ(GetReportDistRangeMax(), c.distMax) << c.what;
        EXPECT_EQ(GetReportEventRangeMin(), c.eventMin) << c.what;
        EXPECT_EQ(GetReportEventRangeMax(), c.eventMax) << c.what;
        EXPECT_NE(Buffer(), before) << c.what << ": redrawn with the new tables";
    }

    // Cancel, even after typing, changes nothing.
    const int distMin = GetReportDistRangeMin();
    const QImage before = Buffer();
    RunAndAnswer<CDlgSetDistributionRange>(&CDlgReview::EditDistributionRanges, [](CDlgSetDistributionRange& dialog) {
        dialog.GetDlgItem<QLineEdit>(CDlgSetDistributionRange::IDC_EDIT_DIST_BOUND1)->setText(QStringLiteral("50"));
        Click(dialog, IDCANCEL);
    });
    // The page still holds the last case's ranges, distribution 30 to 100 and events 70 to 95;
    // after typing 50 and pressing Cancel, the minimums stay at 30 and 70.
    EXPECT_EQ(page.GetDistRangeMin(), 30);
    EXPECT_EQ(GetReportDistRangeMin(), distMin);
    EXPECT_EQ(page.GetEventRangeMin(), 70);
    EXPECT_EQ(Buffer(), before);
}

} // namespace
