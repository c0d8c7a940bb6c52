// Discovery: the link-kind choice and options turned into candidates, the Bluetooth stacks in
// their order, the manual chooser, the search on its worker with cancel, and the old-device
// probe's results and clean-up as the scan sees them.
#include "tests/spo2/links/ScanFixture.h"

#include "tests/support/LogOn.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

namespace {

class ScanDiscovery : public ScanFixture {};

TEST_F(ScanDiscovery, TheChoiceIsStoredWithTheTypedPort)
{
    owner.choice = {true, true, false, true, L"7x"};
    Scan();
    // Each Scan() writes the choice to the Scan section. The typed port text is stored exactly as
    // typed, so "7x" is kept unparsed.
    EXPECT_EQ(Setting(IniName::Scan, IniName::Wired), L"true");
    EXPECT_EQ(Setting(IniName::Scan, IniName::Wireless), L"true");
    EXPECT_EQ(Setting(IniName::Scan, IniName::WirelessMode), L"manual");
    EXPECT_EQ(Setting(IniName::Scan, IniName::Com), L"7x");
    // Clearing the first two flags stores Wired as false. The mode key keeps the value the first
    // scan wrote, even though the third flag is now set and the fourth is clear.
    owner.choice = {false, false, true, false, L""};
    Scan();
    EXPECT_EQ(Setting(IniName::Scan, IniName::Wired), L"false");
    EXPECT_EQ(Setting(IniName::Scan, IniName::WirelessMode), L"manual") << "unchanged without Wireless";
}

TEST_F(ScanDiscovery, TryConnectAllSerialPortsTakesEveryListedPortAsListed)
{
    // An explicit port list overrides discovery. The HID path, the dongle port and the registry
    // and manual Bluetooth ports set up here are all left out.
    machine.hidPaths = {L"/dev/hidraw0"};
    machine.donglePorts = {9};
    machine.registryBthPorts = {20};
    SetOption(L"ManualBthCom", L"com21;");
    ScanPorts({3, 3, 1, 7});
    // Duplicates are dropped and first positions kept, so {3, 3, 1, 7} becomes {3, 1, 7}. No
    // search runs and no link is opened on the dongle's port 9.
    EXPECT_EQ(engine->Ports(), (std::vector<int>{3, 1, 7}));
    EXPECT_TRUE(engine->HidPaths().empty());
    EXPECT_TRUE(engine->WirelessPorts().empty());
    EXPECT_FALSE(engine->UseDongle());
    EXPECT_EQ(machine.searches, 0);
    EXPECT_FALSE(machine.ComLink(9));
}

TEST_F(ScanDiscovery, WithNeitherKindTheManualBluetoothPortsThatExistAreTheCandidates)
{
    // With both kinds off, adapter port 3 and the HID path are ignored even though they are
    // present.
    owner.choice = {false, false, true, false, L""};
    machine.adapterPorts = {3};
    machine.hidPaths = {L"/dev/hidraw0"};
    SetOption(L"ManualBthCom", L"com4;com5;COM6;");
    machine.presentPorts = {3, 4, 6};
    Scan();
    // Of com4, com5 and COM6 the prefix matches in either case, and 5 is dropped because it is not
    // in presentPorts. That gives {4, 6} as both the candidates and the wireless ports.
    EXPECT_EQ(engine->Ports(), (std::vector<int>{4, 6}));
    EXPECT_EQ(engine->WirelessPorts(), (std::vector<int>{4, 6}));
    EXPECT_TRUE(engine->HidPaths().empty());
}

TEST_F(ScanDiscovery, ManualModeOnTheDonglesPortUsesTheDongle)
{
    owner.choice = {true, true, false, true, L"7"};
    machine.adapterPorts = {3};
    machine.donglePorts = {7};
    machine.presentPorts = {3, 7};
    // The typed port equals the dongle's port 7. Port 7 becomes no wireless candidate, and its
    // link has only had the opening "AT" by the time Scan returns.
    Scan();
    EXPECT_EQ(engine->Ports(), (std::vector<int>{3}));
    EXPECT_TRUE(engine->WirelessPorts().empty());
    EXPECT_TRUE(engine->UseDongle());
    ASSERT_TRUE(machine.ComLink(7));
    EXPECT_EQ(machine.ComLink(7)->WrittenTexts(), std::vector<std::string>{"AT"});
}

TEST_F(ScanDiscovery, ManualModeProbesTheTypedPortAndWithTheOptionTheRegisteredOnes)
{
    owner.choice = {true, true, false, true, L"22"};
    machine.adapterPorts = {3};
    machine.registryBthPorts = {20, 21};
    machine.presentPorts = {3, 20, 21, 22};
    Scan();
    // Without ManualAddBthDevice only the typed port 22 joins adapter port 3. The registered ports
    // 20 and 21 are present but unused.
    EXPECT_EQ(engine->Ports(), (std::vector<int>{3, 22}));
    EXPECT_EQ(engine->WirelessPorts(), (std::vector<int>{22}));
    SetOption(L"ManualAddBthDevice", L"true");
    Scan();
    // With the option, the registered ports come before the typed one and both lists are
    // ascending.
    EXPECT_EQ(engine->Ports(), (std::vector<int>{3, 20, 21, 22}));
    EXPECT_EQ(engine->WirelessPorts(), (std::vector<int>{20, 21, 22}));
    // A typed number the machine does not have is dropped.
    owner.choice.comText = L"COM";
    // Text without digits gives no typed port, so 22 leaves the list while the registered ports
    // stay.
    Scan();
    EXPECT_EQ(engine->Ports(), (std::vector<int>{3, 20, 21}));
}

// One row of the stack table: the stored provider and flags before the scan, then the expected
// counts, provider and ports after it.
struct StackCase {
    std::string name;
    std::wstring provider;
    bool forced;
    bool earlierCycle;   // an earlier inquiry cycle of this program run reported addresses
    // These flags choose which fakes report a device: the system search, the machine.widcomm cycle
    // and the machine.ivt scan.
    bool systemFinds;
    bool cycleFinds;
    bool ivtFinds;
    // Expected values of machine.searches, machine.widcomm.cycles and machine.ivt.scans after one
    // scan.
    int searches;
    int cycles;
    int ivtScans;
    std::wstring providerAfter;
    // These are compared sorted against Ports() but unsorted against WirelessPorts(), so the
    // wireless list must already be ascending.
    std::vector<int> ports;
};

// Test names print the case name, not the bytes.
void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanStacks : public ScanFixture, public ::testing::WithParamInterface<StackCase> {};

TEST_P(ScanStacks, RunInTheirOrder)
{
    const StackCase& c = GetParam();
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, c.provider, true);
    // Wired is off and wireless is on in the third flag's mode, so only Bluetooth discovery
    // supplies candidates.
    owner.choice = {false, true, true, false, L""};
    if (c.earlierCycle) {
        // A count in memory for an address marks an earlier cycle's report. This address is bound
        // to no port.
        memory.bthAddressesSeen[0x0102030405ULL] = 1;
    }
    constexpr uint64_t systemAddress = 0x00AABBCCDDEEULL;
    if (c.systemFinds) {
        machine.searchAddresses = {systemAddress};
    }
    // Port 30 is always bound to the system search's address, but it becomes a candidate only when
    // that search reports it.
    machine.boundBthPorts = {{30, systemAddress}};
    if (c.cycleFinds) {
        machine.widcomm.devices = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
    }
    // Port 50 is the cycle's port. NoneRememberedNothingFound shows it kept even when the cycle
    // finds nothing.
    machine.widcomm.comPorts = {50};
    if (c.ivtFinds) {
        machine.ivt.scanPorts = {40};
    }
    machine.presentPorts = {30, 40, 50};
    // When unforced after an earlier cycle, the search and the cycle are skipped; forced, all
    // three run.
    Scan(c.forced);
    EXPECT_EQ(machine.searches, c.searches);
    EXPECT_EQ(machine.widcomm.cycles, c.cycles);
    EXPECT_EQ(machine.ivt.scans, c.ivtScans);
    EXPECT_EQ(Setting(IniName::General, IniName::BthDriverProvider), c.providerAfter);
    std::vector<int> ports = engine->Ports();
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, c.ports);
    EXPECT_EQ(engine->WirelessPorts(), c.ports);
    // Every case counts as exactly one automatic round, whatever the stacks found.
    EXPECT_EQ(engine->AutoSearchRounds(), 1);
    // When the cycle ran and found its device, that address is recorded once in memory and
    // reported by the engine.
    if (c.cycleFinds && c.cycles == 1) {
        EXPECT_EQ(memory.bthAddressesSeen.at(0x001122334455ULL), 1);
        EXPECT_EQ(engine->BthAddresses(), std::vector<uint64_t>{0x001122334455ULL});
    }
}

// With no provider stored and only the system search finding, one search runs and no other stack
// does; the provider is saved and only port 30 is a candidate. With nothing found, all three run,
// the provider stays empty and only port 50 is left.
INSTANTIATE_TEST_SUITE_P(
    Providers, ScanStacks,
    ::testing::Values(
        StackCase{"NoneRememberedSystemFinds", L"", false, false, true, false, false, 1, 0, 0, L"Microsoft", {30}},
        StackCase{"NoneRememberedNothingFound", L"", false, false, false, false, false, 1, 1, 1, L"", {50}},
        StackCase{"NoneRememberedCycleFinds", L"", false, false, false, true, false, 1, 1, 0, L"Broadcom", {50}},
        StackCase{"NoneRememberedIvtFinds", L"", false, false, false, false, true, 1, 1, 1, L"IVT", {40, 50}},
        StackCase{"UnforcedAfterACycleKeepsItsPorts", L"", false, true, false, false, false, 0, 0, 1, L"", {50}},
        StackCase{"ForcedAfterACycleRunsEverything", L"", true, true, false, false, false, 1, 1, 1, L"", {50}},
        StackCase{"IvtAlone", L"IVT", false, false, true, true, true, 0, 0, 1, L"IVT", {40}},
        StackCase{"BroadcomUnforcedAfterACycle", L"Broadcom", false, true, true, false, true, 0, 0, 0, L"Broadcom", {50}},
        StackCase{"MicrosoftAlone", L"Microsoft", false, false, false, true, true, 1, 0, 0, L"Microsoft", {}},
        StackCase{"MicrosoftUnforcedAfterACycle", L"Microsoft", false, true, true, true, true, 0, 0, 0, L"Microsoft", {}}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return info.param.name; });

TEST_F(ScanDiscovery, OldSevenBitDevicesOnlySkipEveryBluetoothSearch)
{
    // A value of "0" for this custom key stops all three Bluetooth stacks and counts no automatic
    // round. The dongle is left as the wireless path.
    SetCustom(IniName::WirelessOld7dDevice, L"0");
    owner.choice = {false, true, true, false, L""};
    Scan();
    EXPECT_EQ(machine.searches, 0);
    EXPECT_EQ(machine.widcomm.cycles, 0);
    EXPECT_EQ(machine.ivt.scans, 0);
    EXPECT_EQ(engine->AutoSearchRounds(), 0);
    EXPECT_TRUE(engine->UseDongle());
}

TEST_F(ScanDiscovery, RepeatedEmptyAutomaticScansForgetTheProvider)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"Microsoft", true);
    owner.choice = {false, true, true, false, L""};
    // Each empty automatic scan raises the round count by one, and the stored provider survives
    // four such rounds.
    for (int scan = 1; scan <= 4; ++scan) {
        Scan();
        EXPECT_EQ(engine->AutoSearchRounds(), scan);
    }
    EXPECT_EQ(Setting(IniName::General, IniName::BthDriverProvider), L"Microsoft");
    // The next scan's clearing finds more than three empty rounds.
    Scan();
    EXPECT_EQ(Setting(IniName::General, IniName::BthDriverProvider), L"");
    // After the clearing the count starts again, so this scan is round 1.
    EXPECT_EQ(engine->AutoSearchRounds(), 1);
}

TEST_F(ScanDiscovery, TheManualChooserProbesOnlyThePortChosen)
{
    // With ManualSelectCom the scan stops at a report offering all present ports. It opens no link
    // and starts no stream until a port is chosen.
    SetOption(L"ManualSelectCom", L"true");
    owner.choice = {true, false, true, false, L""};
    machine.adapterPorts = {3, 4};
    machine.hidPaths = {L"/dev/hidraw1"};
    machine.presentPorts = {3, 4};
    Scan();
    ASSERT_EQ(owner.discovered.size(), 1u);
    EXPECT_TRUE(owner.discovered[0].manualSelect);
    EXPECT_EQ(owner.discovered[0].allPorts, (std::vector<int>{3, 4}));
    EXPECT_EQ(machine.LinksMade(), 0);
    EXPECT_TRUE(machine.streamStarts().empty()) << "no old-device probe either";
    // The argument indexes allPorts: 2 is past its two entries and is refused, while 1 picks port
    // 4.
    EXPECT_FALSE(engine->OnComPortChosen(2));
    ASSERT_TRUE(engine->OnComPortChosen(1));
    EXPECT_EQ(engine->Ports(), std::vector<int>{4});
    EXPECT_TRUE(machine.ComLink(4));
    EXPECT_FALSE(machine.ComLink(3));
    // The chosen COM port and the HID path are the two candidates; port 3 gets no link.
    EXPECT_TRUE(machine.HidLink(L"/dev/hidraw1"));
    EXPECT_EQ(engine->CandidateCount(), 2);
}

TEST_F(ScanDiscovery, CancelDuringTheSearchStopsItWithoutProbingAndLogs)
{
    const LogOn log;
    owner.choice = {true, true, true, false, L""};
    machine.adapterPorts = {3};
    machine.presentPorts = {3};
    // holdSearch keeps the fake search blocked on the worker, so the test can act while it runs.
    machine.holdSearch = true;
    engine->Refresh(false);
    ASSERT_TRUE(machine.WaitUntilSearching());
    // The user-interface thread is free meanwhile: posted messages arrive.
    MessageRecorder window;
    // A message posted and pumped here shows that this thread is not blocked by the search.
    window.Token()->Post(WindowMessage::kUserBase + 100, 1, 2);
    window.Pump();
    EXPECT_EQ(window.Messages().size(), 1u);
    EXPECT_TRUE(engine->WorkersRunning());
    EXPECT_TRUE(owner.discovered.empty());
    // Cancel.
    engine->StopAndClear();
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_TRUE(machine.searchStopSeen);
    EXPECT_EQ(machine.LinksMade(), 0);
    EXPECT_TRUE(owner.discovered.empty());
    // The log must hold this exact line written during the worker's shut-down.
    EXPECT_NE(log.Text().find(L"等待子线程结束  TerminateThread = 1   WaitForSingleObject"), std::wstring::npos);
}

TEST_F(ScanDiscovery, ARefreshDuringTheSearchStartsTheNewSearchWhenTheOldHasEnded)
{
    owner.choice = {false, true, true, false, L""};
    machine.holdSearch = true;
    engine->Refresh(false);
    ASSERT_TRUE(machine.WaitUntilSearching());
    // The machine changes only after the first search has started, so only the second search can
    // find port 30.
    machine.searchAddresses = {0x00AABBCCDDEEULL};
    machine.boundBthPorts = {{30, 0x00AABBCCDDEEULL}};
    machine.presentPorts = {30};
    engine->Refresh(true);
    // The first search stops; the second starts once it has ended.
    for (int wait = 0; wait < 5000 && machine.searches < 2; ++wait) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(machine.searchStopSeen);
    ASSERT_EQ(machine.searches, 2);
    // Releasing lets the second search end. No third one starts, and its one address yields one
    // report with port 30.
    machine.ReleaseSearch();
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_EQ(machine.searches, 2);
    ASSERT_EQ(owner.discovered.size(), 1u);
    EXPECT_EQ(engine->Ports(), std::vector<int>{30});
    EXPECT_EQ(engine->BthAddresses(), std::vector<uint64_t>{0x00AABBCCDDEEULL});
}

class ScanOldDevices : public ScanFixture {
protected:
    // Five-byte live frames as an old device streams them after 0xF6.
    static ScanBytes Stream(int bytes)
    {
        ScanBytes stream;
        // Whole frames are appended until at least the requested count is reached, then the buffer
        // is cut to the exact length. A length that is not a multiple of five ends in a partial
        // frame; 120 gives 24 whole frames.
        while (static_cast<int>(stream.size()) < bytes) {
            OldPackets::Append(stream, OldPackets::StreamLive());
        }
        stream.resize(static_cast<size_t>(bytes));
        return stream;
    }
};

TEST_F(ScanOldDevices, AStreamDeviceIsIdentifiedOnItsPortAfterTheUnopenableAreDropped)
{
    const LogOn log;
    constexpr uint64_t address = 0x0011223344556677ULL;
    constexpr uint64_t streamAddress = 0x00FFEEDDCCBBAAULL;
    owner.choice = {false, true, true, false, L""};
    machine.searchAddresses = {address, streamAddress};
    machine.boundBthPorts = {{4, address}, {7, streamAddress}};
    machine.presentPorts = {4, 7};
    // Port 4 fails to open for a reason other than being busy, so it is dropped and its device
    // unpaired. Port 7 answers only at 4800 baud.
    machine.unopenable[4] = PortOpenFailure::Other;
    machine.streamReplies[7][4800] = Stream(120);
    Scan();
    // The probe tries 19200 first and falls back to 4800; port 4 never reaches the stream probe.
    EXPECT_EQ(machine.streamStarts().at(7), (std::vector<int>{19200, 4800}));
    EXPECT_EQ(machine.streamStarts().count(4), 0u);
    // Candidate 1 before the clean-up, candidate 0 after it.
    EXPECT_EQ(engine->Ports(), std::vector<int>{7});
    // After the clean-up the stream device sits at index 0, recorded at 4800 baud with probe state
    // 2.
    EXPECT_EQ(engine->StreamDevice(0), 1);
    EXPECT_EQ(engine->StreamBaud(0), 4800);
    EXPECT_EQ(engine->ProbeState(0), 2);
    ASSERT_EQ(owner.List().rows.size(), 1u);
    EXPECT_EQ(owner.List().rows[0].port, 7);
    EXPECT_EQ(owner.List().rows[0].stored, ScanRow::Stored::Unknown);
    EXPECT_EQ(machine.removedDevices, std::vector<uint64_t>{address});
    // The log names the removed port and only the address's low 32 bits, cast to int.
    EXPECT_NE(log.Text().find(L"&&&&BluetoothRemoveDevice  com=4  bthAddr=" +
                              std::to_wstring(static_cast<int>(address & 0xFFFFFFFFu))),
              std::wstring::npos);
}

TEST_F(ScanOldDevices, APortHeldByAnotherProgramKeepsItsPairing)
{
    constexpr uint64_t address = 0x0011223344556677ULL;
    owner.choice = {false, true, true, false, L""};
    machine.searchAddresses = {address};
    machine.boundBthPorts = {{4, address}};
    machine.presentPorts = {4};
    // A busy port is dropped from the candidates, but unlike the other open failure its device is
    // not removed.
    machine.unopenable[4] = PortOpenFailure::Busy;
    Scan();
    EXPECT_TRUE(engine->Ports().empty());
    EXPECT_TRUE(machine.removedDevices.empty());
}

} // namespace
