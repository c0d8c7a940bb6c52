/*
 * Tests BlueZPairingAgent, which is built with one device path and a PIN, and BlueZBackEnd's
 * device search. The agent is expected to hand its PIN, or the PIN as a number, only to that path
 * and to count each request from another path as a refusal. A table of PINs pins down which are
 * given as a PIN code and which also as a numeric passkey. The back-end test runs against the
 * machine's real adapter and is skipped when there is none.
 */
#include "platform/BlueZAgent.h"
#include "platform/BlueZBackEnd.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The two paths differ only in their last byte, so the agent must compare the whole path.
const QDBusObjectPath kTarget(QStringLiteral("/org/bluez/hci0/dev_00_1A_7D_DA_71_13"));
const QDBusObjectPath kOther(QStringLiteral("/org/bluez/hci0/dev_00_1A_7D_DA_71_14"));

TEST(BlueZPairingAgent, GivesThePinOnlyToTheDeviceBeingPaired)
{
    BlueZPairingAgent agent(kTarget.path(), "5903");
    EXPECT_EQ(agent.RequestPinCode(kTarget), QStringLiteral("5903"));
    EXPECT_EQ(agent.RequestPasskey(kTarget), 5903u);
    EXPECT_EQ(agent.Refusals(), 0);

    EXPECT_TRUE(agent.RequestPinCode(kOther).isEmpty());
    EXPECT_EQ(agent.RequestPasskey(kOther), 0u);
    agent.RequestConfirmation(kOther, 123456);
    agent.RequestAuthorization(kOther);
    agent.AuthorizeService(kOther, QStringLiteral("00001101-0000-1000-8000-00805f9b34fb"));
    // Five refusals: the PIN code, passkey, confirmation, authorization and service requests from
    // kOther each count once.
    EXPECT_EQ(agent.Refusals(), 5);

    // Devices without a keyboard confirm; the chosen one is let through.
    agent.RequestConfirmation(kTarget, 123456);
    agent.RequestAuthorization(kTarget);
    // Still 5: confirmation and authorization from the target are not counted as refusals.
    EXPECT_EQ(agent.Refusals(), 5);
}

struct PinCase {
    std::string name;
    QByteArray pin;
    bool pinGiven;
    bool passkeyGiven;
};

// Test names print the case name, not the bytes.
void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlueZPairingAgentPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(BlueZPairingAgentPins, RefusesWhatCannotBeAPin)
{
    const PinCase& c = GetParam();
    BlueZPairingAgent agent(kTarget.path(), c.pin);
    EXPECT_EQ(!agent.RequestPinCode(kTarget).isEmpty(), c.pinGiven);
    // A passkey of 0 is what a refusal returns. The check therefore counts a PIN of "0" as given,
    // since that PIN would also yield 0.
    EXPECT_EQ(agent.RequestPasskey(kTarget) != 0 || c.pin == "0", c.passkeyGiven);
}

// Sixteen bytes is accepted as a PIN code and seventeen is refused. Only the four-digit PIN also
// yields a passkey; seven digits, letters and sixteen bytes give a code but no number.
INSTANTIATE_TEST_SUITE_P(Table, BlueZPairingAgentPins,
                         ::testing::Values(PinCase{"FourDigits", "5903", true, true},
                                           PinCase{"SixteenBytes", "0123456789abcdef", true, false},
                                           PinCase{"SeventeenBytes", "0123456789abcdefg", false, false},
                                           PinCase{"SevenDigits", "1234567", true, false},
                                           PinCase{"Letters", "abcd", true, false},
                                           PinCase{"Empty", "", false, false}),
                         [](const ::testing::TestParamInfo<PinCase>& info) { return info.param.name; });

// With a radio, the back-end lists the devices in range; without one it says so clearly.
TEST(BlueZBackEnd, RealAdapter)
{
    std::vector<std::wstring> log;
    BlueZBackEnd backEnd([&](const std::wstring& text) { log.push_back(text); });
    std::vector<BluetoothDeviceRecord> devices;
    const BluetoothSearchResult result = backEnd.FindDevices(1, devices);
    if (result == BluetoothSearchResult::NoAdapter) {
        EXPECT_TRUE(devices.empty());
        GTEST_SKIP() << "this machine has no Bluetooth adapter";
    }
    EXPECT_EQ(result, BluetoothSearchResult::Done);
    for (const BluetoothDeviceRecord& device : devices) {
        // An address has 48 bits, so each device found must have nothing set above bit 47.
        EXPECT_EQ(device.address >> 48, 0u);
    }
}

} // namespace
