// Device settings byte by byte: the frames written after the device information dialog in
// both protocols, the storage model's question, the unique ID (also behind the dongle), the
// device type request and the device clock.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "common/text/CodePage.h"
#include "spo2/device/DeviceInfoInput.h"
#include "spo2/device/NewPacketProtocol.h"

namespace {

using namespace OldPackets;

class DeviceSettingsTest : public LiveCoreTest {
protected:
    // With a dongle, its target, notify and send-prefix texts are set before connecting through
    // the first BLE dongle code; otherwise connect code 3 is used. Settle runs only in the plain
    // case. host.Clear() then drops the start-up writes, so each test sees only what it triggers.
    void Start(bool newProtocol, bool dongle = false)
    {
        if (dongle) {
            View().SetDongleTexts("0A1B2C3D4E5F6", "0023", "PFX");
        }
        ConnectDevice(dongle ? ConnectCode::FirstBleDongle : 3, newProtocol, dongle);
        if (!dongle) {
            Settle();
        }
        host.Clear();
    }
    // Runs the dialog with what the test types and returns what the session queued.
    std::vector<Bytes> SetInfo(std::wstring id, std::wstring type, std::wstring company, int storageModel = -1)
    {
        // The lambda captures by value because it is stored in ui and runs after SetInfo's
        // arguments are gone. A storageModel of -1 leaves the dialog's own value untouched.
        ui.deviceInfoDialog = [=](DeviceInfoDialogValues& values) {
            values.deviceId = id;
            values.deviceType = type;
            values.deviceCompany = company;
            if (storageModel != -1) {
                values.storageModel = storageModel;
            }
            return IDOK;
        };
        // The queue size before SetDeviceInfo is the split point, so only frames added by this
        // dialog run are returned, not those queued at start.
        const size_t before = View().GetSendQueue().size();
        View().SetDeviceInfo();
        const auto& queue = View().GetSendQueue();
        return std::vector<Bytes>(queue.begin() + static_cast<std::ptrdiff_t>(before), queue.end());
    }
    // Builds a new-protocol packet whose payload is the text's bytes, one per char, with no
    // padding.
    static Bytes New(uint8_t type, const std::string& text)
    {
        Bytes data(text.begin(), text.end());
        return NewPackets::Packet(type, data);
    }
};

// The ID follows the leading 3 and is left-padded with spaces to seven, so "12" becomes five
// spaces then "12". The type is right-padded to eight. The pending ID keeps its padding while the
// pending type does not, and only item 3 is pending.
TEST_F(DeviceSettingsTest, NewProtocolPadsTheIdLeftAndTheTypeRight)
{
    Start(true);
    const auto queued = SetInfo(L"12", L"AB", L"");
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], NewPackets::Packet(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'}));
    EXPECT_EQ(queued[1], New(0xB0, "AB      "));
    EXPECT_EQ(View().GetPackInfoNew().GetPendingDeviceId(), L"     12");
    EXPECT_EQ(View().GetPackInfoNew().GetPendingDeviceType(), L"AB");
    EXPECT_EQ(View().GetPackInfoNew().GetPendingItems(), (std::deque<int>{3}));
}

// A seven-character ID and an eight-character type fill their fields exactly, so no spaces are
// added.
TEST_F(DeviceSettingsTest, FullLengthTextsGoUnpadded)
{
    Start(true);
    const auto queued = SetInfo(L"ABCDEFG", L"PC-60FW1", L"");
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], NewPackets::Packet(0x8F, {3, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}));
    EXPECT_EQ(queued[1], New(0xB0, "PC-60FW1"));
}

// The received ID and type are shown without their padding spaces ("    007" becomes "007"). Item
// 7 with value 1 both enables the storage-model choice and preselects model 1.
TEST_F(DeviceSettingsTest, TheDialogShowsWhatTheDevicesRecordsHold)
{
    Start(true);
    Receive(NewPackets::DeviceItemId("    007"));
    Receive(NewPackets::DeviceInfoReply("PC-60F  "));
    Receive(NewPackets::DeviceItem(7, 1));
    View().SetDeviceInfo();
    ASSERT_EQ(ui.shownDeviceInfo.size(), 1u);
    const DeviceInfoDialogValues& shown = ui.shownDeviceInfo[0];
    EXPECT_EQ(shown.deviceId, L"007");
    EXPECT_EQ(shown.deviceType, L"PC-60F");
    EXPECT_EQ(shown.showStorageModel, 1);
    EXPECT_EQ(shown.storageModel, 1);
}

// deviceModel is what the device reports for item 7, chosen is what the dialog returns, and answer
// is the reply to the warning box. asked and sent are the expected outcomes. PrintTo prints only
// the case name in test output.
struct StorageCase {
    const char* name;
    int deviceModel;
    int chosen;
    int answer;
    bool asked;
    bool sent;
    friend void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }
};

class StorageModelChange : public DeviceSettingsTest, public ::testing::WithParamInterface<StorageCase> {};

// The device reports its current model as item 7. Only a model that differs from it raises the
// yes/no warning, and only a yes queues the third frame and adds 7 to the pending items after 3.
TEST_P(StorageModelChange, AsksBeforeErasingAndSendsOnlyOnYes)
{
    const StorageCase& c = GetParam();
    Start(true);
    Receive(NewPackets::DeviceItem(7, c.deviceModel));
    ui.answers = {c.answer};
    ui.Clear();
    const auto queued = SetInfo(L"1", L"T", L"", c.chosen);
    EXPECT_EQ(ui.Boxes().size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(ui.Boxes()[0].text, GetLngText(STR_ChangeStorageModelNote));
        EXPECT_EQ(ui.Boxes()[0].type, MB_YESNO | MB_ICONWARNING);
    }
    // The ID and type frames always go out; the model frame is the third only when confirmed.
    ASSERT_EQ(queued.size(), c.sent ? 3u : 2u);
    if (c.sent) {
        EXPECT_EQ(queued[2], NewPackets::Command(0x8F, {7, c.chosen, 0}));
        EXPECT_EQ(View().GetPackInfoNew().GetPendingItems(), (std::deque<int>{3, 7}));
    }
}

// Same model (1 to 1) asks nothing. Changing 0 to 1 asks: No keeps the two frames, and Yes sends
// three.
INSTANTIATE_TEST_SUITE_P(Models, StorageModelChange,
                         ::testing::Values(StorageCase{"SameModelAsksNothing", 1, 1, IDYES, false, false},
                                           StorageCase{"NoSendsIdAndTypeOnly", 0, 1, IDNO, true, false},
                                           StorageCase{"YesSendsTheModel", 0, 1, IDYES, true, true}),
                         [](const ::testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

// With SetDevComyType set, the company goes out zero-filled to seven bytes. The eight-character
// type is split into a frame leading with 3 and six characters and a frame leading with 0xFF and
// the remaining two, zero-filled. Unlike the new protocol, the ID frame has no leading 3.
TEST_F(DeviceSettingsTest, OldProtocolSendsTheIdAndWithTheOptionCompanyAndBothNameHalves)
{
    GetOptions().Set(L"SetDevComyType", L"true");
    Start(false);
    Receive(DeviceName("PC60", 3));
    const auto queued = SetInfo(L"12", L"ABCDEFGH", L"ACME");
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0], Packet(0x04, {' ', ' ', ' ', ' ', ' ', '1', '2'}));
    EXPECT_EQ(queued[1], Packet(0x7B, {'A', 'C', 'M', 'E', 0, 0, 0}));
    EXPECT_EQ(queued[2], Packet(0x7C, {3, 'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(queued[3], Packet(0x7C, {0xFF, 'G', 'H', 0, 0, 0, 0}));
    // The name halves are answered by the name packet that repeats their byte 2.
    const auto written = Settle();
    // All four queued frames are written and the session stays active.
    EXPECT_EQ(written.size(), 4u);
    EXPECT_TRUE(View().IsSessionActive());
}

TEST_F(DeviceSettingsTest, OldProtocolWithoutTheOptionSendsTheIdOnly)
{
    Start(false);
    const auto queued = SetInfo(L"7", L"TYPE", L"CO");
    // Without the option only the ID frame is queued: "7" becomes six spaces and "7", and the type
    // and company are ignored.
    EXPECT_EQ(queued, (std::vector<Bytes>{Packet(0x04, {' ', ' ', ' ', ' ', ' ', ' ', '7'})}));
}

TEST_F(DeviceSettingsTest, ACancelledDialogSendsNothing)
{
    Start(true);
    ui.deviceInfoDialog = [](DeviceInfoDialogValues&) { return IDCANCEL; };
    View().SetDeviceInfo();
    // IDCANCEL from the dialog leaves the send queue empty.
    EXPECT_TRUE(View().GetSendQueue().empty());
}

TEST_F(DeviceSettingsTest, TheUniqueIdGoesInTwoHalvesOfSixAndLongerIdsAreRefused)
{
    Start(true);
    // Thirteen characters are refused with false and nothing queued. Twelve split into 0xB4 and
    // 0xB5 frames of six each, and the live data keeps the full ID.
    EXPECT_FALSE(View().SetDeviceId(L"1234567890123"));
    EXPECT_TRUE(View().GetSendQueue().empty());
    ASSERT_TRUE(View().SetDeviceId(L"123456789012"));
    const auto& queue = View().GetSendQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0], Command(0xB4, {'1', '2', '3', '4', '5', '6'}));
    EXPECT_EQ(queue[1], Command(0xB5, {'7', '8', '9', '0', '1', '2'}));
    EXPECT_EQ(View().GetLiveData().uniqueId, L"123456789012");
}

TEST_F(DeviceSettingsTest, BehindTheDongleTheUniqueIdFramesCarryTheSendPrefix)
{
    Start(true, true);
    // Frames queued while the dongle started are skipped by taking the queue size first.
    const size_t before = View().GetSendQueue().size();
    ASSERT_TRUE(View().SetDeviceId(L"42"));
    const auto& queue = View().GetSendQueue();
    ASSERT_EQ(queue.size(), before + 2);
    Bytes first = {'P', 'F', 'X'};
    // A short ID is zero-filled to six bytes, and the whole frame follows the "PFX" prefix set in
    // Start.
    const Bytes frame = Command(0xB4, {'4', '2', 0, 0, 0, 0});
    first.insert(first.end(), frame.begin(), frame.end());
    EXPECT_EQ(queue[before], first);
}

TEST_F(DeviceSettingsTest, TheDeviceTypeRequestAsksTheDeviceThenOpensTheDialogOnceAnswered)
{
    Start(true);
    // The request writes two commands, 0x8E with 7 and then 0x9F. Pump delivers the posted
    // WM_SET_DEV_TYPE, which must arrive exactly once.
    View().RequestDeviceType();
    const auto written = Settle();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], NewPackets::Command(0x8E, {7}));
    EXPECT_EQ(written[1], NewPackets::Command(0x9F));
    Pump();
    EXPECT_EQ(host.MessagesOf(WM_SET_DEV_TYPE).size(), 1u);
}

TEST_F(DeviceSettingsTest, TheDeviceClockIsShownWithItsWeekday)
{
    Start(false);
    View().QueryDeviceClock();
    const auto written = Settle();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0], Command(0xB8));
    Pump();
    EXPECT_EQ(host.MessagesOf(WM_DEVICE_CLOCK).size(), 1u);
    ui.Clear();
    // ui.Clear() before showing makes sure only boxes from ShowDeviceClock count. With no clock
    // reply stored, nothing is shown.
    View().ShowDeviceClock();
    EXPECT_TRUE(ui.Boxes().empty()) << "no clock reply, nothing shown";
    // After the time and date replies, the box shows the weekday name, the zero-padded date, two
    // spaces and the zero-padded time.
    Receive(Join({ClockTime(9, 5, 7), ClockDate(2024, 3, 5, 2)}));
    View().ShowDeviceClock();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Tuesday 2024/03/05  09:05:07");
    EXPECT_EQ(ui.Boxes()[0].type, MB_ICONINFORMATION);
}

// ---- The dialog's checks ----

struct InfoCase {
    const char* name;
    std::wstring id;
    std::wstring type;
    std::wstring company;
    bool companyShown;
    bool typeShown;
    bool newProtocol;
    std::wstring message;
    friend void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceInfoChecks : public ::testing::TestWithParam<InfoCase> {
protected:
    // Loads the language texts so the messages returned by CheckDeviceInfoInput compare with the
    // English strings below. No session or fixture is used.
    DeviceInfoChecks() { LoadLanguage(L""); }
};

TEST_P(DeviceInfoChecks, GiveTheFirstFailuresMessage)
{
    const InfoCase& c = GetParam();
    // Returns only the first failing check's message; an empty string means every check passed.
    EXPECT_EQ(CheckDeviceInfoInput(c.id, c.type, c.company, c.companyShown, c.typeShown, c.newProtocol), c.message);
}

// Expected messages shared by several cases below.
const std::wstring IdChars = L"The device ID must be number or character!";
const std::wstring IdLength = L"The device ID must not exceed 7 characters!";

// The cases fix the order and the limits. ID characters are checked before its length, with a
// limit of 7. A type may have 8 characters under the new protocol and 12 under the old one. A
// hidden company is checked only for length, and a shown one also for characters. Space,
// underscore, hyphen and plus are allowed in an ID.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DeviceInfoChecks,
    ::testing::Values(
        InfoCase{"LettersDigitsSpaceUnderscoreHyphenPlus", L"A b_-+1", L"T", L"C", true, true, false, L""},
        InfoCase{"AFullStopIsRefused", L"A.1", L"", L"", false, false, false, IdChars},
        InfoCase{"EightCharactersFailOnLengthAfterTheCharacterCheck", L"12345678", L"", L"", false, false, false, IdLength},
        InfoCase{"BadCharactersComeFirst", L"1234567.", L"", L"", false, false, false, IdChars},
        InfoCase{"NineCharacterTypeOldProtocol", L"1", L"ABCDEFGHI", L"", false, true, false, L""},
        InfoCase{"NineCharacterTypeNewProtocol", L"1", L"ABCDEFGHI", L"", false, true, true,
                 L"The device type must not exceed 8 characters!"},
        InfoCase{"HiddenCompanyIsNotCheckedForCharacters", L"1", L"", L"a.b", false, false, false, L""},
        InfoCase{"HiddenCompanyLengthStillCounts", L"1", L"", L"ABCDEFGH", false, false, false,
                 L"The device company must not exceed 7 characters!"},
        InfoCase{"ShownCompanyCharacters", L"1", L"", L"a.b", true, false, false,
                 L"The device company must be number or character!"},
        // A text far beyond the old 32-byte buffers is measured whole, not cut and passed.
        InfoCase{"ALongIdIsMeasuredWhole", std::wstring(40, L'7'), L"", L"", false, false, false, IdLength},
        InfoCase{"ALongTypeIsMeasuredWhole", L"1", std::wstring(33, L'T'), L"", false, true, false,
                 L"The device type must not exceed 12 characters!"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

} // namespace
