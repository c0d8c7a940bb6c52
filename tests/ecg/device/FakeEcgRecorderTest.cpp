// The scripted recorder as the page's tests rely on it: firmware blocks taken or refused,
// renames, deletes, stray replies and what it keeps of everything it got.
#include "DeviceTestSupport.h"

#include "ecg/device/ConnectSequence.h"

namespace {

using Kind = FakeEcgRecorder::Kind;

// Fixture that drives a scripted FakeEcgRecorder through a LoopLink, so each Exchange runs the
// receive side on the recorder's reply; the page state, lock and view come from DeviceFolder.
class FakeRecorder : public DeviceFolder {
protected:
    void Use(Kind kind)
    {
        // Each object takes a reference to the one made before it, so the order is recorder, link,
        // context; Bind then gives the link the context that its replies are read into.
        m_recorder = std::make_unique<FakeEcgRecorder>(kind);
        m_link = std::make_unique<LoopLink>(*m_recorder);
        m_context = std::make_unique<DeviceContext>(DeviceContext{m_state, m_lock, *m_link, m_view});
        m_link->Bind(*m_context);
        // The receive side reads replies as the BLE kind only when this name is set, so it has to
        // agree with the recorder kind made above.
        if (kind == Kind::Ble) {
            m_state.m_szDeviceName = "HX37BLE";
        }
    }
    bool Exchange(const Report& report)
    {
        // Clearing the reply first makes WaitReply wait for the answer to this report; the result
        // is false when sending fails or no reply passes its checks in time.
        m_link->ResetReply();
        return m_link->SendReport(report) && m_link->WaitReply(1000);
    }

    std::unique_ptr<FakeEcgRecorder> m_recorder;
    std::unique_ptr<LoopLink> m_link;
    std::unique_ptr<DeviceContext> m_context;
};

TEST_F(FakeRecorder, TakesFirmwareBlockByBlockOrRefusesThemAll)
{
    std::vector<uint8_t> image(100);
    // Bytes run down from 255 to 156, so a block stored at the wrong offset shows up in the
    // comparison below.
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(255 - i);
    }
    for (const Kind kind : {Kind::Wired, Kind::Ble}) {
        // A fresh state per kind, so the wired run's upgrade status and sequence cannot satisfy
        // the BLE checks.
        m_state = CDevicePageState{};
        Use(kind);
        const bool ble = kind == Kind::Ble;
        const FirmwareImage described = DescribeFirmwareImage(L"FW100.bin", static_cast<long long>(image.size()));
        ASSERT_TRUE(Exchange(*(ble ? BuildBleFirmwareHeader(described, false) : BuildWiredFirmwareHeader(described, false))));
        const size_t block = ble ? kBleBlockBytes : kWiredBlockBytes;
        const long long blocks = FirmwareBlockCount(static_cast<long long>(image.size()), ble);
        for (long long k = 0; k < blocks; ++k) {
            // The last block is cut to what is left of the image; the recorder pads it with zeros,
            // as the comparison below shows.
            const std::span<const uint8_t> bytes(image.data() + k * static_cast<long long>(block),
                                                 std::min(block, image.size() - static_cast<size_t>(k) * block));
            ASSERT_TRUE(Exchange(ble ? BuildBleFirmwareBlock(bytes) : BuildWiredFirmwareBlock(static_cast<int>(k), bytes)));
            // Status 1 is the block taken; the wired reply also carries the block index back.
            EXPECT_EQ(m_state.m_nUpgradeStatus, 1);
            if (!ble) {
                EXPECT_EQ(m_state.m_nUpgradeSeq, k);
            }
        }
        std::vector<uint8_t> padded = image;
        padded.resize(static_cast<size_t>(blocks) * block, 0);
        EXPECT_EQ(m_recorder->FirmwareBytes(), padded);

        // From here every block is answered with status 2, send again, and none of its bytes are
        // kept.
        m_recorder->SetEndlessSendAgain(true);
        ASSERT_TRUE(Exchange(ble ? BuildBleFirmwareBlock(image) : BuildWiredFirmwareBlock(0, image)));
        EXPECT_EQ(m_state.m_nUpgradeStatus, 2);
        EXPECT_EQ(m_recorder->FirmwareBytes().size(), padded.size());
    }
}

TEST_F(FakeRecorder, RenamesAndDeletes)
{
    Use(Kind::Wired);
    ASSERT_TRUE(Exchange(*BuildWiredRename("HX370012")));
    EXPECT_EQ(m_recorder->BluetoothName(), "HX370012");
    for (int n = 1; n <= 3; ++n) {
        FakeEcgRecorder::Record record;
        record.number = n;
        // Only record 2 counts as uploaded, so deleting all not uploaded leaves just it.
        record.uploaded = n == 2 ? 1 : 0;
        m_recorder->AddRecord(record);
    }
    ASSERT_TRUE(Exchange(BuildDeleteOne(3)));
    EXPECT_EQ(m_recorder->Records().size(), 2u);
    ASSERT_TRUE(Exchange(BuildDeleteAll(1))); // those not uploaded
    ASSERT_EQ(m_recorder->Records().size(), 1u);
    EXPECT_EQ(m_recorder->Records()[0].number, 2);

    m_state = CDevicePageState{};
    Use(Kind::Ble);
    ASSERT_TRUE(Exchange(*BuildBleRename("Pocket ECG")));
    EXPECT_EQ(m_recorder->BluetoothName(), "Pocket ECG");
}

TEST_F(FakeRecorder, StrayRepliesAndSpoiltSumsReachTheReceiveSideAsTheyAre)
{
    Use(Kind::Ble);
    Report stray{};
    stray[1] = 0xC5;
    stray[2] = 1;
    // A block reply of status 1 with its sum, pushed by the recorder without any request.
    stray[3] = Sum7(&stray[1], 2);
    m_recorder->SendStray(stray);
    m_link->ResetReply();
    // The stray reaches the receive side as a reply of its own, so a wait of 0 succeeds.
    EXPECT_TRUE(m_link->WaitReply(0));
    EXPECT_EQ(m_state.m_nUpgradeStatus, 1);

    m_recorder->SetBadSums(true);
    // With spoilt sums the reply fails its checks and never wakes, so Exchange returns false.
    EXPECT_FALSE(Exchange(BuildBleRecordCount()));
    m_recorder->SetBadSums(false);
    EXPECT_TRUE(Exchange(BuildBleRecordCount()));
    // Everything it got, in order, stray or not.
    const std::vector<Report> got = m_recorder->Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], BuildBleRecordCount());

    m_recorder->Unplug();
    EXPECT_FALSE(m_link->SendReport(BuildBleRecordCount()));
    m_recorder->Replug();
}

} // namespace
