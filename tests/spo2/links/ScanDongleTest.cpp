// The BLE dongle's part of the scan over a fake link answered by the scripted dongle: the AT
// path, its failure rules, the name filters, the handshake through the dongle and its timers.
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/links/ScriptedDongle.h"

#include <deque>
#include <ostream>

namespace {

using namespace NewPackets;

// Port of the fake dongle; the fixture makes it the only dongle port.
constexpr int DonglePort = 9;
const std::string FingerAddress = "001A7DDA7113";
const std::string WristAddress = "A1B2C3D4E5F6";

// Builds an expected send command: the prefix followed by the packet's raw bytes as characters.
std::string SendData(const std::string& prefix, const ScanBytes& packet)
{
    return prefix + std::string(packet.begin(), packet.end());
}

class ScanDongle : public ScanFixture {
protected:
    ScanDongle()
    {
        machine.donglePorts = {DonglePort};
        owner.choice.wired = false;
        // Wireless in Auto mode without Bluetooth searches: only the dongle.
        SetCustom(IniName::WirelessOld7dDevice, L"0");
    }

    // The dongle answers every write at once.
    void Answering()
    {
        // Each write is fed to the scripted dongle, and whatever it produces is sent back from
        // inside the write. The tests read the whole exchange once Scan() returns.
        machine.peers[DonglePort] = [this](FakeLink& link, const ScanBytes& bytes) {
            dongle.Receive(bytes);
            link.Send(dongle.Transmit());
        };
    }

    // The engine's stored address is the type '0' followed by these twelve characters, and the
    // connect command is "AT+CO" plus the same text.
    ScriptedDongle::Device Finger(FakeDevice* device)
    {
        ScriptedDongle::Device d;
        d.name = "SpO2 Finger";
        d.addressType = '0';
        d.address = FingerAddress;
        d.device = device;
        return d;
    }
    // Same as Finger but with type '1'. AReportOfTwoEntriesGivesTwoDevices shows this name is
    // marked as the variant.
    ScriptedDongle::Device Wrist(FakeDevice* device)
    {
        ScriptedDongle::Device d;
        d.name = "SpO210 Wrist";
        d.addressType = '1';
        d.address = WristAddress;
        d.device = device;
        return d;
    }

    // Null once the engine has released the dongle's link.
    std::shared_ptr<FakeLink> Link() const { return machine.ComLink(DonglePort); }

    // The commands after the handshake's start, without the AT commands before it.
    std::vector<std::string> Commands() const { return dongle.Commands(); }

    // Answers the AT commands from its device entries and records the packets sent to each device.
    ScriptedDongle dongle;
    // Devices behind the dongle keep their addresses while the dongle holds pointers.
    std::deque<FakeDevice> devices;
};

TEST_F(ScanDongle, TheWholePathEndsWithOneFinalAt)
{
    ScriptNewDevice(devices.emplace_back());
    dongle.Add(Finger(&devices.back()));
    Answering();
    Scan();
    // Handle 0023 comes from the script's "WN FF01" line and forms the send prefix; 0025 from the
    // "FF02" line is the notify handle.
    const std::string prefix = "AT+SEND_DATAWN0023";
    const std::vector<std::string> expected = {"AT",
                                               "AT+DISC?",
                                               "AT+CO0" + FingerAddress,
                                               "AT+FINDSERVICES?",
                                               "AT+FINDALLCHARS?",
                                               "AT+NOTIFY_ON0025",
                                               SendData(prefix, Command(0x80)),
                                               SendData(prefix, ClockCommand()),
                                               SendData(prefix, Command(0x9F)),
                                               SendData(prefix, Command(0x8E, {3})),
                                               SendData(prefix, Command(0x81)),
                                               "AT"};
    EXPECT_EQ(Commands(), expected);
    // In these tests state 2 marks a device identified, 1 one given up, and 0 one still in
    // progress.
    EXPECT_EQ(engine->DongleState(0), 2);
    EXPECT_TRUE(engine->DongleDone());
    EXPECT_EQ(engine->DongleSendPrefix(0), prefix);
    EXPECT_EQ(engine->DongleNotify(0), "0025");
    EXPECT_EQ(engine->DongleAddress(0), "0" + FingerAddress);
    EXPECT_EQ(engine->DongleInfo(0).GetDeviceTypeText(), L"OXI10000");

    // The list follows 100 ms after the final "AT"; then the scan is complete and the dongle
    // closes with one more "AT", its link going a second later.
    const size_t updates = owner.lists.size();
    Advance(99);
    EXPECT_EQ(owner.lists.size(), updates);
    Advance(1);
    ASSERT_EQ(owner.List().rows.size(), 1u);
    EXPECT_EQ(owner.List().rows[0].kind, ScanRow::Kind::Dongle);
    EXPECT_EQ(owner.List().rows[0].deviceId, L"ABC1234");
    // Row 0 maps to the dongle device's code, and a row past the list gives 0.
    EXPECT_EQ(engine->RowToLinkCode(0), 768);
    EXPECT_EQ(engine->RowToLinkCode(1), 0);
    // The closing "AT" is the one command added after the list.
    EXPECT_EQ(Commands().size(), expected.size() + 1);
    EXPECT_EQ(Commands().back(), "AT");
    EXPECT_FALSE(engine->DongleLinkOpen());
    EXPECT_TRUE(engine->DongleClosing());
    // The link is dropped 1000 ms after that "AT", not earlier.
    Advance(999);
    EXPECT_TRUE(engine->DongleClosing());
    Advance(1);
    EXPECT_FALSE(engine->DongleClosing());
    // The link closes on a thread of its own.
    engine->WaitLinksReleased();
    EXPECT_FALSE(Link());
}

TEST_F(ScanDongle, TheConnectAnswerActsOnlyFromFifteenBytesWithConnAtTheEnd)
{
    // Without Answering(), every reply is fed by hand so the connect answer can be split.
    dongle.Add(Finger(nullptr));
    Scan();
    const std::shared_ptr<FakeLink> link = Link();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->WrittenTexts(), std::vector<std::string>{"AT"});
    link->ClearWrites();
    Reply(link, std::string("OK"));
    EXPECT_EQ(link->WrittenTexts(), std::vector<std::string>{"AT+DISC?"});
    link->ClearWrites();
    // The script must see the query before it can produce its discovery report.
    dongle.Receive(ScanBytes{'A', 'T', '+', 'D', 'I', 'S', 'C', '?'});
    Reply(link, dongle.Transmit());
    EXPECT_EQ(link->WrittenTexts(), std::vector<std::string>{"AT+CO0" + FingerAddress});
    link->ClearWrites();
    // The answer is fifteen characters. Every prefix up to fourteen leaves the engine silent; only
    // the byte completing "OK+CONN" sends the service query and moves to step 4.
    const std::string answer = "OK+CO00AOK+CONN";
    for (size_t n = 0; n + 1 < answer.size(); ++n) {
        Reply(link, std::string(1, answer[n]));
        EXPECT_TRUE(link->Writes().empty()) << n;
    }
    Reply(link, std::string(1, answer.back()));
    EXPECT_EQ(link->WrittenTexts(), std::vector<std::string>{"AT+FINDSERVICES?"});
    EXPECT_EQ(engine->AtStep(), 4);
}

TEST_F(ScanDongle, AFailedConnectIsReportedAtOnceAndTheNextDeviceTaken)
{
    ScriptNewDevice(devices.emplace_back());
    ScriptedDongle::Device refusing = Finger(nullptr);
    refusing.connects = false;
    dongle.Add(refusing);
    dongle.Add(Wrist(&devices.back()));
    Answering();
    Scan();
    EXPECT_EQ(engine->DongleState(0), 1);
    EXPECT_EQ(engine->DongleState(1), 2);
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 5u);
    // Commands 2 to 4 are the refused connect, an "AT" before the next device, then the wrist's
    // connect with type '1'.
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 2, commands.begin() + 5),
              (std::vector<std::string>{"AT+CO0" + FingerAddress, "AT", "AT+CO1" + WristAddress}));
    // The failed device's timer is gone: it cannot end anything later.
    Advance(100);
    Advance(5000);
    EXPECT_EQ(engine->DongleState(1), 2);
}

struct FailureCase {
    std::string name;
    std::function<void(ScriptedDongle::Device&)> spoil;
    size_t commandsBeforeNext;   // the first device's commands up to and including its failure
};

// Test names print the case name, not the bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanDongleFailures : public ScanDongle, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScanDongleFailures, LeaveTheDeviceUnidentifiedAndTakeTheNext)
{
    ScriptNewDevice(devices.emplace_back());
    ScriptedDongle::Device spoiled = Finger(nullptr);
    GetParam().spoil(spoiled);
    dongle.Add(spoiled);
    dongle.Add(Wrist(&devices.back()));
    Answering();
    Scan();
    EXPECT_EQ(engine->DongleState(0), 1);
    EXPECT_EQ(engine->DongleState(1), 2);
    const std::vector<std::string> commands = Commands();
    // Index 0 is the opening "AT", so next falls just after the failed device's commands. For a
    // services failure with 3 (discovery, connect, services query), the "AT" is at 4 and the
    // wrist's connect at 5.
    const size_t next = 1 + GetParam().commandsBeforeNext;
    ASSERT_GT(commands.size(), next + 1);
    EXPECT_EQ(commands[next], "AT");
    EXPECT_EQ(commands[next + 1], "AT+CO1" + WristAddress);
}

// Services and characteristics fail on the script's error flags or on a missing FF12 service, FF01
// write line or FF02 notify line. A refusal after NOTIFY_ON fails one command later.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScanDongleFailures,
    ::testing::Values(
        FailureCase{"ServicesFramedByEquals", [](ScriptedDongle::Device& d) { d.servicesError = true; }, 3},
        FailureCase{"NoSerialService", [](ScriptedDongle::Device& d) { d.servicesBody = "0001 1800\r\n0010 FF13\r\n"; }, 3},
        FailureCase{"CharacteristicsFramedByEquals", [](ScriptedDongle::Device& d) { d.charsError = true; }, 4},
        FailureCase{"NoWriteCharacteristic", [](ScriptedDongle::Device& d) { d.charsBody = "0025 N FF02\r\n"; }, 4},
        FailureCase{"NoNotifyCharacteristic", [](ScriptedDongle::Device& d) { d.charsBody = "0023 WN FF01\r\n"; }, 4},
        FailureCase{"NotificationsRefused", [](ScriptedDongle::Device& d) { d.notifyReply = "OK+DATA-ER"; }, 5},
        FailureCase{"SendRefused", [](ScriptedDongle::Device& d) { d.notifyReply = "OK+SEND-ER"; }, 5}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ScanDongle, AWriteCharacteristicWithBothPropertiesUsesWn)
{
    ScriptNewDevice(devices.emplace_back());
    ScriptedDongle::Device device = Finger(&devices.back());
    // When a line lists both WR and WN, WN is used, and the handle comes from that line.
    device.charsBody = "0031 WR WN FF01\r\n0033 FF02\r\n";
    dongle.Add(device);
    Answering();
    Scan();
    EXPECT_EQ(engine->DongleSendPrefix(0), "AT+SEND_DATAWN0031");
    EXPECT_EQ(engine->DongleState(0), 2);
}

TEST_F(ScanDongle, AReportOfTwoEntriesGivesTwoDevices)
{
    dongle.Add(Finger(nullptr));
    dongle.Add(Wrist(nullptr));
    Answering();
    Scan();
    // Both reported devices are kept even with no FakeDevice behind them.
    ASSERT_EQ(engine->DongleDeviceCount(), 2);
    EXPECT_EQ(engine->DongleName(0), "SpO2 Finger");
    EXPECT_EQ(engine->DongleAddress(0), "0" + FingerAddress);
    EXPECT_FALSE(engine->DongleVariant(0));
    EXPECT_EQ(engine->DongleName(1), "SpO210 Wrist");
    EXPECT_EQ(engine->DongleAddress(1), "1" + WristAddress);
    EXPECT_TRUE(engine->DongleVariant(1));
}

struct FilterCase {
    std::string name;
    std::string file;   // empty: no filter file
    std::vector<std::string> advertised;
    std::vector<std::string> added;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanDongleFilters : public ScanDongle, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ScanDongleFilters, PickTheDevicesByName)
{
    if (!GetParam().file.empty()) {
        WriteFileBytes(folder / "ConfigSearchBleName.ini", GetParam().file);
    }
    for (size_t i = 0; i < GetParam().advertised.size(); ++i) {
        ScriptedDongle::Device device = Finger(nullptr);
        device.name = GetParam().advertised[i];
        // Distinct twelve-character addresses made from the index, unique for up to ten devices.
        device.address = "00000000000" + std::to_string(i);
        dongle.Add(device);
    }
    Answering();
    Scan();
    std::vector<std::string> added;
    for (int j = 0; j < engine->DongleDeviceCount(); ++j) {
        added.push_back(engine->DongleName(j));
    }
    EXPECT_EQ(added, GetParam().added);
    // DongleDone is already true when no name passed the filter.
    EXPECT_EQ(engine->DongleDone(), added.empty());
}

// Built-in names must contain "SpO2" with that case, so "spo2" and "Band" are dropped. The file's
// current section supplies spo2 and z4w lists instead; with spo2 empty the built-in list applies
// and the z4w entry adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, ScanDongleFilters,
    ::testing::Values(
        FilterCase{"BuiltIn", "", {"SpO2 A", "Band", "xSpO209x", "spo2"}, {"SpO2 A", "xSpO209x"}},
        FilterCase{"FromTheFile", "[BLE_BASE]\r\ncurrent=Mine\r\n[Mine]\r\nspo2=Oxi\r\nz4w=Band\r\n",
                   {"SpO2 A", "Band 2", "My Oxi"}, {"Band 2", "My Oxi"}},
        FilterCase{"EmptySpO2ListMeansBuiltIn", "[BLE_BASE]\r\ncurrent=Mine\r\n[Mine]\r\nspo2=\r\nz4w=Band\r\n",
                   {"SpO2 A", "Band 2"}, {"SpO2 A"}},
        FilterCase{"NothingMatches", "", {"Watch", "Band"}, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(ScanDongle, AWristDeviceIsAskedForItsStoredListAndNotItsStatus)
{
    NewDeviceAnswers answers;
    answers.deviceType = "Z4W10   ";
    answers.recordLength = 16384;   // bytes 10-12: 0, 0, 1
    ScriptNewDevice(devices.emplace_back(), answers);
    dongle.Add(Wrist(&devices.back()));
    Answering();
    Scan();
    // A Z4W10 device gets no status request after the clock command: it gets the stored-list query
    // 0xA0 with 0, then 0x81.
    EXPECT_EQ(dongle.Packets(0), (std::vector<ScanBytes>{Command(0x80), ClockCommand(), Command(0xA0, {0}), Command(0x81)}));
    EXPECT_EQ(engine->DongleState(0), 2);
    EXPECT_TRUE(engine->DongleStored(0));
    Advance(100);
    // DongleStored is true, yet the row reports Stored::Unknown.
    EXPECT_EQ(owner.List().rows.at(0).stored, ScanRow::Stored::Unknown);
}

TEST_F(ScanDongle, AStatusReplyOfAWristDeviceNeitherCountsNorSends)
{
    dongle.Add(Wrist(nullptr));
    Scan();
    // Without Answering(), each of the dongle's replies is sent by hand.
    const std::shared_ptr<FakeLink> link = Link();
    // Drive the AT path by hand up to the handshake.
    for (const std::string& answer :
         {std::string("OK"), "OK+DISCSOK+DIS1:" + WristAddress + "\r\nOK+NAME:SpO210 Wrist\r\nOK+DISCE",
          std::string("OK+CO00AOK+CONN"), ScriptedDongle::StarLine + "\r\n0010 FF12\r\n" + ScriptedDongle::StarLine + "\r\n",
          ScriptedDongle::StarLine + "\r\n0023 WN FF01\r\n0025 FF02\r\n" + ScriptedDongle::StarLine + "\r\n",
          std::string("OK+DATA-OK")}) {
        Reply(link, answer);
    }
    // -1 shows that the AT path is finished and the handshake through the dongle has begun.
    ASSERT_EQ(engine->AtStep(), -1);
    link->ClearWrites();
    Reply(link, BareReply());
    Reply(link, ClockSetResult(0));
    // The bare reply and the clock result each lead to one write.
    EXPECT_EQ(link->Writes().size(), 2u);
    link->ClearWrites();
    // For a wrist device a status reply is ignored and nothing is sent.
    Reply(link, DeviceStatus(0, 0, {0, 0, 0, 0}));
    EXPECT_TRUE(link->Writes().empty());
    // Stored list kinds other than 0 are ignored too.
    Reply(link, StoredList(1, {2024, 1, 1}, 16384));
    EXPECT_TRUE(link->Writes().empty());
    EXPECT_FALSE(engine->DongleStored(0));
    // Only a stored-list reply of kind 0 leads on to 0x81, and the device info reply then
    // completes the device.
    Reply(link, StoredList(0, {2024, 1, 1}, 16384));
    EXPECT_EQ(link->WrittenTexts(), std::vector<std::string>{SendData("AT+SEND_DATAWN0023", Command(0x81))});
    Reply(link, DeviceInfoReply("Z4W10   "));
    EXPECT_EQ(engine->DongleState(0), 2);
}

TEST_F(ScanDongle, AWristDeviceWithAutoSetOptionsStillCompletes)
{
    SetOption(L"AutoSetDevType", L"OXI");
    SetOption(L"AutoSetDevID", L"12");
    ScriptNewDevice(devices.emplace_back());
    dongle.Add(Wrist(&devices.back()));
    Answering();
    Scan();
    // Both auto-set options are skipped for the wrist device, which gets the same four packets as
    // without them.
    EXPECT_EQ(dongle.Packets(0).size(), 4u);
    EXPECT_EQ(engine->DongleState(0), 2);
}

TEST_F(ScanDongle, ANewDeviceGetsTheAutoSetCommandsWithTwoSecondTimers)
{
    SetOption(L"AutoSetDevID", L"12");
    FakeDevice& device = devices.emplace_back();
    ScriptNewDevice(device);
    dongle.Add(Finger(&device));
    Answering();
    // The device does not confirm the ID.
    machine.peers[DonglePort] = [this](FakeLink& link, const ScanBytes& bytes) {
        dongle.Receive(bytes);
        const ScanBytes out = dongle.Transmit();
        if (!(out.size() == 3 && out[0] == 0xFF)) {
            link.Send(out);
        }
    };
    Scan();
    ASSERT_EQ(dongle.Packets(0).size(), 6u);
    // The sixth packet carries the ID "12" right-aligned in seven characters, padded with spaces,
    // after the leading 3.
    EXPECT_EQ(dongle.Packets(0).back(), Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'}));
    // The device stays in progress until its 2000 ms timer runs out, then it is given up.
    Advance(1999);
    EXPECT_EQ(engine->DongleState(0), 0);
    Advance(1);
    EXPECT_EQ(engine->DongleState(0), 1);
}

TEST_F(ScanDongle, TimerOfTheDongleLinkEndsAScanWithoutDevices)
{
    Scan();
    const std::shared_ptr<FakeLink> link = Link();
    ASSERT_TRUE(link);
    // With no device in the script, opening the link starts a 5000 ms timer. When it fires it ends
    // the scan with nothing pending and the dongle closing.
    link->Open();
    Pump();
    Advance(4999);
    EXPECT_FALSE(engine->DongleDone());
    Advance(1);
    EXPECT_TRUE(engine->DongleDone());
    EXPECT_EQ(owner.List().pending, 0);
    EXPECT_TRUE(engine->DongleClosing());
}

TEST_F(ScanDongle, AFailedDongleLinkEndsItsScan)
{
    Scan();
    // A link failure ends the dongle's part at once, and the list reports it.
    Link()->Fail();
    Pump();
    EXPECT_TRUE(engine->DongleDone());
    EXPECT_TRUE(owner.List().dongleDone);
}

TEST_F(ScanDongle, ADeviceThatStallsTimesOutAndTheNextIsTaken)
{
    FakeDevice& silent = devices.emplace_back();
    // This device replies only to the first packet, so its handshake stalls. After 1000 ms without
    // a reply it is given up and the wrist device is taken.
    silent.On(Command(0x80)).Reply(BareReply());   // then nothing
    FakeDevice& good = devices.emplace_back();
    ScriptNewDevice(good);
    dongle.Add(Finger(&silent));
    dongle.Add(Wrist(&good));
    Answering();
    Scan();
    EXPECT_EQ(engine->DongleState(0), 0);
    Advance(999);
    EXPECT_EQ(engine->DongleState(0), 0);
    Advance(1);
    EXPECT_EQ(engine->DongleState(0), 1);
    EXPECT_EQ(engine->DongleState(1), 2);
}

TEST_F(ScanDongle, ANewDongleLinkWaitsUntilTheOldIsGone)
{
    ScriptNewDevice(devices.emplace_back());
    dongle.Add(Finger(&devices.back()));
    Answering();
    Scan();
    const int linksBefore = machine.LinksMade();
    // Refresh while the dongle link is open: it closes with "AT" and a second's pause.
    engine->Refresh(true);
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_TRUE(engine->DongleClosing());
    EXPECT_EQ(machine.LinksMade(), linksBefore);
    Advance(1000);
    EXPECT_EQ(machine.LinksMade(), linksBefore + 1);
    EXPECT_TRUE(engine->DongleLinkOpen());
}

} // namespace
