/*
 * Runs CUsbFilter against a fake HID backend that lists two devices sharing a vendor id. OpenUsb
 * picks the device with the right vendor and product, and a reader then stores each input report
 * in a bounded buffer and posts an announcement to the window token given at open. TakeReceived
 * hands out whole 65-byte reports in arrival order. Announcements arrive only while Qt events are
 * processed, which SpinUntil does.
 */
#include "platform/UsbFilter.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/links/FakeHid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that keeps the announcements it gets.
class Window : public QObject {
public:
    // Records and consumes every WindowMessage; any other event goes on to QObject.
    bool event(QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::From(event)) {
            messages.push_back({message->Message(), message->WParam(), message->LParam()});
            return true;
        }
        return QObject::event(event);
    }
    struct Seen {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> messages;
};

// Processes events for up to 10 ms at a time until done holds or the timeout passes. It then
// checks once more, so a condition met in the last round still counts.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

class UsbFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_backend->Add("/dev/hidraw4", m_device);
        m_backend->Add("/dev/hidraw2", m_other);
        // The other device is listed first, with the same vendor and a product id one lower. It
        // has to be skipped, as Opens() == 0 confirms.
        HidDeviceInfo other{"/dev/hidraw2", 0x4444, 0x5556};
        HidDeviceInfo recorder{"/dev/hidraw4", 0x4444, 0x5555};
        m_backend->SetListing({other, recorder});
    }
    // Opens vendor 0x4444, product 0x5555, with m_window as the target of the announcements.
    int Open() { return m_usb.OpenUsb(0x4444, 0x5555, 0x200, WindowToken::For(&m_window), nullptr, 0x80); }

    std::shared_ptr<FakeHidBackend> m_backend = std::make_shared<FakeHidBackend>();
    std::shared_ptr<FakeHidDevice> m_device = std::make_shared<FakeHidDevice>();
    std::shared_ptr<FakeHidDevice> m_other = std::make_shared<FakeHidDevice>();
    Window m_window;
    // Declared last, so the backend and the window it is given exist before it is built.
    CUsbFilter m_usb{m_backend};
};

TEST_F(UsbFilter, OpensTheDeviceWithTheIdsAndAnnouncesItsReports)
{
    EXPECT_EQ(m_usb.IsOpen(), 0);
    EXPECT_EQ(m_usb.DevicePath(), "");
    ASSERT_EQ(Open(), 1);
    EXPECT_NE(m_usb.IsOpen(), 0);
    EXPECT_EQ(m_usb.DevicePath(), "/dev/hidraw4");
    EXPECT_EQ(m_other->Opens(), 0);

    std::vector<uint8_t> first(64, 0);
    first[0] = 0xF1;
    first[63] = 0x7E;
    m_device->Play(first);
    m_device->Play({0xC0, 0x01});
    ASSERT_TRUE(SpinUntil([&] { return m_window.messages.size() == 2; }));
    for (const Window::Seen& seen : m_window.messages) {
        EXPECT_EQ(seen.message, 0x0400u + 100);
        EXPECT_EQ(seen.wParam, 0u);
        // lParam 65 is a report's length with its report number in front: 64 bytes of payload plus
        // one.
        EXPECT_EQ(seen.lParam, 65);
    }
    // 130 bytes are two 65-byte reports; the 2-byte report is stored at full report length.
    EXPECT_EQ(m_usb.ReceivedBytes(), 130u);
    // Reports come out whole, with the report number in front, in order.
    const std::vector<uint8_t> taken = m_usb.TakeReceived(100);
    // Only one whole report fits within 100 bytes, so 65 come back.
    ASSERT_EQ(taken.size(), 65u);
    EXPECT_EQ(taken[0], 0);
    EXPECT_EQ(taken[1], 0xF1);
    EXPECT_EQ(taken[64], 0x7E);
    const std::vector<uint8_t> second = m_usb.TakeReceived(65);
    ASSERT_EQ(second.size(), 65u);
    EXPECT_EQ(second[1], 0xC0);
    EXPECT_EQ(second[2], 0x01);
    EXPECT_TRUE(m_usb.TakeReceived(65).empty());
}

TEST_F(UsbFilter, SendsWholeReportsOnly)
{
    uint8_t report[65] = {0, 0x81, 0x01};
    EXPECT_EQ(m_usb.SendToUsb(report, 65), 0); // nothing open
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(m_usb.SendToUsb(report, 65), 1);
    ASSERT_EQ(m_device->Written().size(), 1u);
    EXPECT_EQ(m_device->Written()[0], std::vector<uint8_t>(report, report + 65));
    // Once the device refuses writes, SendToUsb reports failure with 0.
    m_device->FailWrites(true);
    EXPECT_EQ(m_usb.SendToUsb(report, 65), 0);
}

TEST_F(UsbFilter, NoDeviceWithTheIdsLeavesTheLinkClosed)
{
    EXPECT_EQ(m_usb.OpenUsb(0x4444, 0x1234, 0x200, WindowToken::For(&m_window), nullptr, 0x80), 0);
    EXPECT_EQ(m_usb.IsOpen(), 0);
    // The next open fails once, leaving the link closed; the open after it succeeds.
    m_device->FailOpens(1);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Open(), 1);
}

TEST_F(UsbFilter, CloseAndUnplugEndTheLinkButKeepThePath)
{
    ASSERT_EQ(Open(), 1);
    // Waits for the reader to be running before a report is played, so that the report is picked
    // up.
    ASSERT_TRUE(m_device->WaitForReader());
    m_device->Play({0xC0, 1});
    ASSERT_TRUE(SpinUntil([&] { return m_usb.ReceivedBytes() == 65; }));
    m_usb.CloseUsb();
    EXPECT_EQ(m_usb.IsOpen(), 0);
    EXPECT_EQ(m_usb.ReceivedBytes(), 0u);
    EXPECT_EQ(m_usb.DevicePath(), "/dev/hidraw4");
    // The device's handles are released after CloseUsb returns, hence the spin.
    EXPECT_TRUE(SpinUntil([&] { return m_device->OpenHandles() == 0; }));

    ASSERT_EQ(Open(), 1);
    m_device->Unplug();
    // Unplugging closes the link without any call on the filter.
    EXPECT_TRUE(SpinUntil([&] { return m_usb.IsOpen() == 0; }));
    EXPECT_EQ(m_usb.DevicePath(), "/dev/hidraw4");
    m_device->Replug();
    EXPECT_EQ(Open(), 1);
}

TEST_F(UsbFilter, TheReceiveBufferIsBounded)
{
    ASSERT_EQ(Open(), 1);
    // Plays 40 more reports than the buffer holds.
    const size_t many = CUsbFilter::kBufferReports + 40;
    for (size_t i = 0; i < many; ++i) {
        m_device->Play({0xD0, static_cast<uint8_t>(i & 0x7F)});
    }
    ASSERT_TRUE(SpinUntil([&] { return m_usb.ReceivedBytes() == CUsbFilter::kBufferReports * 65; }));
    // One more pass over the events shows the count stays at the bound.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_usb.ReceivedBytes(), CUsbFilter::kBufferReports * 65);
    // Taking makes room: the reader goes on, and nothing was lost or reordered.
    std::vector<uint8_t> all;
    ASSERT_TRUE(SpinUntil([&] {
        const std::vector<uint8_t> taken = m_usb.TakeReceived(65 * 64);
        all.insert(all.end(), taken.begin(), taken.end());
        return all.size() == many * 65;
    }));
    for (size_t i = 0; i < many; ++i) {
        // Byte 2 of each report is its counter, i & 0x7F, so this checks that no report was lost
        // or reordered.
        EXPECT_EQ(all[i * 65 + 2], i & 0x7F) << i;
    }
    m_usb.CloseUsb();
}

TEST_F(UsbFilter, ClosingWhileTheBufferIsFullEnds)
{
    ASSERT_EQ(Open(), 1);
    for (size_t i = 0; i < CUsbFilter::kBufferReports + 5; ++i) {
        m_device->Play({0xD0});
    }
    ASSERT_TRUE(SpinUntil([&] { return m_usb.ReceivedBytes() == CUsbFilter::kBufferReports * 65; }));
    // CloseUsb has to return even though the reader has more reports waiting for room.
    m_usb.CloseUsb();
    EXPECT_EQ(m_usb.IsOpen(), 0);
}

} // namespace
