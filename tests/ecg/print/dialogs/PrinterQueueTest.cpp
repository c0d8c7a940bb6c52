// Printing the ECG report on a printer queue of a real CUPS scheduler, started by the test:
// an accepting queue gets the job, and a queue that turns the job away, or a scheduler that
// stops while the print dialog is open, is said with the printer and the print system's reason.
#include "ecg/print/dialogs/ReportPrinter.h"

#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/PrintScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>

#include <cups/ipp.h>

#include <string>
#include <vector>

namespace {

// The three states the scheduler's "ward" queue is put in: taking jobs, turning them away, or the
// whole scheduler stopped after the dialog has listed the queue.
enum class Queue { Accepting, Rejecting, GoneAfterDialog };

// name gives both the gtest case name and the screenshot's name; printed is the value
// OnPrintReport must return.
struct QueueCase {
    const char* name;
    Queue queue;
    bool printed;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const QueueCase& c)
{
    return out << c.name;
}

// The print dialog and the box it led to, side by side.
QImage SideBySide(const QImage& left, const QImage& right)
{
    // The width is both widths plus a 20 px gap, and the height is the taller of the two. For
    // example, a 600 × 500 dialog and a 400 × 200 box give a 1020 × 500 image, with the gap and
    // the unused area dark gray.
    QImage both(left.width() + 20 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 20, 0, right);
    return both;
}

// Each test starts its own CUPS scheduler with one accepting queue named "ward", so the dialog
// lists a real queue.
class PrinterQueueTest : public ::testing::TestWithParam<QueueCase> {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        UseTalvixLanguage(L"English");
        // Without a usable scheduler the test is skipped with the reason PrintScheduler gives,
        // before anything is started.
        if (const std::string why = PrintScheduler::WhyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        std::string failure;
        // The scheduler must be running before a queue can be added; both failures carry the
        // scheduler's reason in failure.
        ASSERT_TRUE(m_scheduler.Start(failure)) << failure;
        ASSERT_TRUE(m_scheduler.AddQueue("ward", true, failure)) << failure;
        m_data = ReportCaseData(m_folder.Path());
    }

    TempFolder m_folder;
    PrintScheduler m_scheduler;
    ReportPageData m_data;
};

TEST_P(PrinterQueueTest, TheJobReachesTheQueueOrTheRefusalIsSaid)
{
    const QueueCase& c = GetParam();
    std::string failure;
    if (c.queue == Queue::Rejecting) {
        // The queue is set to reject before the dialog opens, so it is still listed but turns the
        // job away when the job is sent.
        ASSERT_TRUE(m_scheduler.Reject("ward", failure)) << failure;
    }
    // A person picks the scheduler's queue in the dialog and prints; meanwhile, in one case,
    // the scheduler stops.
    QStringList listed;
    QImage dialogShot;
    const ScopedPrintDialogResponder dialog([&](QPrintDialog& shown, QPrinter&) {
        // The dialog is really shown, so its printer list is filled and it can be grabbed for the
        // screenshot.
        shown.show();
        auto* printers = shown.findChild<QComboBox*>(QStringLiteral("printers"));
        if (printers) {
            for (int i = 0; i < printers->count(); ++i) {
                listed << printers->itemText(i);
            }
            // findText gives -1 when "ward" is missing, and the selection is then cleared; the
            // listed check after printing reports that case along with every name seen.
            printers->setCurrentIndex(printers->findText(QStringLiteral("ward")));
        }
        // The dialog is grabbed before the scheduler stops, so the shot shows the queue as the
        // person chose it.
        dialogShot = shown.grab().toImage();
        if (c.queue == Queue::GoneAfterDialog) {
            // Stopping the scheduler only after the queue was listed and chosen makes the failure
            // happen when the job is sent, not when the dialog opens.
            m_scheduler.Stop();
        }
        shown.accept();
        return true;
    });
    std::vector<std::wstring> said;
    // Each box's text is recorded, and the box is shown and given one event pass to paint. It is
    // then saved beside the dialog shot as print-queue-<case name>, hidden and answered with 1.
    const ScopedMsgBoxResponder boxes([&](const MsgBoxRequest& request, QMessageBox& box) {
        said.push_back(request.text);
        box.show();
        QCoreApplication::processEvents();
        SaveTalvixShot(SideBySide(dialogShot, box.grab().toImage()),
                       QStringLiteral("print-queue-") + QString::fromLatin1(c.name));
        box.hide();
        return 1;
    });
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    EXPECT_EQ(printer.OnPrintReport(), c.printed);
    EXPECT_TRUE(listed.contains(QStringLiteral("ward"))) << listed.join(QStringLiteral(", ")).toStdString();

    switch (c.queue) {
    case Queue::Accepting: {
        // An accepted job raises no box. The test then waits for one finished job on "ward" before
        // reading its state and stored bytes, which must begin as a PDF.
        EXPECT_TRUE(said.empty());
        ASSERT_TRUE(m_scheduler.WaitForFinishedJobs("ward", 1, failure)) << failure;
        const PrintScheduler::Job job = m_scheduler.Jobs("ward").front();
        EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
        const std::optional<std::string> bytes = m_scheduler.JobBytes(job.id);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->substr(0, 5), "%PDF-");
        break;
    }
    case Queue::Rejecting:
        // The message joins the queue's name with the scheduler's own reason for the refusal.
        EXPECT_EQ(said, std::vector<std::wstring>{
                            L"The report could not be printed on ward: Destination \"ward\" is not accepting jobs."});
        // A refused job leaves no job on the queue.
        EXPECT_TRUE(m_scheduler.Jobs("ward").empty());
        break;
    case Queue::GoneAfterDialog:
        // When the scheduler is gone, the message names the socket path that no longer answers.
        EXPECT_EQ(said, std::vector<std::wstring>{L"The report could not be printed on ward: the print service at " +
                                                  m_scheduler.Socket().wstring() + L" does not answer"});
        break;
    }
}

// Each case is named by its name field, which is also the screenshot suffix.
INSTANTIATE_TEST_SUITE_P(Queues, PrinterQueueTest,
                         ::testing::Values(QueueCase{"Accepting", Queue::Accepting, true},
                                           QueueCase{"Rejecting", Queue::Rejecting, false},
                                           QueueCase{"SchedulerGoneAfterDialogOpened", Queue::GoneAfterDialog, false}),
                         [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

} // namespace
