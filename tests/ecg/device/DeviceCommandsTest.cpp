// The firmware upgrade's block loop on a scripted link: only the block's own reply ends its
// wait, refused blocks end after ten resends, and images the start report cannot describe are
// refused before anything is sent.
#include "DeviceTestSupport.h"

#include "ecg/device/DeviceCommands.h"

#include <deque>
#include <ostream>

namespace {

// A link whose waits follow a script: each wait takes the next step (woken or not, and the
// block status the receive side would have stored).
class ScriptLink : public IRecorderLink {
public:
    struct Step {
        bool wake;
        int status;
    };

    ScriptLink(CDevicePageState& state, std::mutex& lock)
        : m_state(state)
        , m_lock(lock)
    {
    }

    bool IsOpen() const override { return true; }
    bool SendReport(const Report& report) override
    {
        sent.push_back(report);
        return true;
    }
    void ResetReply() override {}
    void Wake() override {}
    bool WaitReply(int) override
    {
        if (steps.empty()) {
            return false;
        }
        const Step step = steps.front();
        steps.pop_front();
        std::lock_guard lock(m_lock);
        m_state.m_nUpgradeStatus = step.status;
        return step.wake;
    }
    int Sent(uint8_t code) const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [code](const Report& r) { return r[1] == code; }));
    }

    std::deque<Step> steps;
    std::vector<Report> sent;

private:
    CDevicePageState& m_state;
    std::mutex& m_lock;
};

struct UpgradeCase {
    const char* name;
    bool ble;
    const char* file;
    size_t bytes;
    std::vector<ScriptLink::Step> steps;
    int result;
    int blocksSent;
    const wchar_t* message; // the last message's key, or null for none but the resource one
};

// Test names print the case name, not the bytes.
void PrintTo(const UpgradeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirmwareBlocks : public DeviceFolder, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(FirmwareBlocks, FollowTheirReplies)
{
    const UpgradeCase& c = GetParam();
    if (c.ble) {
        m_state.m_szDeviceName = "HX37BLE";
        m_state.m_strFirmwareVersion = L"1.20";
    } else {
        m_state.m_strFirmwareVersion = L"V1.40";
    }
    WriteFileBytes(m_folder / c.file, std::string(c.bytes, 'f'));
    ScriptLink link(m_state, m_lock);
    link.steps.assign(c.steps.begin(), c.steps.end());
    RowsUi ui;
    ui.firmware = Paths::ToWide(m_folder / c.file);
    DeviceContext context{m_state, m_lock, link, m_view};
    std::atomic<bool> pending = false;
    CWaitEvent reconnected;
    DeviceCommandEnv env{context, ui, {}, m_app.m_strExeDir, m_app.m_strDataDir, pending, reconnected};
    EXPECT_EQ(UpgradeFirmware(env), c.result);
    EXPECT_EQ(link.Sent(c.ble ? 0xB5 : 0xFB), c.blocksSent);
    if (c.message) {
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), GetLanguageText(c.message));
    }
}

using Step = ScriptLink::Step;
const Step kWoke{true, 0};
const Step kTaken{true, 1};
const Step kAgain{true, 2};
const Step kStray{true, 0};
const Step kSilence{false, 0};

INSTANTIATE_TEST_SUITE_P(
    Script, FirmwareBlocks,
    ::testing::Values(
        // A stray wake in the middle of a block's wait is no answer: the block is sent once.
        UpgradeCase{"BleStrayWakeWaitsOn", true, "FW120.res", 42, {kWoke, kWoke, kStray, kStray, kTaken}, 1, 1, nullptr},
        UpgradeCase{"BleStrayWakesThenSilence", true, "FW120.res", 42, {kWoke, kWoke, kStray, kSilence}, 0, 1,
                    L"IDC_TXT_0062"},
        UpgradeCase{"BleSendAgainRepeatsTheBlock", true, "FW120.res", 84, {kWoke, kWoke, kAgain, kTaken, kTaken}, 1, 3,
                    nullptr},
        UpgradeCase{"WiredRefusedTenTimesMore", false, "FW140.res", 53,
                    {kWoke, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain, kAgain},
                    0, 11, L"IDC_TXT_0062"},
        UpgradeCase{"NegativeVersionRefusedFirst", false, "FW-12.bin", 100, {}, 0, 0, L"IDC_TXT_0064"},
        UpgradeCase{"EmptyImageRefusedFirst", true, "FW120.bin", 0, {}, 0, 0, L"IDC_TXT_0064"}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return info.param.name; });

} // namespace
