// The core over the real link: the USB filter's reader thread, WM_USER+100 on this thread's
// event loop, the receive side, and the sequences on a command thread of their own, with the
// scripted recorder behind the fake HID backend.
#include "DeviceTestSupport.h"

#include "ecg/device/ConnectSequence.h"
#include "platform/UsbFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <thread>

namespace {

using Kind = FakeEcgRecorder::Kind;

// One application object serves the whole test binary. It is made on first use and never deleted,
// and argc and argv are static because QCoreApplication keeps references to them for as long as it
// lives.
QCoreApplication& CoreApp()
{
    static int argc = 1;
    static char name[] = "ecg_device_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

// The page as far as the core needs one: its window takes the filter's announcements.
class PageWindow : public QObject {
public:
    PageWindow(DeviceContext& context, CUsbFilter& usb) : m_context(context), m_usb(usb) {}
    // The filter posts its data announcements to this object. Only those go to OnUsbData; every
    // other event is passed to QObject, so the event loop keeps working.
    bool event(QEvent* event) override
    {
        const WindowMessage* message = WindowMessage::From(event);
        if (message && message->Message() == CUsbFilter::kDataMessage) {
            OnUsbData(m_context, m_usb, message->WParam(), message->LParam());
            return true;
        }
        return QObject::event(event);
    }

private:
    DeviceContext& m_context;
    CUsbFilter& m_usb;
};

class UsbLink : public DeviceFolder {
protected:
    void SetUp() override
    {
        CoreApp();
        DeviceFolder::SetUp();
    }
    // Installs a fresh scripted recorder, with the shared test key, in the backend. It must run
    // before Open, which finds the device by vendor and product id.
    void Use(Kind kind)
    {
        m_recorder = std::make_unique<FakeEcgRecorder>(kind);
        m_recorder->SetKey(QByteArray::fromHex(kTestKeyHex));
        m_recorder->InstallIn(*m_backend);
    }
    bool Open()
    {
        // OpenUsb reports success as 1, and the window token tells the filter where to post
        // kDataMessage.
        return m_usb.OpenUsb(FakeEcgRecorder::kVendorId, FakeEcgRecorder::kProductId, 0x200,
                             WindowToken::For(&m_window), nullptr, 0x80) == 1;
    }
    // Runs the work on a command thread while this thread serves the window.
    template <typename F>
    void OnCommandThread(F work)
    {
        std::atomic<bool> done = false;
        // The command thread binds its stop token to the link, so a wait in progress ends once the
        // jthread is asked to stop.
        std::jthread thread([&](std::stop_token stop) {
            m_link.BindStop(stop);
            work();
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        // This thread keeps serving events, because replies reach the link only through the
        // window. After 20 s the test fails, and leaving the scope then asks the thread to stop
        // and joins it.
        while (!done && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(done);
    }
    void TearDown() override
    {
        m_usb.CloseUsb();
        DeviceFolder::TearDown();
    }

    // Declaration order is construction order: the backend comes before the filter that uses it,
    // the filter before the link, and the link before the context and window that refer to them.
    std::shared_ptr<FakeHidBackend> m_backend = std::make_shared<FakeHidBackend>();
    std::unique_ptr<FakeEcgRecorder> m_recorder;
    CUsbFilter m_usb{m_backend};
    CUsbRecorderLink m_link{m_usb};
    DeviceContext m_context{m_state, m_lock, m_link, m_view};
    PageWindow m_window{m_context, m_usb};
};

FakeEcgRecorder::Record Record(int number, int seconds, uint16_t base)
{
    FakeEcgRecorder::Record record;
    record.number = number;
    record.time = ReportTime{2026, 11, 30, 8, 15, 0};
    // At 250 samples per second, values climb by 7 from base and repeat every 500 samples.
    record.samples.resize(static_cast<size_t>(seconds) * 250);
    for (size_t i = 0; i < record.samples.size(); ++i) {
        record.samples[i] = static_cast<uint16_t>(base + (i % 500) * 7);
    }
    return record;
}

TEST_F(UsbLink, WiredRecorderConnectsAndARecordArrivesWhole)
{
    Use(Kind::Wired);
    m_recorder->AddRecord(Record(12, 10, 9000));
    m_recorder->AddRecord(Record(13, 15, 20000));
    ASSERT_TRUE(Open());
    IdentifyResult result;
    OnCommandThread([&] { result = IdentifyDevice(m_context, 0); });
    ASSERT_TRUE(result.ok) << FailureText(result);
    {
        std::lock_guard lock(m_lock);
        ASSERT_EQ(m_state.m_records.size(), 2u);
        EXPECT_EQ(m_state.m_records[1].number, L"13");
    }

    bool complete = false;
    OnCommandThread([&] {
        {
            std::lock_guard lock(m_lock);
            BeginDownload(m_state, 1);
            // 15 s at 250 samples per second is 3750 samples, two bytes each in the buffer.
            BeginRecord(m_state, 0, 2 * 3750, CreateTmpDat(m_app.m_strDataDir));
        }
        m_link.ResetReply();
        ASSERT_TRUE(m_link.SendReport(BuildWiredRecordRequest(13)));
        complete = m_link.WaitReply(15000);
        std::lock_guard lock(m_lock);
        // WaitReply ending is not enough on its own: every expected byte must also have arrived.
        complete = complete && m_state.m_nReceivedBytes == m_state.m_nExpectedBytes;
        EndDownload(m_state);
    });
    EXPECT_TRUE(complete);
    EXPECT_EQ(ReadFileBytes(TmpDat()), Stored(m_recorder->Records()[1].samples));
    // The last progress report shows the download at 100.
    EXPECT_EQ(m_view.progress.back().first, 100);
}

TEST_F(UsbLink, BleStreamIsContinuedAndStored)
{
    Use(Kind::Ble);
    m_recorder->AddRecord(Record(0, 10, 16000));
    ASSERT_TRUE(Open());
    IdentifyResult result;
    OnCommandThread([&] { result = IdentifyDevice(m_context, 0); });
    ASSERT_TRUE(result.ok) << FailureText(result);

    bool complete = false;
    OnCommandThread([&] {
        {
            std::lock_guard lock(m_lock);
            BeginDownload(m_state, 1);
            // 10 s gives 2500 samples, or 5000 bytes.
            BeginRecord(m_state, 0, 2 * 2500, CreateTmpDat(m_app.m_strDataDir));
        }
        m_link.ResetReply();
        ASSERT_TRUE(m_link.SendReport(BuildBleStream(kBleStreamStart)));
        complete = m_link.WaitReply(15000);
        std::lock_guard lock(m_lock);
        complete = complete && m_state.m_nReceivedBytes == m_state.m_nExpectedBytes;
        EndDownload(m_state);
    });
    EXPECT_TRUE(complete);
    EXPECT_EQ(ReadFileBytes(TmpDat()), Stored(m_recorder->Records()[0].samples));
    // 2500 samples in packets of 6: 417 packets, a continue after every tenth but the last.
    int continues = 0;
    for (const Report& report : m_recorder->Received()) {
        continues += report[1] == 0x96 && report[2] == kBleStreamContinue ? 1 : 0;
    }
    EXPECT_EQ(continues, 41);
}

TEST_F(UsbLink, UnpluggedRecorderClosesTheLinkAndAStoppedWaitEnds)
{
    Use(Kind::Wired);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(m_recorder->Device()->WaitForReader());
    m_recorder->Unplug();
    QElapsedTimer timer;
    timer.start();
    while (m_usb.IsOpen() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(m_usb.IsOpen(), 0);
    // The unplugged device's path stays known after the link has closed.
    EXPECT_EQ(m_usb.DevicePath(), FakeEcgRecorder::kPath);

    // A wait of 15 s ends as soon as its thread is asked to stop.
    QElapsedTimer waited;
    waited.start();
    {
        std::jthread thread([&](std::stop_token stop) {
            m_link.BindStop(stop);
            m_link.ResetReply();
            EXPECT_FALSE(m_link.WaitReply(15000));
        });
        // Leaving the block destroys the jthread, which asks for stop and joins, so the elapsed
        // time measures how soon the wait notices the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(waited.elapsed(), 2000);
}

} // namespace
