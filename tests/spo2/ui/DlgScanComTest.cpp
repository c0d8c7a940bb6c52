// The Connect Device dialog on a fake machine with manual timers: its opening from the
// settings, the link-kind clicks, the layout, scans over fake links that end in Connect, the
// IVT stack's chosen port kept for the live session, and PNG shots in three languages.
#include "spo2/ui/dialogs/DlgScanCom.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A device behind a fake link: every write goes to it and its answers come straight back.
std::function<void(FakeLink&, const ScanBytes&)> Answering(FakeDevice& device)
{
    // The lambda holds the device by reference, so the device must outlive every link that uses
    // it; the fixture's device5 and device6 do. An empty answer sends nothing back and leaves the
    // link silent.
    return [&device](FakeLink& link, const ScanBytes& bytes) {
        device.Receive(bytes, 0);
        const FakeDevice::Bytes out = device.Transmit(0);
        if (!out.empty()) {
            link.Send(ScanBytes(out.begin(), out.end()));
        }
    };
}

// Each test gets a fresh temporary program folder, manual timers, a fake machine, a scan memory
// and two scriptable devices, and builds the dialog on demand through Open. The dialog is declared
// last, so even without the explicit reset in the destructor it would be destroyed before the
// fakes it talks to.
class DlgScanComTest : public ::testing::Test {
protected:
    DlgScanComTest()
    {
        // The Qt application must exist before any widget is built.
        TestApp();
        ClearScanOptions();
        // Nothing stored: the stores read the test's empty program folder.
        GetSpO2Ini().Parse();
        GetCustomIni().Parse();
        // Adding the Scan, General and CustomScan sections up front gives each test an empty
        // section to write its settings into.
        GetSpO2Ini().AddSection(IniName::Scan);
        GetSpO2Ini().AddSection(IniName::General);
        GetCustomIni().AddSection(IniName::CustomScan);
        // Each custom switch is stored as an empty string; in the opening cases an empty show or
        // default value leaves the stored choices in force.
        for (const wchar_t* key : {IniName::WirelessShow, IniName::WirelessDefault, IniName::WirelessOld7dDevice,
                                   IniName::EnableRealConnect, IniName::ReceiveSaveDataShow,
                                   IniName::ReceiveSaveDataDefault}) {
            GetCustomIni().SetValue(IniName::CustomScan, key, L"", true);
        }
        // This reset and the same call in the destructor return the texts to one start state for
        // every test; the shots fixture loads its language later, in SetUp.
        LoadLanguage(L"");
        *GetNewProtocolFlag() = 0;
        *IsOldProtocolDevice() = 0;
    }
    ~DlgScanComTest() override
    {
        // The dialog goes first, so whatever its end does, such as releasing IVT ports, happens
        // while the fakes still exist and before the options, language, device flags and scan
        // settings are reset and saved.
        dialog.reset();
        ClearScanOptions();
        LoadLanguage(L"");
        ResetDeviceStateFlags();
        SaveScanSettings();
    }

    CDlgScanCom& Open()
    {
        // The new dialog is built before the assignment destroys the previous one. Every dialog
        // gets the same machine and memory, so what one dialog leaves in memory is seen by the
        // next.
        dialog = std::make_unique<CDlgScanCom>(nullptr, machine, memory);
        dialog->InitDialog();
        return *dialog;
    }
    template <class T = QWidget>
    T* Item(int id)
    {
        // Looks up a control by its numeric dialog id; T defaults to QWidget for checks of
        // visibility, enabled state and geometry.
        return dialog->GetDlgItem<T>(id);
    }
    static std::wstring Setting(const wchar_t* key)
    {
        std::wstring value;
        // Reads back what the dialog or its click handlers stored in the Scan section of the SpO2
        // store.
        GetSpO2Ini().GetValue(IniName::Scan, key, value);
        return value;
    }
    static void Custom(const wchar_t* key, const wchar_t* value)
    {
        GetCustomIni().SetValue(IniName::CustomScan, key, value, true);
    }
    // A wired scan of ports 5 and 6, each with a new-protocol device (5 with stored data), and
    // a HID device that never answers.
    void ScanTwoDevicesAndASilentHid()
    {
        // Only the wired side is scanned here: wireless is off.
        GetSpO2Ini().SetValue(IniName::Scan, IniName::Wireless, L"false", true);
        ScriptNewDevice(device5, {"OXI10000", "ABC0005", {0x40, 0, 0, 0}, 1, 0});
        ScriptNewDevice(device6, {"OXI20000", "ABC0006", {0x40, 0, 0, 0}, 0, 0});
        // Both port lists name 5 and 6, and peers ties each port to its own device, so writes on a
        // port's link reach that port's device.
        machine.adapterPorts = {5, 6};
        machine.presentPorts = {5, 6};
        machine.hidPaths = {L"/dev/hidraw3"};
        machine.peers[5] = Answering(device5);
        machine.peers[6] = Answering(device6);
        Open();
        dialog->OnRefresh();
        // An ASSERT in this helper returns only from the helper, not from the calling test, which
        // then goes on to its own checks.
        ASSERT_TRUE(SettleScan(dialog->Engine()));
        OpenLinksAsTheyCome();
    }
    // Reports every new fake link open, in the opening's steps, until the list has the rows.
    void OpenLinksAsTheyCome(size_t rows = 2)
    {
        // At most 30 rounds of 10 ms manual time, so a scan that never fills the list gives up
        // after 300 ms of fake time and the caller's checks report it.
        for (int round = 0; round < 30; ++round) {
            for (const std::weak_ptr<FakeLink>& weak : machine.links) {
                // Destroyed links fail to lock and connected ones are skipped, so each link is
                // opened once.
                if (const std::shared_ptr<FakeLink> link = weak.lock(); link && !link->isConnected()) {
                    link->Open();
                }
            }
            // Posted events, such as the list rebuild, are delivered before the row count is
            // checked.
            DeliverPosted();
            if (dialog->DeviceList().Rows().size() >= rows) {
                return;
            }
            // Only the manual timers move; nothing here waits on real time.
            timers.Advance(10);
        }
    }
    QImage Shot(const QString& name)
    {
        QImage image = SaveShot(*dialog, QStringLiteral("ScanCom_") + name);
        // The message names the shot, so a failing language and state can be told apart.
        EXPECT_EQ(image.size(), QSize(CDlgScanCom::Width, CDlgScanCom::Height)) << name.toStdString();
        return image;
    }

    TempProgramFolder folder;
    ManualTimerService timers;
    FakeScanMachine machine;
    ScanMemory memory;
    FakeDevice device5;
    FakeDevice device6;
    std::unique_ptr<CDlgScanCom> dialog;
};

TEST_F(DlgScanComTest, WithoutSettingsBothLinkKindsAndAutoAreChosen)
{
    Open();
    EXPECT_TRUE(Item<QCheckBox>(1183)->isChecked());
    EXPECT_TRUE(Item<QCheckBox>(1184)->isChecked());
    EXPECT_TRUE(Item<QRadioButton>(1188)->isChecked());
    EXPECT_FALSE(Item<QRadioButton>(1189)->isChecked());
    EXPECT_TRUE(Item(1188)->isEnabled());
    // With Auto chosen the COM field 1049 and its label 1187 stay disabled; choosing Manual
    // enables them, as the click test shows.
    EXPECT_FALSE(Item(1049)->isEnabled());
    EXPECT_FALSE(Item(1187)->isEnabled());
    EXPECT_TRUE(Item(1182)->isHidden()) << "the COM chooser belongs to option ManualSelectCom";
    // The COM field takes at most four characters.
    EXPECT_EQ(Item<QLineEdit>(1049)->maxLength(), 4);
    const ScanLinkChoice choice = dialog->GetLinkChoice();
    EXPECT_TRUE(choice.wired && choice.wireless && choice.autoMode && !choice.manualMode);
}

TEST_F(DlgScanComTest, StoredChoicesAndCustomSwitchesAtOpening)
{
    struct Case {
        const char* name;
        const wchar_t* wired;
        const wchar_t* wireless;
        const wchar_t* mode;
        const wchar_t* show;
        const wchar_t* wirelessDefault;
        bool wiredTicked, wirelessTicked, autoTicked, manualTicked, wirelessHidden, comEnabled;
    };
    // Read a row as the stored Wired, Wireless and WirelessMode values, the custom WirelessShow
    // and WirelessDefault values, then the expected states. For example "default overrides the
    // stored choice" stores wireless true with WirelessDefault 0, and the Wireless box opens
    // unticked.
    const Case cases[] = {
        {"stored manual", L"false", L"true", L"manual", L"", L"", false, true, false, true, false, true},
        {"stored wireless off", L"true", L"false", L"manual", L"", L"", true, false, false, true, false, false},
        {"an unknown mode ticks neither", L"true", L"true", L"both", L"", L"", true, true, false, false, false, false},
        {"hidden wireless keeps its state", L"true", L"true", L"auto", L"0", L"", true, true, true, false, true, false},
        {"default overrides the stored choice", L"true", L"true", L"manual", L"", L"0", true, false, false, true, false,
         false},
        {"default switches wireless on", L"true", L"false", L"auto", L"1", L"2", true, true, true, false, false, false},
    };
    // Each case writes its values, then Open builds a fresh dialog that reads them; the previous
    // case's dialog is dropped by the assignment in Open.
    for (const Case& c : cases) {
        GetSpO2Ini().SetValue(IniName::Scan, IniName::Wired, c.wired, true);
        GetSpO2Ini().SetValue(IniName::Scan, IniName::Wireless, c.wireless, true);
        GetSpO2Ini().SetValue(IniName::Scan, IniName::WirelessMode, c.mode, true);
        GetSpO2Ini().SetValue(IniName::Scan, IniName::Com, L"17", true);
        Custom(IniName::WirelessShow, c.show);
        Custom(IniName::WirelessDefault, c.wirelessDefault);
        Open();
        EXPECT_EQ(Item<QCheckBox>(1183)->isChecked(), c.wiredTicked) << c.name;
        EXPECT_EQ(Item<QCheckBox>(1184)->isChecked(), c.wirelessTicked) << c.name;
        EXPECT_EQ(Item<QRadioButton>(1188)->isChecked(), c.autoTicked) << c.name;
        EXPECT_EQ(Item<QRadioButton>(1189)->isChecked(), c.manualTicked) << c.name;
        // The wireless controls, frame 1195 included, hide together when WirelessShow is 0 and
        // show in every other case.
        for (const int id : {1184, 1188, 1189, 1187, 1049, 1195}) {
            EXPECT_EQ(Item(id)->isHidden(), c.wirelessHidden) << c.name << " control " << id;
        }
        EXPECT_EQ(Item(1049)->isEnabled(), c.comEnabled) << c.name;
        // The stored port 17 is shown in every case, whether or not the field is enabled.
        EXPECT_EQ(Item<QLineEdit>(1049)->text(), "17") << c.name;
        // The hidden box's state still drives the scan.
        EXPECT_EQ(dialog->GetLinkChoice().wireless, c.wirelessTicked) << c.name;
    }
}

TEST_F(DlgScanComTest, ClickHandlersStoreTheChoice)
{
    Open();
    // Each click toggles the control and writes its new state at once; no OK is needed for the
    // setting to be stored.
    Item<QCheckBox>(1183)->click();
    EXPECT_EQ(Setting(IniName::Wired), L"false");
    EXPECT_FALSE(dialog->GetLinkChoice().wired);
    Item<QCheckBox>(1183)->click();
    EXPECT_EQ(Setting(IniName::Wired), L"true");

    Item<QRadioButton>(1189)->click();
    EXPECT_EQ(Setting(IniName::WirelessMode), L"manual");
    EXPECT_TRUE(Item(1049)->isEnabled());
    EXPECT_TRUE(Item(1187)->isEnabled());
    EXPECT_TRUE(dialog->GetLinkChoice().manualMode);

    // Unticking Wireless disables both mode buttons and the COM field, whichever mode is ticked.
    Item<QCheckBox>(1184)->click();
    EXPECT_EQ(Setting(IniName::Wireless), L"false");
    EXPECT_FALSE(Item(1188)->isEnabled());
    EXPECT_FALSE(Item(1189)->isEnabled());
    EXPECT_FALSE(Item(1049)->isEnabled());
    Item<QCheckBox>(1184)->click();
    EXPECT_EQ(Setting(IniName::Wireless), L"true");
    EXPECT_TRUE(Item(1049)->isEnabled()) << "Manual is still ticked";

    Item<QRadioButton>(1188)->click();
    EXPECT_EQ(Setting(IniName::WirelessMode), L"auto");
    EXPECT_FALSE(Item(1049)->isEnabled());
    const ScanLinkChoice choice = dialog->GetLinkChoice();
    EXPECT_TRUE(choice.autoMode);
    EXPECT_FALSE(choice.manualMode);
}

TEST_F(DlgScanComTest, LayoutInPixels)
{
    Open();
    ASSERT_EQ(dialog->size(), QSize(500, 410));
    struct Case {
        int id;
        QRect rect;
    };
    // m = 8, cw = 83, gh = 82, lh = 164, y0 = 98, xr = 166 + 83 + 32 = 281.
    const Case cases[] = {
        {1190, {8, 8, 484, 82}},   {1194, {16, 16, 150, 66}},  {1195, {174, 16, 316, 66}},
        {1183, {24, 39, 83, 20}},  {1184, {182, 39, 83, 20}},  {1188, {281, 28, 83, 20}},
        {1189, {281, 56, 83, 20}}, {1187, {372, 56, 41, 20}},  {1049, {421, 56, 41, 20}},
        {1034, {8, 98, 484, 164}}, {1035, {55, 270, 90, 25}},  {1133, {155, 270, 90, 25}},
        {1001, {255, 270, 90, 25}}, {1036, {355, 270, 90, 25}}, {1167, {8, 303, 476, 18}},
        {1127, {12, 329, 476, 18}}, {1098, {12, 355, 476, 18}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Item(c.id)->geometry(), c.rect) << "control " << c.id;
    }
    // The frame's right edge is 8 + 484 - 1 = 491, equal to 500 - 1 - 8, so the right margin
    // matches the left one.
    EXPECT_LE(Item(1190)->geometry().right(), dialog->width() - 1 - 8) << "the frame stays inside the window";
}

TEST_F(DlgScanComTest, ManualSelectComPlacesTheChooserAboveAShorterList)
{
    GetOptions().Set(L"ManualSelectCom", L"true");
    Open();
    EXPECT_FALSE(Item(1182)->isHidden());
    // The chooser takes the list's old top, y 98; the list then starts at 98 + 25 + 4 = 127 with
    // its height cut from 164 to 72, while the buttons keep their row at y 270.
    EXPECT_EQ(Item(1182)->geometry(), QRect(8, 98, 90, 25));
    EXPECT_EQ(Item(1034)->geometry(), QRect(8, 127, 484, 72));
    EXPECT_EQ(Item(1035)->geometry(), QRect(55, 270, 90, 25));
}

// Showing starts a scan; hiding does not.
TEST_F(DlgScanComTest, OnlyShowingPostsARefresh)
{
    // With wireless off no link is made, yet showing still runs a scan; each scan's clearing shuts
    // the IVT stack down once, so shutdowns counts the scans.
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wireless, L"false", true);
    Open();
    dialog->show();
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    EXPECT_EQ(machine.LinksMade(), 0);
    const int scansAfterShow = static_cast<int>(machine.ivt.shutdowns);
    EXPECT_GE(scansAfterShow, 1);
    dialog->hide();
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    EXPECT_EQ(machine.ivt.shutdowns, scansAfterShow) << "no clearing, so no scan, after the hide";
    // With nothing found the title ends on the no-device text.
    EXPECT_EQ(dialog->windowTitle().toStdWString(), GetLngText(STR_NoDeviceFound));
}

TEST_F(DlgScanComTest, ScanEndsInConnectWithTheChosenDevicesResults)
{
    ScanTwoDevicesAndASilentHid();
    // COM5 and COM6 are listed while the HID candidate is still pending.
    ASSERT_EQ(dialog->DeviceList().Rows().size(), 2u);
    const ScanListControls& c = dialog->DeviceList().Controls();
    auto* list = Item<QTableWidget>(1034);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), "COM5");
    EXPECT_EQ(list->item(1, 2)->text(), "ABC0006");
    EXPECT_EQ(list->item(0, 3)->text().toStdWString(), GetLngText(STR_Yes));
    EXPECT_EQ(c.title, GetLngText(STR_ScanningWithDot) + L" - " + GetLngText(STR_DeviceFound) + L" : 2.");
    // The bar stands at 66 and Refresh stays disabled while the HID device is pending.
    EXPECT_EQ(Item<QProgressBar>(1098)->value(), 66);
    EXPECT_FALSE(Item(1001)->isEnabled());
    EXPECT_TRUE(Item(1167)->isEnabled()) << "row 0 has stored data";

    // The user picks the second device.
    list->selectRow(1);
    EXPECT_EQ(c.selected, 1);
    EXPECT_FALSE(Item(1167)->isEnabled());
    // The silent HID device times out; the rebuild keeps the user's device selected.
    timers.Advance(1000);
    DeliverPosted();
    EXPECT_EQ(c.progress, 100);
    EXPECT_EQ(c.title, GetLngText(STR_DeviceFound) + L" : 2.");
    EXPECT_TRUE(Item(1001)->isEnabled());
    EXPECT_EQ(c.selected, 1);

    *IsOldProtocolDevice() = 1;
    Item<QPushButton>(1035)->click();
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_FALSE(machine.ComLink(5)) << "the ports are free for the main window";
    EXPECT_FALSE(machine.ComLink(6));
    // For a COM device the connect code is the chosen port, 6, and no Bluetooth, HID or dongle
    // choice is reported.
    EXPECT_EQ(dialog->GetConnectCode(), 6);
    EXPECT_FALSE(dialog->GetStoredDataOnly());
    EXPECT_FALSE(dialog->IsBthComSelected());
    EXPECT_FALSE(dialog->IsHidSelected());
    EXPECT_EQ(*GetNewProtocolFlag(), 1);
    EXPECT_EQ(*IsOldProtocolDevice(), 0);
    EXPECT_EQ(*GetBleDongleFlag(), 0);
    EXPECT_EQ(dialog->GetDonglePort(), 0);
    uint64_t address = 0;
    EXPECT_FALSE(dialog->GetBthAddress(256, address));
}

TEST_F(DlgScanComTest, ConnectWithoutSelectionOrDeviceSaysSoAndStays)
{
    std::vector<std::wstring> texts;
    // The responder answers every message box with 1 and records its text, so no box blocks the
    // test.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        texts.push_back(request.text);
        return 1;
    });
    Open();
    dialog->OnConnect();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], GetLngText(STR_SelectDeviceFirst));
    EXPECT_EQ(dialog->GetConnectCode(), 0);

    // A list row whose device the scan has meanwhile forgotten.
    ScanListState state;
    // The state claims one COM candidate and a row for candidate 0 on port 9, but the engine has
    // scanned nothing, so Connect finds no device behind the row.
    state.comCandidates = 1;
    ScanRow row;
    row.candidate = 0;
    row.port = 9;
    state.rows = {row};
    dialog->OnDeviceListChanged(state);
    dialog->OnConnect();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], GetLngText(STR_DeviceNotAvailable));
    EXPECT_EQ(dialog->GetConnectCode(), 0);
    EXPECT_NE(dialog->result(), IDOK);
}

// Connect on a Bluetooth port of the IVT stack keeps only that port's link, and the dialog's
// end leaves it (and the stack) up for the live session; the next scan releases it.
TEST_F(DlgScanComTest, TheChosenIvtPortOutlivesTheDialog)
{
    // With wired off and the IVT provider stored, the scan walks the stack's ports 20 and 21, and
    // only 20 answers.
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wired, L"false", true);
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"IVT", true);
    machine.ivt.scanPorts = {20, 21};
    ScriptNewDevice(device5, {"OXI10000", "BTH0020", {0x40, 0, 0, 0}, 1, 0});
    machine.peers[20] = Answering(device5);
    machine.presentPorts = {20, 21};
    Open();
    dialog->OnRefresh();
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    OpenLinksAsTheyCome(1);
    // The 1000 ms advance lets the silent port 21 run out, as the silent HID device does in the
    // wired scans.
    timers.Advance(1000);
    DeliverPosted();
    ASSERT_EQ(dialog->DeviceList().Rows().size(), 1u);
    EXPECT_EQ(Item<QTableWidget>(1034)->item(0, 0)->text().toStdWString(), GetLngText(STR_Wireless));
    // The baseline is taken after the scan, so only what Connect and the dialog's end do is
    // counted.
    const int shutdownsBefore = machine.ivt.shutdowns;
    machine.ivt.released.clear();

    dialog->OnConnect();
    ASSERT_EQ(dialog->result(), IDOK);
    // Connect drops the links on every port but 20.
    EXPECT_EQ(machine.ivt.disconnectOthers, std::vector<int>{20});
    dialog.reset();   // the window's end
    // Port 21 is released at the dialog's end, while 20 stays open and is kept in
    // memory.ivtComPorts for the live session.
    EXPECT_EQ(machine.ivt.released, std::vector<int>{21});
    EXPECT_EQ(machine.ivt.shutdowns, shutdownsBefore) << "the stack stays up for the chosen port";
    EXPECT_EQ(memory.ivtComPorts, std::vector<int>{20});

    // The next dialog's scan lets it go.
    Open();
    // Clearing in the next dialog releases 20 after 21, shuts the stack down once and empties the
    // remembered ports.
    dialog->StopAndClear();
    EXPECT_EQ(machine.ivt.released, (std::vector<int>{21, 20}));
    EXPECT_EQ(machine.ivt.shutdowns, shutdownsBefore + 1);
    EXPECT_TRUE(memory.ivtComPorts.empty());
}

TEST_F(DlgScanComTest, IsBthComSelectedSurvivesTheDialogsEnd)
{
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wired, L"false", true);
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"IVT", true);
    machine.ivt.scanPorts = {20};
    ScriptNewDevice(device5, {"OXI10000", "BTH0020", {0x40, 0, 0, 0}, 1, 0});
    machine.peers[20] = Answering(device5);
    machine.presentPorts = {20};
    Open();
    // DoModal's end runs the clearing; it must not take back the choice.
    QTimer::singleShot(0, dialog.get(), [this] {
        dialog->OnRefresh();
        EXPECT_TRUE(SettleScan(dialog->Engine()));
        OpenLinksAsTheyCome(1);
        dialog->OnConnect();
        if (dialog->isVisible()) {
            dialog->EndDialog(IDCANCEL);
        }
    });
    ASSERT_EQ(dialog->DoModal(), IDOK);
    EXPECT_EQ(dialog->GetConnectCode(), 20);
    // Both answers are read after DoModal returned, that is after the clearing that runs at its
    // end.
    EXPECT_TRUE(dialog->IsBthComSelected());
}

TEST_F(DlgScanComTest, ChoosingAPortInTheManualChooserProbesOnlyThatPort)
{
    GetOptions().Set(L"ManualSelectCom", L"true");
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wireless, L"false", true);
    machine.adapterPorts = {3, 4, 7};
    machine.presentPorts = {3, 4, 7};
    Open();
    dialog->OnRefresh();
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    // With ManualSelectCom the refresh lists the ports but probes none.
    EXPECT_EQ(machine.LinksMade(), 0);
    auto* combo = Item<QComboBox>(1182);
    // Index 1 of ports 3, 4 and 7 is COM4. Qt emits activated only for user picks, not for
    // setCurrentIndex, so the signal is emitted by hand.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    DeliverPosted();
    EXPECT_TRUE(machine.ComLink(4));
    EXPECT_FALSE(machine.ComLink(3));
    EXPECT_FALSE(machine.ComLink(7));
    // While the one port is probed, the scanning title, label and bar show and Refresh is
    // disabled.
    EXPECT_EQ(dialog->windowTitle().toStdWString(), GetLngText(STR_ScanningWithDot));
    EXPECT_FALSE(Item(1127)->isHidden());
    EXPECT_FALSE(Item(1098)->isHidden());
    EXPECT_FALSE(Item(1001)->isEnabled());
}

// Cancel while the system stack searches: the search is told to stop, nothing is probed and
// the dialog ends with IDCANCEL.
TEST_F(DlgScanComTest, CancelDuringTheSystemSearchStopsItWithoutProbing)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"Microsoft", true);
    machine.adapterPorts = {5};
    machine.presentPorts = {5};
    // holdSearch keeps the system search running until it is told to stop, so Cancel arrives
    // mid-search.
    machine.holdSearch = true;
    Open();
    dialog->OnRefresh();
    ASSERT_TRUE(machine.WaitUntilSearching());
    EXPECT_EQ(dialog->windowTitle().toStdWString(), GetLngText(STR_ScanningWithDot));
    EXPECT_FALSE(Item(1001)->isEnabled());
    // Close ends the dialog at once with IDCANCEL; the scan is then settled so that the stop
    // request can be checked.
    Item<QPushButton>(1036)->click();
    EXPECT_EQ(dialog->result(), IDCANCEL);
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    EXPECT_TRUE(machine.searchStopSeen);
    EXPECT_EQ(machine.LinksMade(), 0);
    EXPECT_EQ(dialog->Engine().CandidateCount(), 0);
}

// More than three empty automatic wireless scans in a row forget the remembered stack; a
// wireless row in between starts the count again.
TEST_F(DlgScanComTest, EmptyAutomaticScansForgetTheStackAfterThreeRounds)
{
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wired, L"false", true);
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"IVT", true);
    const auto provider = [] {
        std::wstring value;
        GetSpO2Ini().GetValue(IniName::General, IniName::BthDriverProvider, value);
        return value;
    };
    Open();
    // One automatic round: Refresh, settle, open the links, run the timers out and deliver the
    // results. An ASSERT inside the lambda leaves only the lambda.
    const auto scan = [this] {
        Item<QPushButton>(1001)->click();
        ASSERT_TRUE(SettleScan(dialog->Engine()));
        OpenLinksAsTheyCome(1);
        timers.Advance(1000);
        DeliverPosted();
    };
    // Three empty rounds, then a round that finds a device on port 20; its wireless row puts the
    // count back to 0.
    for (int round = 1; round <= 3; ++round) {
        scan();
    }
    // A device on a port of the stack: its wireless row resets the count.
    machine.ivt.scanPorts = {20};
    machine.presentPorts = {20};
    ScriptNewDevice(device5, {"OXI10000", "BTH0020", {0x40, 0, 0, 0}, 1, 0});
    machine.peers[20] = Answering(device5);
    scan();
    ASSERT_EQ(dialog->DeviceList().Rows().size(), 1u);
    EXPECT_EQ(dialog->Engine().AutoSearchRounds(), 0);
    machine.ivt.scanPorts.clear();
    machine.presentPorts.clear();
    // After four empty rounds in a row the provider is still IVT and the count reads 4; the fifth
    // empty round clears the stored provider.
    for (int round = 1; round <= 4; ++round) {
        scan();
        EXPECT_EQ(provider(), L"IVT") << round;
    }
    EXPECT_EQ(dialog->Engine().AutoSearchRounds(), 4);
    scan();
    EXPECT_EQ(provider(), L"");
    EXPECT_EQ(dialog->windowTitle().toStdWString(), GetLngText(STR_NoDeviceFound));
    EXPECT_TRUE(Item(1001)->isEnabled());
}

// ---- Shots -------------------------------------------------------------------------------------

class DlgScanComShots : public DlgScanComTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs after the fixture constructor has loaded the built-in texts. For every language but
    // English the .lng file is copied from the source tree into the temporary program's Language
    // folder and loaded, and a result not above 0 stops the test.
    void SetUp() override
    {
        const std::string language = GetParam();
        if (language != "English") {
            std::filesystem::create_directories(folder / "Language");
            std::filesystem::copy_file(SourceFolder() / "res/spo2/Language" / (language + ".lng"),
                                       folder / "Language" / (language + ".lng"));
            ASSERT_GT(LoadLanguage(std::wstring(language.begin(), language.end()) + L".lng"), 0);
        }
    }
    static QString Text(int key) { return QString::fromStdWString(GetLngText(key)); }
    // For example Russian and "first" give Russian_first, and Shot adds the ScanCom_ prefix.
    QString Name(const char* state) const { return QString::fromLatin1(GetParam()) + QLatin1Char('_') + QLatin1String(state); }

    // The texts, shown states and enabled states of the control table.
    void CheckTexts()
    {
        EXPECT_EQ(Item<QGroupBox>(1190)->title(), Text(STR_ConnectThemod));
        EXPECT_EQ(Item<QCheckBox>(1183)->text(), Text(STR_UsbDevice));
        EXPECT_EQ(Item<QCheckBox>(1184)->text(), Text(STR_BthDevice));
        EXPECT_EQ(Item<QRadioButton>(1188)->text(), Text(STR_Auto));
        EXPECT_EQ(Item<QRadioButton>(1189)->text(), Text(STR_Manual));
        EXPECT_EQ(Item<QLabel>(1187)->text(), "COM");
        EXPECT_EQ(Item<QPushButton>(1035)->text(), Text(BTN_Connect));
        EXPECT_EQ(Item<QPushButton>(1133)->text(), Text(BTN_SetID));
        EXPECT_EQ(Item<QPushButton>(1001)->text(), Text(BTN_Refresh));
        EXPECT_EQ(Item<QPushButton>(1036)->text(), Text(BTN_Close));
        EXPECT_EQ(Item<QCheckBox>(1167)->text(), Text(BTN_ViewDeviceStoredDataOnly));
        EXPECT_EQ(Item<QLabel>(1127)->text(), Text(STATIC_ScanningWait));
        auto* list = Item<QTableWidget>(1034);
        const int keys[] = {LIST_Connection, LIST_Device, LIST_ID, LIST_StoredData};
        const int widths[] = {115, 125, 115, 125};
        for (int col = 0; col < 4; ++col) {
            // Header texts are compared after cutting them to their first 99 characters.
            EXPECT_EQ(list->horizontalHeaderItem(col)->text(), Text(keys[col]).left(99));
            EXPECT_EQ(list->columnWidth(col), widths[col]);
        }
        // SetID stays disabled in every state shot.
        EXPECT_FALSE(Item(1133)->isEnabled());
        for (int k = 1; k <= 4; ++k) {
            // Buttons 1035, 1133, 1001 and 1036 sit 100 px apart on y 270: k = 1 gives x 55 and k
            // = 4 gives x 355.
            const int id = std::array{1035, 1133, 1001, 1036}[static_cast<size_t>(k - 1)];
            EXPECT_EQ(Item(id)->pos(), QPoint(k * 100 - 45, 270)) << id;
        }
    }
};

TEST_P(DlgScanComShots, FirstOpenWithoutSettings)
{
    Open();
    CheckTexts();
    EXPECT_EQ(dialog->windowTitle(), Text(STR_NoDeviceFound));
    EXPECT_TRUE(Item(1127)->isHidden());
    EXPECT_TRUE(Item(1098)->isHidden());
    EXPECT_TRUE(Item(1001)->isEnabled());
    EXPECT_FALSE(Item(1035)->isEnabled());
    EXPECT_FALSE(Item(1167)->isEnabled());
    const QImage image = Shot(Name("first"));
    // The ticked boxes are drawn: the Wired box is not blank.
    const QRect wired = Item(1183)->geometry();
    bool marked = false;
    // Only the box's left 16 pixel columns are searched, for any pixel darker than gray 80.
    for (int x = wired.left(); x < wired.left() + 16 && !marked; ++x) {
        for (int y = wired.top(); y < wired.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 80) {
                marked = true;
                break;
            }
        }
    }
    EXPECT_TRUE(marked);
}

TEST_P(DlgScanComShots, WirelessHidden)
{
    // WirelessShow 0 hides the wireless controls while the wired box stays.
    Custom(IniName::WirelessShow, L"0");
    Open();
    CheckTexts();
    for (const int id : {1184, 1188, 1189, 1187, 1049, 1195}) {
        EXPECT_TRUE(Item(id)->isHidden()) << id;
    }
    EXPECT_FALSE(Item(1183)->isHidden());
    Shot(Name("wireless_hidden"));
}

TEST_P(DlgScanComShots, ManualSelectCom)
{
    GetOptions().Set(L"ManualSelectCom", L"true");
    machine.adapterPorts = {3, 4, 7};
    machine.presentPorts = {3, 4, 7};
    GetSpO2Ini().SetValue(IniName::Scan, IniName::Wireless, L"false", true);
    Open();
    dialog->OnRefresh();
    ASSERT_TRUE(SettleScan(dialog->Engine()));
    CheckTexts();
    auto* combo = Item<QComboBox>(1182);
    EXPECT_FALSE(combo->isHidden());
    // One entry per present port, COM7 last, and no entry is chosen yet.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "COM7");
    EXPECT_EQ(combo->currentIndex(), -1) << "the user picks the port";
    EXPECT_TRUE(Item(1001)->isEnabled());
    EXPECT_EQ(machine.LinksMade(), 0) << "nothing is probed until a port is chosen";
    Shot(Name("manual_select_com"));
}

TEST_P(DlgScanComShots, TwoComDevicesAndAPendingHidDevice)
{
    ScanTwoDevicesAndASilentHid();
    CheckTexts();
    EXPECT_EQ(dialog->windowTitle(), Text(STR_ScanningWithDot) + " - " + Text(STR_DeviceFound) + " : 2.");
    EXPECT_EQ(Item<QProgressBar>(1098)->value(), 66);
    EXPECT_FALSE(Item(1098)->isHidden());
    EXPECT_FALSE(Item(1127)->isHidden());
    EXPECT_FALSE(Item(1001)->isEnabled());
    EXPECT_TRUE(Item(1035)->isEnabled());
    Shot(Name("two_com_pending_hid"));
}

TEST_P(DlgScanComShots, FinishedScanWithRows)
{
    ScanTwoDevicesAndASilentHid();
    // Running the timers past the HID timeout ends the scan: the title drops its scanning part,
    // the bar reaches 100 and Refresh is enabled again.
    timers.Advance(1000);
    DeliverPosted();
    CheckTexts();
    EXPECT_EQ(dialog->windowTitle(), Text(STR_DeviceFound) + " : 2.");
    EXPECT_EQ(Item<QProgressBar>(1098)->value(), 100);
    EXPECT_TRUE(Item(1127)->isHidden());
    EXPECT_TRUE(Item(1001)->isEnabled());
    EXPECT_TRUE(Item(1167)->isEnabled());
    auto* list = Item<QTableWidget>(1034);
    EXPECT_EQ(list->item(1, 1)->text(), "OXI20000");
    EXPECT_EQ(list->item(1, 3)->text(), Text(STR_No));
    // Grid lines between the rows and the columns.
    const QImage rows = list->viewport()->grab().toImage();
    const QRect cell = list->visualItemRect(list->item(1, 1));
    // The pixels just below the cell and just right of it must differ from the cell's center,
    // which holds only when grid lines are drawn.
    const QRgb base = rows.pixel(cell.center());
    EXPECT_NE(rows.pixel(cell.center().x(), cell.bottom() + 1), base);
    EXPECT_NE(rows.pixel(cell.right() + 1, cell.center().y()), base);
    Shot(Name("finished"));
}

// Each shot test runs once per language; the name generator turns the parameter into the test
// name's suffix, such as FirstOpenWithoutSettings/Russian.
INSTANTIATE_TEST_SUITE_P(Languages, DlgScanComShots, ::testing::Values("English", "Russian", "Chinese_Simplified"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
