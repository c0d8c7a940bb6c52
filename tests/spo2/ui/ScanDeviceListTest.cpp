// The Connect Device dialog's device list without widgets: row texts, title, progress and
// buttons from the scan's list, the selection across rebuilds, the custom.ini switches, and
// the choice Connect makes for every kind of row.
#include "spo2/ui/ScanDeviceList.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Builds a COM row. The port column comes from port, and the type and id columns default to one
// device's values, which RowTextsByKind expects. The stored column defaults to No.
ScanRow Com(int candidate, int port, ScanRow::Stored stored = ScanRow::Stored::No, const wchar_t* type = L"OXI10000",
            const wchar_t* id = L"ABC1234")
{
    ScanRow row;
    row.kind = ScanRow::Kind::Com;
    row.candidate = candidate;
    row.port = port;
    row.deviceType = type;
    row.deviceId = id;
    row.stored = stored;
    return row;
}

ScanRow Hid(int candidate, ScanRow::Stored stored = ScanRow::Stored::No)
{
    // Hid rows reuse the COM builder with port 0 and then switch kind, so they carry the same
    // default type and id as a COM row.
    ScanRow row = Com(candidate, 0, stored);
    row.kind = ScanRow::Kind::Hid;
    return row;
}

// Dongle rows have no candidate or port, only dongleDevice. That index is what
// TheSelectionStaysOnItsDeviceWhenARowAppearsAboveIt relies on to tell a dongle device from a
// candidate with the same number.
ScanRow Dongle(int device, ScanRow::Stored stored)
{
    ScanRow row;
    row.kind = ScanRow::Kind::Dongle;
    row.dongleDevice = device;
    row.deviceType = L"FINGER01";
    row.deviceId = L"F000001";
    row.stored = stored;
    return row;
}

class ScanDeviceListTest : public ::testing::Test {
protected:
    // Each test starts with the three CustomScan switches written as empty values, so a value set
    // by Custom in one test is replaced before the next test reads it.
    ScanDeviceListTest()
    {
        LoadLanguage(L"");
        GetCustomIni().AddSection(IniName::CustomScan);
        for (const wchar_t* key : {IniName::EnableRealConnect, IniName::ReceiveSaveDataShow, IniName::ReceiveSaveDataDefault}) {
            GetCustomIni().SetValue(IniName::CustomScan, key, L"", true);
        }
    }
    // Both ini files are saved here, in the destructor body. Members are destroyed only after the
    // body runs, so folder still exists at this point.
    ~ScanDeviceListTest() override
    {
        GetSpO2Ini().Save();
        GetCustomIni().Save();
    }
    // Writes one CustomScan switch. A ScanDeviceList made after the call is expected to follow it,
    // which is why RowChangesFollowTheCustomSwitches builds a fresh list after setting all three.
    static void Custom(const wchar_t* key, const wchar_t* value)
    {
        GetCustomIni().SetValue(IniName::CustomScan, key, value, true);
    }

    // folder is declared before list, so it is constructed first and destroyed last.
    TempProgramFolder folder;
    ScanDeviceList list;
};

TEST_F(ScanDeviceListTest, RowTextsByKind)
{
    // The wireless row is a COM row with port 12 and its kind switched. Its first column is
    // expected to read Wireless, not COM12.
    ScanRow wireless = Com(0, 12, ScanRow::Stored::Yes);
    wireless.kind = ScanRow::Kind::Wireless;
    struct Case {
        ScanRow row;
        std::array<std::wstring, 4> texts;
    };
    const Case cases[] = {
        {Com(0, 3, ScanRow::Stored::Yes), {L"COM3", L"OXI10000", L"ABC1234", L"Yes"}},
        {Com(1, 255, ScanRow::Stored::No, L"OLD5000", L"OLD0001"), {L"COM255", L"OLD5000", L"OLD0001", L"No"}},
        {Com(2, 7, ScanRow::Stored::Unknown), {L"COM7", L"OXI10000", L"ABC1234", L"Unknown"}},
        {wireless, {L"Wireless", L"OXI10000", L"ABC1234", L"Yes"}},
        {Hid(3, ScanRow::Stored::Yes), {L"HID", L"OXI10000", L"ABC1234", L"Yes"}},
        {Dongle(0, ScanRow::Stored::No), {L"BLE_D", L"FINGER01", L"F000001", L"No"}},
        {Dongle(1, ScanRow::Stored::Unknown), {L"BLE_D", L"FINGER01", L"F000001", L"Unknown"}},
    };
    for (const Case& c : cases) {
        // The kind is streamed as an int so a failing row shows which case it came from.
        EXPECT_EQ(DeviceRowTexts(c.row), c.texts) << static_cast<int>(c.row.kind);
    }
}

// What each list state shows: title, progress, Refresh and Connect, the scanning notice.
TEST_F(ScanDeviceListTest, TitleProgressAndButtonsFollowTheList)
{
    struct Case {
        const char* name;
        ScanListState state;
        std::wstring title;
        bool progressShown;
        int progress;
        bool refresh;
        bool connect;
        bool scanningShown;
    };
    // The arguments map in order onto rows, comCandidates, hidCandidates, dongleDevices, pending,
    // dongleInUse and dongleDone.
    const auto make = [](std::vector<ScanRow> rows, int com, int hid, int dongles, int pending, bool inUse, bool done) {
        ScanListState s;
        s.rows = std::move(rows);
        s.comCandidates = com;
        s.hidCandidates = hid;
        s.dongleDevices = dongles;
        s.pending = pending;
        s.dongleInUse = inUse;
        s.dongleDone = done;
        return s;
    };
    // The expected progress values match done candidates × 100 / all candidates, rounded down. For
    // 2 COM + 1 HID with 1 pending, (3 − 1) × 100 / 3 = 66. For 2 dongle devices with 1 pending,
    // (2 − 1) × 100 / 2 = 50. With none pending, the value is 100.
    const Case cases[] = {
        {"two COM devices and a pending HID device", make({Com(0, 3), Com(1, 4)}, 2, 1, 0, 1, false, false),
         L"Scanning... - Device(s) Found : 2.", true, 66, false, true, true},
        {"complete with three rows", make({Com(0, 3), Com(1, 4), Hid(2)}, 2, 1, 0, 0, false, false),
         L"Device(s) Found : 3.", true, 100, true, true, false},
        {"complete and empty", make({}, 2, 0, 0, 0, false, false), L"No available device(s) found!", true, 100, true, false,
         false},
        {"only HID candidates, probing", make({}, 0, 2, 0, 2, false, false), L"Scanning... - No available device(s) found!",
         false, 0, false, false, true},
        {"no candidate at all", make({}, 0, 0, 0, 0, false, false), L"No available device(s) found!", false, 1, true, false,
         true},
        {"the dongle still looking", make({}, 0, 0, 0, 1, true, false), L"Scanning...", false, 1, true, false, true},
        {"the dongle done with nothing", make({}, 0, 0, 0, 0, true, true), L"No available device(s) found!", false, 1, true,
         false, false},
        {"one dongle device, one still probing", make({Dongle(0, ScanRow::Stored::Yes)}, 0, 0, 2, 1, true, false),
         L"Scanning... - Device(s) Found : 1.", true, 50, false, true, true},
    };
    for (const Case& c : cases) {
        // A fresh list for each case keeps one case's selection and controls from carrying into
        // the next.
        ScanDeviceList fresh;
        // Every case goes through the same sequence: the scan begins, discovery is reported, and
        // only then is the state applied.
        fresh.ScanBegins();
        fresh.ScanDiscovered(true, false);
        fresh.Update(c.state);
        const ScanListControls& s = fresh.Controls();
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.progressShown, c.progressShown) << c.name;
        EXPECT_EQ(s.progress, c.progress) << c.name;
        EXPECT_EQ(s.refreshEnabled, c.refresh) << c.name;
        EXPECT_EQ(s.connectEnabled, c.connect) << c.name;
        EXPECT_EQ(s.scanningShown, c.scanningShown) << c.name;
        // Set ID is expected to stay disabled in every list state.
        EXPECT_FALSE(s.setIdEnabled) << c.name;
        EXPECT_EQ(s.rows.size(), c.state.rows.size()) << c.name;
        // After a rebuild the first row is selected, or -1 when there are no rows.
        EXPECT_EQ(s.selected, c.state.rows.empty() ? -1 : 0) << c.name;
    }
}

TEST_F(ScanDeviceListTest, AClearingDuringARefreshKeepsTheScanningFace)
{
    list.ScanBegins();
    // An empty state arriving after ScanBegins keeps the Scanning title with Refresh disabled.
    // Only the ScanDiscovered call below turns it into the empty-list face, with Refresh enabled
    // and no progress bar.
    list.Update(ScanListState{});
    EXPECT_EQ(list.Controls().title, L"Scanning...");
    EXPECT_FALSE(list.Controls().refreshEnabled);
    list.ScanDiscovered(false, false);
    EXPECT_EQ(list.Controls().title, L"No available device(s) found!");
    EXPECT_TRUE(list.Controls().refreshEnabled);
    EXPECT_FALSE(list.Controls().progressShown);
}

TEST_F(ScanDeviceListTest, TheSelectionStaysOnItsDeviceWhenARowAppearsAboveIt)
{
    ScanListState s;
    s.comCandidates = 3;
    s.pending = 2;
    s.rows = {Com(2, 9)};
    list.Update(s);
    ASSERT_EQ(list.Controls().selected, 0);
    // Candidate 0 appears above candidate 2. The selection moves from row 0 to row 1 so that it
    // stays on port 9.
    s.rows = {Com(0, 3), Com(2, 9)};
    s.pending = 1;
    list.Update(s);
    EXPECT_EQ(list.Controls().selected, 1);
    ASSERT_NE(list.SelectedRow(), nullptr);
    EXPECT_EQ(list.SelectedRow()->port, 9);

    // A dongle device and a candidate with equal indices are different devices.
    list.OnItemChanged(0);
    // The only row is now row 0, so selection 0 is expected either way. What this adds is that
    // SelectedRow reports the Dongle row.
    s.rows = {Dongle(0, ScanRow::Stored::No)};
    s.dongleDevices = 1;
    list.Update(s);
    EXPECT_EQ(list.Controls().selected, 0);
    EXPECT_EQ(list.SelectedRow()->kind, ScanRow::Kind::Dongle);

    // Emptying the rows clears the selection, and SelectedRow returns nullptr.
    s.rows.clear();
    list.Update(s);
    EXPECT_EQ(list.Controls().selected, -1);
    EXPECT_EQ(list.SelectedRow(), nullptr);
}

// The "View device stored data only" box and Connect as the row and the switches have them.
TEST_F(ScanDeviceListTest, RowChangesFollowTheCustomSwitches)
{
    // show, locked and realConnect go to ReceiveSaveDataShow, ReceiveSaveDataDefault and
    // EnableRealConnect.
    struct Case {
        const char* name;
        const wchar_t* show;
        const wchar_t* locked;
        const wchar_t* realConnect;
        ScanRow row;
        bool boxShown;
        bool boxEnabled;
        bool boxChecked;
        bool connect;
    };
    // Read case by case, the table expects four things. The box is hidden only by show "0". It is
    // enabled only for Stored::Yes while locked keeps the fixture's value. With locked "1" it is
    // ticked only for stored data. With realConnect "0", Connect is off for a row without stored
    // data.
    const Case cases[] = {
        {"plain, stored data", L"", L"", L"", Com(0, 3, ScanRow::Stored::Yes), true, true, false, true},
        {"plain, no stored data", L"", L"", L"", Com(0, 3, ScanRow::Stored::No), true, false, false, true},
        {"stream device", L"", L"", L"", Com(0, 3, ScanRow::Stored::Unknown), true, false, false, true},
        {"wrist variant behind the dongle", L"", L"", L"", Dongle(0, ScanRow::Stored::Unknown), true, false, false, true},
        {"hidden box", L"0", L"", L"", Com(0, 3, ScanRow::Stored::Yes), false, true, false, true},
        {"box shown by 1", L"1", L"", L"", Com(0, 3, ScanRow::Stored::Yes), true, true, false, true},
        {"locked on, stored data", L"", L"1", L"", Com(0, 3, ScanRow::Stored::Yes), true, false, true, true},
        {"locked on, no stored data", L"", L"1", L"", Com(0, 3, ScanRow::Stored::No), true, false, false, true},
        {"locked off", L"", L"0", L"", Com(0, 3, ScanRow::Stored::Yes), true, false, false, true},
        {"real connect off, stored data", L"", L"", L"0", Com(0, 3, ScanRow::Stored::Yes), true, true, false, true},
        {"real connect off, no stored data", L"", L"", L"0", Com(0, 3, ScanRow::Stored::No), true, false, false, false},
        {"real connect 1", L"", L"", L"1", Com(0, 3, ScanRow::Stored::No), true, false, false, true},
    };
    for (const Case& c : cases) {
        Custom(IniName::ReceiveSaveDataShow, c.show);
        Custom(IniName::ReceiveSaveDataDefault, c.locked);
        Custom(IniName::EnableRealConnect, c.realConnect);
        ScanDeviceList fresh;
        ScanListState s;
        s.comCandidates = 1;
        s.rows = {c.row};
        // The tick is set before the rebuild to show that Update sets storedBoxChecked from the
        // switches rather than keeping an old value.
        fresh.Controls().storedBoxChecked = true;   // a tick from before must not survive
        fresh.Update(s);
        const ScanListControls& k = fresh.Controls();
        EXPECT_EQ(k.storedBoxShown, c.boxShown) << c.name;
        EXPECT_EQ(k.storedBoxEnabled, c.boxEnabled) << c.name;
        EXPECT_EQ(k.storedBoxChecked, c.boxChecked) << c.name;
        EXPECT_EQ(k.connectEnabled, c.connect) << c.name;
    }
}

// With Connect reserved for devices with stored data, the rebuild judges the selected row,
// not row 0.
TEST_F(ScanDeviceListTest, RealConnectOffJudgesTheSelectedRow)
{
    Custom(IniName::EnableRealConnect, L"0");
    ScanListState s;
    s.comCandidates = 3;
    s.pending = 1;
    s.rows = {Com(0, 3, ScanRow::Stored::No), Com(1, 4, ScanRow::Stored::Yes)};
    // The rebuild selects row 0, which has no stored data, so Connect is off even though row 1 has
    // stored data.
    list.Update(s);
    EXPECT_FALSE(list.Controls().connectEnabled);
    list.OnItemChanged(1);
    EXPECT_TRUE(list.Controls().connectEnabled);
    list.Controls().storedBoxChecked = true;   // the user ticks the box
    // The scan completes and the list is rebuilt. The selection is still on candidate 1, so both
    // Connect and the user's tick survive the rebuild.
    s.pending = 0;
    list.Update(s);
    EXPECT_TRUE(list.Controls().connectEnabled);
    EXPECT_TRUE(list.Controls().storedBoxChecked) << "the same device stays selected; its tick stays";
    list.OnItemChanged(0);
    EXPECT_FALSE(list.Controls().connectEnabled);
    EXPECT_FALSE(list.Controls().storedBoxEnabled);
}

// ---- Connect -----------------------------------------------------------------------------------

ScanChoice ComChoice(int port, int protocol, bool wireless = false, bool stream = false, int baud = 0)
{
    // Builds a COM choice. The wireless, stream and baud arguments are set only for the Bluetooth
    // and stream-device cases.
    ScanChoice c;
    c.kind = ScanChoice::Kind::Com;
    c.port = port;
    c.protocol = protocol;
    c.wirelessPort = wireless;
    c.streamDevice = stream;
    c.streamBaud = baud;
    return c;
}

TEST_F(ScanDeviceListTest, ConnectForEveryKindOfRow)
{
    using Outcome = ScanConnectDecision::Outcome;
    // The HID choice's path, and the dongle's address, send prefix and notify strings, are later
    // expected to be copied unchanged into the decision.
    ScanChoice hid;
    hid.kind = ScanChoice::Kind::Hid;
    hid.protocol = 2;
    hid.hidPath = L"/dev/hidraw2";
    ScanChoice hidWithoutPath = hid;
    hidWithoutPath.hidPath.clear();
    ScanChoice dongle;
    dongle.kind = ScanChoice::Kind::Dongle;
    dongle.dongleDevice = 2;
    dongle.dongleVariant = true;
    dongle.dongleAddress = "A1B2C3D4E5F6";
    dongle.dongleSendPrefix = "AT+SEND_DATA=0,9,0012,";
    dongle.dongleNotify = "0011";

    struct Case {
        const char* name;
        int row;
        ScanChoice choice;
        bool ivt;
        Outcome outcome;
        int code;
        bool bth, hidSelected, newProtocol, variant, bleDongle, oldStream;
        int baud;
        std::optional<int> disconnectOthers;
    };
    // In the COM cases, connectCode is the port. Protocol 2 gives newProtocol and protocol 1 does
    // not. With ivt, a wireless port gives ivtDisconnectOthers equal to the port, for example 20,
    // and a wired port gives 0. The HID case with ivt has no value. A HID choice without a path,
    // or a row past the choices, ends in DeviceNotAvailable.
    const Case cases[] = {
        {"no selection", -1, ComChoice(3, 2), false, Outcome::SelectDeviceFirst, 0, false, false, false, false, false, false, 0,
         std::nullopt},
        {"new-protocol COM", 0, ComChoice(3, 2), false, Outcome::HandOver, 3, false, false, true, false, false, false, 0,
         std::nullopt},
        {"old-protocol COM", 0, ComChoice(4, 1), false, Outcome::HandOver, 4, false, false, false, false, false, false, 0,
         std::nullopt},
        {"stream device", 1, ComChoice(5, 1, false, true, 19200), false, Outcome::HandOver, 5, false, false, false, false, false,
         true, 19200, std::nullopt},
        {"Bluetooth port", 0, ComChoice(12, 2, true), false, Outcome::HandOver, 12, true, false, true, false, false, false, 0,
         std::nullopt},
        {"Bluetooth port of the IVT stack", 0, ComChoice(20, 1, true), true, Outcome::HandOver, 20, true, false, false, false,
         false, false, 0, 20},
        {"wired port while the IVT stack made ports", 0, ComChoice(3, 2), true, Outcome::HandOver, 3, false, false, true, false,
         false, false, 0, 0},
        {"HID", 2, hid, true, Outcome::HandOver, 0, false, true, true, false, false, false, 0, std::nullopt},
        {"HID without a path", 2, hidWithoutPath, false, Outcome::DeviceNotAvailable, 0, false, true, false, false, false,
         false, 0, std::nullopt},
        {"dongle device", 3, dongle, true, Outcome::HandOver, 770, false, false, true, true, true, false, 0, std::nullopt},
        {"vanished row", 4, ScanChoice{}, true, Outcome::DeviceNotAvailable, 0, false, false, false, false, false, false, 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Every table case passes true as the third argument. Under it, storedDataOnly is expected
        // for each case with a row, including the ones that end in DeviceNotAvailable.
        const ScanConnectDecision d = DecideConnect(c.row, c.choice, true, c.ivt);
        EXPECT_EQ(d.outcome, c.outcome) << c.name;
        EXPECT_EQ(d.connectCode, c.code) << c.name;
        EXPECT_EQ(d.bthComSelected, c.bth) << c.name;
        EXPECT_EQ(d.hidSelected, c.hidSelected) << c.name;
        EXPECT_EQ(d.newProtocol, c.newProtocol) << c.name;
        EXPECT_EQ(d.deviceVariant, c.variant) << c.name;
        EXPECT_EQ(d.bleDongle, c.bleDongle) << c.name;
        EXPECT_EQ(d.oldStream, c.oldStream) << c.name;
        EXPECT_EQ(d.streamBaud, c.baud) << c.name;
        EXPECT_EQ(d.ivtDisconnectOthers, c.disconnectOthers) << c.name;
        EXPECT_EQ(d.storedDataOnly, c.row >= 0) << c.name;
    }
    // These checks pass false for the last two arguments and still expect the dongle strings and
    // the HID path in the decision. Any row index of 0 or more reaches them.
    const ScanConnectDecision d = DecideConnect(3, dongle, false, false);
    EXPECT_EQ(d.dongleAddress, "A1B2C3D4E5F6");
    EXPECT_EQ(d.dongleSendPrefix, "AT+SEND_DATA=0,9,0012,");
    EXPECT_EQ(d.dongleNotify, "0011");
    EXPECT_EQ(DecideConnect(0, hid, false, false).hidPath, L"/dev/hidraw2");
}

} // namespace
