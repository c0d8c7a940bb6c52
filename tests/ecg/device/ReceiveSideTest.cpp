/*
 * Feeds hand-built reports straight into OnUsbData and checks what the receive side does with
 * each: whether it wakes the waiting side, counted by a ProbeLink that also keeps what is sent
 * back, and what it writes into the page state, the view, Settings.ini and the temporary data
 * file. Make, BlePacket and WiredPacket build the reports, and the device name set by MakeBle
 * switches parsing to the BLE kind. Samples are kept only after BeginDownload and then
 * BeginRecord. Table tests reset m_state for each case so one row cannot leak into the next.
 */
#include "DeviceTestSupport.h"

#include "common/files/IniFile.h"
#include "ecg/device/ReceiveSide.h"
#include "tests/support/FullDisk.h"

#include <functional>

namespace {

// A report with bytes from 1 on, and the Sum7 of 1..n-1 in byte n when sumAt is n.
Report Make(std::vector<int> bytes, size_t sumAt = 0)
{
    // Byte 0 stays zero and the bytes start at 1; with sumAt 3, for example, byte 3 holds the Sum7
    // of bytes 1 and 2, and sumAt 0 adds no sum.
    Report report{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        report[1 + i] = static_cast<uint8_t>(bytes[i]);
    }
    if (sumAt) {
        report[sumAt] = Sum7(&report[1], sumAt - 1);
    }
    return report;
}

// One Bluetooth LE sample packet of six raw values.
Report BlePacket(int sequence, bool last, std::array<uint16_t, 6> samples)
{
    std::array<uint8_t, 12> data{};
    for (size_t i = 0; i < 6; ++i) {
        // Each sample goes low byte first, so 16384 becomes 0x00, 0x40.
        data[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
    }
    Report report{};
    report[1] = 0xE6;
    // The low bits carry the packet sequence and 0x40 marks the last packet of a record.
    report[2] = static_cast<uint8_t>(sequence | (last ? 0x40 : 0));
    Encode7Bit(data, report.data(), 3, 5);
    // BLE sample packets carry a sum; the wired ones built below do not.
    report[17] = Sum7(&report[1], 16);
    return report;
}

// One wired sample report of 25 raw values.
Report WiredPacket(uint16_t first)
{
    std::array<uint8_t, 50> data{};
    for (size_t i = 0; i < 25; ++i) {
        // Values step by 20 from first, high byte first, so WiredPacket(16384) holds 16384, 16404
        // and so on, the values Stored checks below.
        const auto v = static_cast<uint16_t>(first + i * 20);
        data[2 * i] = static_cast<uint8_t>(v >> 8);
        data[2 * i + 1] = static_cast<uint8_t>(v & 0xFF);
    }
    Report report{};
    report[1] = 0xD0;
    // 25 samples in 50 data bytes, so each wired report adds 50 to the received count.
    Encode7Bit(data, report.data(), 4, 12);
    return report;
}

class ReceiveSide : public DeviceFolder {
protected:
    // wParam defaults to 0 because the receive side reads nothing for any other value.
    void Feed(const Report& report, WPARAM wParam = 0) { OnUsbData(m_context, wParam, report); }
    void MakeBle() { m_state.m_szDeviceName = "HX37BLE"; }
    int Wakes() const { return m_link.wakes; }
    std::string FileBytes() const { return ReadFileBytes(TmpDat()); }
    // Starts a download of the given number of records and opens record index with expectedBytes
    // in a new temporary data file; samples are dropped before this.
    void Download(int expectedBytes, int records = 1, int index = 0)
    {
        BeginDownload(m_state, records);
        BeginRecord(m_state, index, expectedBytes, CreateTmpDat(m_app.m_strDataDir));
    }

    ProbeLink m_link;
    // Built from m_link, so m_link has to be declared above it.
    DeviceContext m_context{m_state, m_lock, m_link, m_view};
};

TEST_F(ReceiveSide, EveryReplyWakesOnlyWhenItsChecksPass)
{
    struct Case {
        const char* name;
        bool ble;
        Report report;
        bool wakes;
    };
    // Rows built without sumAt leave the sum byte as given, so BLE rows without it test a spoilt
    // or missing sum, and the same bytes are tried from both kinds.
    const Case cases[] = {
        {"delete done", false, Make({0xC0, 1}), true},
        {"delete not done", false, Make({0xC0, 0}), false},
        {"rename done, BLE", true, Make({0xC3, 1}, 3), true},
        {"rename reply of the BLE kind from the wired recorder", false, Make({0xC3, 1}, 3), false},
        {"rename reply with a bad sum", true, Make({0xC3, 1, 0x7F}), false},
        {"firmware header taken", true, Make({0xC4, 0, 0, 0, 0, 1}, 7), true},
        {"firmware header not taken", true, Make({0xC4, 0, 0, 0, 0, 2}, 7), false},
        {"block taken", true, Make({0xC5, 1}, 3), true},
        {"block to send again", true, Make({0xC5, 2}, 3), true},
        {"block status unknown", true, Make({0xC5, 3}, 3), false},
        {"upgrade entered", true, Make({0xC8}, 2), true},
        {"upgrade entered, wired", false, Make({0xC8}, 2), false},
        {"challenge answer", false, Make({0xCF, 1, 2, 3, 4, 5, 6, 7, 8}), true},
        {"wired block reply", false, Make({0xDB, 4, 1}), true},
        {"wired header taken", false, Make({0xDC, 1}), true},
        {"wired header refused", false, Make({0xDC, 0, 1}), false},
        {"count, wired", false, Make({0xE0, 5, 0}), true},
        {"count, BLE", true, Make({0xE0, 3, 5, 0, 1, 0}, 7), true},
        {"count, BLE, byte 2 not 3", true, Make({0xE0, 2, 5, 0, 1, 0}, 7), false},
        {"count, BLE, bad sum", true, Make({0xE0, 3, 5, 0, 1, 0, 0}), false},
        {"wired header from either kind", true, Make({0xE1, 1, 0, 15, 104, 1, 1}), true},
        {"BLE header", true, Make({0xE5, 24, 1, 1}, 18), true},
        {"BLE header to the wired recorder", false, Make({0xE5, 24, 1, 1}, 18), false},
        {"information", false, Make({0xF1, 1, 4, 0}), true},
        {"versions, BLE", true, Make({0xF2, 0, 2, 1, 0, 2, 1}, 8), true},
        {"versions, BLE, bad sum", true, Make({0xF2, 0, 2, 1, 0, 2, 1, 0}), false},
        {"clock echo, wired", false, Make({0xF2, 15, 104, 3}), true},
        {"clock set, BLE", true, Make({0xF3, 0}, 3), true},
        {"clock refused, BLE", true, Make({0xF3, 1}, 3), false},
        {"wired F3 of another kind", false, Make({0xF3, 2}), false},
        {"wired rename done", false, Make({0xF4, 1}), true},
        {"wired rename not done", false, Make({0xF4, 0}), false},
        {"settings written, BLE", true, Make({0xF5, 0}, 3), true},
        {"settings not written, BLE", true, Make({0xF5, 1}, 3), false},
        {"a command code", false, Make({0xBF, 1}), false},
        {"beyond the table", false, Make({0xF6, 1}), false},
        {"inside the range without a row", true, Make({0xC1, 1}, 3), false},
    };
    for (const Case& c : cases) {
        // Reset per case so a BLE name from an earlier row does not change how this one is read.
        m_state = CDevicePageState{};
        if (c.ble) {
            MakeBle();
        }
        const int before = Wakes();
        Feed(c.report);
        // Wakes add up across rows, so only the change during this Feed is compared.
        EXPECT_EQ(Wakes() - before, c.wakes ? 1 : 0) << c.name;
    }
}

TEST_F(ReceiveSide, NothingIsReadWhileTheLinkIsClosedOrWParamIsNotZero)
{
    m_link.open = false;
    Feed(Make({0xC0, 1}));
    m_link.open = true;
    // wParam 1 on an open link is refused just as a closed link with wParam 0.
    Feed(Make({0xC0, 1}), 1);
    EXPECT_EQ(Wakes(), 0);
    // A rest shorter than a report is not read.
    const Report report = Make({0xC0, 1});
    OnUsbData(m_context, 0, std::span<const uint8_t>(report.data(), 64));
    EXPECT_EQ(Wakes(), 0);
}

TEST_F(ReceiveSide, RepliesFillThePageState)
{
    Feed(Make({0xF1, 1, 4, 0}));
    // Bytes 2 to 4 of 1, 4, 0 give the version V1.40, and such a block leaves the name alone.
    EXPECT_EQ(m_state.m_strFirmwareVersion, L"V1.40");
    EXPECT_EQ(m_state.m_szDeviceName, "");
    // The zero right after the seven letters makes this a name block.
    Feed(Make({0xF1, 'H', 'X', '3', '7', 'B', 'L', 'E', 0}));
    EXPECT_EQ(m_state.m_szDeviceName, "HX37BLE");
    // A name that merely begins like it is a version block.
    m_state = CDevicePageState{};
    Feed(Make({0xF1, 'H', 'X', '3', '7', 'B', 'L', 'E', 'X'}));
    EXPECT_EQ(m_state.m_szDeviceName, "");

    MakeBle();
    // 1.20 comes from bytes 5 to 7, not from the 9s in bytes 2 to 4.
    Feed(Make({0xF2, 9, 9, 9, 0, 2, 1}, 8));
    EXPECT_EQ(m_state.m_strFirmwareVersion, L"1.20");
    Feed(Make({0xCF, 1, 2, 3, 4, 5, 6, 0x87, 8}));
    // All eight answer bytes are kept as they are, 0x87 included.
    EXPECT_EQ(m_state.m_challengeAnswer, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 0x87, 8}));
    Feed(Make({0xC5, 2}, 3));
    EXPECT_EQ(m_state.m_nUpgradeStatus, 2);
    // DB takes the sequence from byte 2 and the status from byte 3, also on a BLE-named recorder.
    Feed(Make({0xDB, 5, 1}));
    EXPECT_EQ(m_state.m_nUpgradeSeq, 5);
    EXPECT_EQ(m_state.m_nUpgradeStatus, 1);
    Feed(Make({0xDC, 0, 2}));
    Feed(Make({0xDC, 0, 1}));
    // A refused wired header shows its reason from byte 3: 2 reads Same and 1 reads Too old.
    EXPECT_EQ(m_view.stateTexts, (std::vector<std::wstring>{L"Same", L"Too old"}));

    m_state.m_nListFilter = 0;
    // Bytes 3 and 4 hold 5 and 1, seven bits each, so filter 0 reads 5 + 128 = 133; filter 1 reads
    // bytes 5 and 6 instead, 7 + 0 = 7.
    Feed(Make({0xE0, 3, 5, 1, 7, 0}, 7));
    EXPECT_EQ(m_state.m_nRecordCount, 133);
    m_state.m_nListFilter = 1;
    Feed(Make({0xE0, 3, 5, 1, 7, 0}, 7));
    EXPECT_EQ(m_state.m_nRecordCount, 7);
    m_state.m_szDeviceName.clear();
    // Without the BLE name the wired count is read from bytes 2 and 3, 2 + 128 = 130, and needs no
    // sum.
    Feed(Make({0xE0, 2, 1}));
    EXPECT_EQ(m_state.m_nRecordCount, 130);
}

TEST_F(ReceiveSide, WiredHeadersBecomeRecordEntries)
{
    struct Case {
        int length;
        std::vector<int> codes;
        int kind;
        std::wstring diagnosis;
    };
    // Codes 1, 2 and 4 read Slow, Fast and Irregular and join with commas; codes 0 and 3 add
    // nothing, and with no text at all the diagnosis is Normal.
    const Case cases[] = {
        {3750, {0, 0, 0, 0, 0, 0}, 1, L"Normal"},
        {3751, {1, 0, 0, 0, 0, 0}, 1, L"Slow"},
        {3000, {0, 1, 3, 2, 0, 0}, -1, L"Slow,Fast"}, // code 3 has no text: no comma for it
        {2500, {3, 0, 0, 0, 0, 3}, 0, L"Normal"},
        {7500, {4, 4, 0, 0, 0, 1}, 2, L"Irregular,Irregular,Slow"},
        {0x0FFFFFFF, {}, -1, L"Normal"},
    };
    for (const Case& c : cases) {
        m_state.m_records.clear();
        // Number 300 low seven bits first, year 2024 high first, then month, day, hour, minute and
        // second, the length in four 7-bit bytes high first, heart rate 1, 8 (128 + 8 = 136), six
        // diagnosis codes and the state byte 1.
        std::vector<int> bytes = {0xE1, 300 & 0x7F, 300 >> 7, 2024 >> 7, 2024 & 0x7F, 3, 5, 14, 7, 9,
                                  (c.length >> 21) & 0x7F, (c.length >> 14) & 0x7F, (c.length >> 7) & 0x7F,
                                  c.length & 0x7F, 1, 8};
        std::vector<int> codes = c.codes;
        // Short code lists are padded with zeros to the six diagnosis bytes.
        codes.resize(6, 0);
        bytes.insert(bytes.end(), codes.begin(), codes.end());
        bytes.push_back(1);
        Feed(Make(bytes));
        ASSERT_EQ(m_state.m_records.size(), 1u);
        const RecordEntry& entry = m_state.m_records[0];
        EXPECT_EQ(entry.number, L"300");
        EXPECT_EQ(entry.time, L"2024-03-05 14:07:09");
        EXPECT_EQ(entry.length, c.length);
        EXPECT_EQ(entry.kind, c.kind) << c.length;
        EXPECT_EQ(entry.heartRate, 136);
        EXPECT_EQ(entry.diagnosis, c.diagnosis);
        EXPECT_EQ(entry.state, 1);
    }
}

TEST_F(ReceiveSide, BleHeadersCarryNoNumberAndNoUploadState)
{
    MakeBle();
    for (const int filter : {0, 1}) {
        m_state.m_records.clear();
        m_state.m_nListFilter = filter;
        // Year 24 is 2024, heart rate 10 + 128 = 138, diagnosis code 2 is Fast, and the length
        // 3750 comes low seven bits first.
        Feed(Make({0xE5, 24, 12, 31, 23, 59, 58, 10, 1, 2, 0, 0, 0, 0, 0, 3750 & 0x7F, 3750 >> 7}, 18));
        ASSERT_EQ(m_state.m_records.size(), 1u);
        const RecordEntry& entry = m_state.m_records[0];
        EXPECT_EQ(entry.number, L"");
        EXPECT_EQ(entry.time, L"2024-12-31 23:59:58");
        EXPECT_EQ(entry.heartRate, 138);
        EXPECT_EQ(entry.diagnosis, L"Fast");
        EXPECT_EQ(entry.length, 3750);
        EXPECT_EQ(entry.kind, 1);
        // Without a record number the state follows the filter: 0 under filter 1, -1 under filter
        // 0.
        EXPECT_EQ(entry.state, filter == 1 ? 0 : -1);
    }
}

// The wired settings reply from byte 3 on, with the language bytes from byte 10.
Report WiredSettings(std::vector<int> languages, int code = 5)
{
    // Byte 2 is 0, not the echo flag, byte 3 is the current language code, and bytes 4 to 9 are
    // the settings checked below.
    std::vector<int> bytes = {0xF3, 0, code, 1, 1, 9, 2, 0, 0};
    bytes.insert(bytes.end(), languages.begin(), languages.end());
    bytes.resize(64, 0);
    bytes[49] = 2;                     // byte 50: display mode
    bytes[50] = 0x80;                  // byte 51: bit 7 is not part of the limit
    // Bytes 51 and 52 give a bradycardia limit of 0 * 128 + 50 = 50 and bytes 53 and 54 a
    // tachycardia limit of 2 * 128 + 44 = 300, bit 7 dropped.
    bytes[51] = 50;
    bytes[52] = 0x82;
    bytes[53] = 0x2C;
    return Make(bytes);
}

TEST_F(ReceiveSide, WiredSettingsTakeAscendingLanguageCodes)
{
    m_state.m_strFirmwareVersion = L"V1.40";
    Feed(WiredSettings({3, 5, 0, 0, 7}));
    EXPECT_EQ(Wakes(), 1);
    // Zero bytes are skipped, giving L3, L5 and L7; code 5 from byte 3 sits at position 1.
    EXPECT_EQ(m_state.m_languages, (std::vector<LanguageEntry>{{L"L3", 3}, {L"L5", 5}, {L"L7", 7}}));
    EXPECT_EQ(m_state.m_nLanguageCode, 5);
    EXPECT_EQ(m_state.m_nLanguagePos, 1);
    EXPECT_EQ(m_state.m_bUserMode, 1);
    EXPECT_EQ(m_state.m_bAntiAlias, 1);
    EXPECT_EQ(m_state.m_nReservedSetting, 9);
    EXPECT_EQ(m_state.m_nSampleTime, 2);
    EXPECT_EQ(m_state.m_bBeatSound, 1);
    EXPECT_EQ(m_state.m_bFdaMode, 0);
    EXPECT_EQ(m_app.m_nAnalyze, 1);
    EXPECT_EQ(m_state.m_nDisplayMode, 2);
    EXPECT_EQ(m_state.m_nBradycardia, 50);
    EXPECT_EQ(m_state.m_nTachycardia, 300);
    const CIniFile ini((m_app.m_strExeDir + L"Settings.ini").c_str());
    // The analyze setting is also stored in Settings.ini under PAMA.
    EXPECT_EQ(ini.GetInt(L"PAMA", L"Analyze", -1), 1);

    // Below V1.40 the limits are not read; a code outside the list leaves the position at 0.
    m_state = CDevicePageState{};
    m_state.m_strFirmwareVersion = L"V1.00";
    Feed(WiredSettings({3, 5}, 9));
    // The tachycardia limit stays at the fresh state's 100.
    EXPECT_EQ(m_state.m_nTachycardia, 100);
    EXPECT_EQ(m_state.m_nLanguagePos, 0);
}

TEST_F(ReceiveSide, LanguageCountFromSettingsNeverReadsPastTheReport)
{
    m_state.m_strFirmwareVersion = L"V1.40";
    std::vector<int> ascending;
    for (int code = 1; code <= 55; ++code) {
        ascending.push_back(code);
    }
    struct Case {
        const char* count;
        size_t languages;
    };
    // Bytes 10 to 64 hold at most 55 codes, so LANGUAGENUM above 55 still gives 55, and a negative
    // count gives 1.
    const Case cases[] = {{"3", 3}, {"40", 40}, {"55", 55}, {"60", 55}, {"100000", 55}, {"-5", 1}};
    for (const Case& c : cases) {
        WriteSettings(std::string("[PAMA]\r\nLANGUAGENUM=") + c.count + "\r\n");
        // A second report right behind the first: bytes past byte 64 would read its code.
        std::array<uint8_t, 2 * kReportSize> two{};
        Report first = WiredSettings(ascending, 1);
        for (size_t k = 10; k <= 64; ++k) {
            // Codes 1 to 55 in bytes 10 to 64, all rising, so only the count limits how many are
            // taken.
            first[k] = static_cast<uint8_t>(k - 9);
        }
        std::copy(first.begin(), first.end(), two.begin());
        two[kReportSize + 1] = 0xC0;
        two[kReportSize + 2] = 0x7F;
        OnUsbData(m_context, 0, two);
        EXPECT_EQ(m_state.m_languages.size(), c.languages) << c.count;
    }
}

TEST_F(ReceiveSide, OldWiredRecordersGetTwoLanguages)
{
    m_state.m_strFirmwareVersion = L"V0.97";
    Feed(WiredSettings({4, 0}, 1));
    // Below V0.98 the bytes are ignored and two fixed languages, 0 and 1, are listed; code 1 sits
    // at position 1.
    EXPECT_EQ(m_state.m_languages, (std::vector<LanguageEntry>{{L"L0", 0}, {L"L1", 1}}));
    EXPECT_EQ(m_state.m_nLanguagePos, 1);
    m_state.m_strFirmwareVersion = L"V0.98";
    Feed(WiredSettings({4, 0}, 1));
    // From V0.98 the bytes are read, and the single nonzero byte gives only L4.
    EXPECT_EQ(m_state.m_languages, (std::vector<LanguageEntry>{{L"L4", 4}}));
}

TEST_F(ReceiveSide, BleSettingsCarryLanguagesAsFlags)
{
    MakeBle();
    m_state.m_strFirmwareVersion = L"1.20";
    // Codes 0, 8 and 27; the recorder speaks 8.
    Feed(Make({0xF4, 8, 1, 1, 4, 1, 1, 0x55, 0x01, 0x02, 0x00, 0x40, 1, 0, 40, 2, 0x2C}, 18));
    EXPECT_EQ(Wakes(), 1);
    EXPECT_EQ(m_state.m_languages, (std::vector<LanguageEntry>{{L"L0", 0}, {L"L8", 8}, {L"L27", 27}}));
    EXPECT_EQ(m_state.m_nLanguagePos, 1);
    EXPECT_EQ(m_state.m_bBeatSound, 0);
    EXPECT_EQ(m_state.m_bFdaMode, 1);
    EXPECT_EQ(m_app.m_nAnalyze, 0);
    EXPECT_EQ(m_state.m_nDisplayMode, 1);
    EXPECT_EQ(m_state.m_nBradycardia, 40);
    // The tachycardia limit 300 comes from bytes 16 and 17, 2 * 128 + 44.
    EXPECT_EQ(m_state.m_nTachycardia, 300);

    // No listed code matches: the position stays; before 1.20 the limits stay too.
    m_state.m_strFirmwareVersion = L"1.19";
    m_state.m_nLanguagePos = 5;
    // Only code 0 is flagged, so the recorder's code 20 has no position and it stays 5.
    Feed(Make({0xF4, 20, 1, 1, 4, 1, 1, 0, 0x01, 0, 0, 0, 2, 0, 50, 1, 0}, 18));
    EXPECT_EQ(m_state.m_nLanguagePos, 5);
    EXPECT_EQ(m_state.m_nBradycardia, 40);
}

TEST_F(ReceiveSide, WiredSettingsEchoWakesOnlyWhenItMatches)
{
    m_state.m_strFirmwareVersion = L"V1.40";
    Feed(WiredSettings({3, 5}));
    const int base = Wakes();
    // The echo is the settings report with byte 2 set to 1 and no language bytes, with its Sum7 in
    // byte 64 when summed.
    auto echo = [&](std::function<void(Report&)> change, bool summed) {
        Report report = WiredSettings({});
        report[2] = 1;
        change(report);
        if (summed) {
            report[64] = Sum7(&report[1], 63);
        }
        return report;
    };
    Feed(echo([](Report&) {}, true));
    // Matching settings wake once even though the echo lists no languages, so languages are not
    // compared.
    EXPECT_EQ(Wakes(), base + 1);
    Feed(echo([](Report&) {}, false)); // from V1.40 the echo carries its sum
    Feed(echo([](Report& r) { r[7] = 1; }, true));
    // Changing byte 7 or a limit byte makes the echo differ, so neither wakes.
    Feed(echo([](Report& r) { r[53] = 0x2D; }, true));
    EXPECT_EQ(Wakes(), base + 1);
    m_state.m_strFirmwareVersion = L"V1.00";
    // Below V1.40 the echo needs no sum.
    Feed(echo([](Report& r) { r[53] = 0x2D; }, false)); // the limits are not compared
    EXPECT_EQ(Wakes(), base + 2);
}

TEST_F(ReceiveSide, WiredSamplesGoToTmpDatUpToTheRecordLength)
{
    Download(100, 2, 0);
    // Each wired report adds 50 bytes, so the second one completes the 100-byte record and wakes.
    Feed(WiredPacket(16384));
    EXPECT_EQ(Wakes(), 0);
    EXPECT_EQ(m_state.m_nReceivedBytes, 50);
    Feed(WiredPacket(20000));
    EXPECT_EQ(Wakes(), 1);
    Feed(WiredPacket(30000)); // past the length: nothing more is written
    EXPECT_EQ(m_state.m_nReceivedBytes, 100);
    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 4), Stored({16384, 16404}));
    EXPECT_EQ(bytes.substr(50, 2), Stored({20000}));
    // Progress is recorded once per report, and the one past the length repeats 50.
    EXPECT_EQ(m_view.progress, (std::vector<std::pair<int, std::wstring>>{
                                   {25, L"2/1 25%"}, {50, L"2/1 50%"}, {50, L"2/1 50%"}}));
}

TEST_F(ReceiveSide, SampleReportsOutsideADownloadAreDropped)
{
    // An empty file and an expected length alone are not a download, so neither kind keeps
    // samples.
    WriteFileBytes(TmpDat(), "");
    m_state.m_nExpectedBytes = 100;
    Feed(WiredPacket(16384));
    MakeBle();
    Feed(BlePacket(0, true, {1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(m_view.progress.empty());
    EXPECT_EQ(FileBytes(), "");
    EXPECT_EQ(Wakes(), 0);
    EXPECT_TRUE(m_link.sent.empty());

    // A download with a record of no length shows no progress either.
    m_state.m_szDeviceName.clear();
    Download(0);
    Feed(WiredPacket(16384));
    EXPECT_TRUE(m_view.progress.empty());
}

TEST_F(ReceiveSide, WiredSamplesWithoutABufferAreDropped)
{
    BeginDownload(m_state, 1);
    // With HeldFile in place of CreateTmpDat the record has no buffer, so samples are neither
    // counted nor written.
    BeginRecord(m_state, 0, 100, HeldFile());
    Feed(WiredPacket(16384));
    EXPECT_EQ(Wakes(), 0);
    EXPECT_EQ(m_state.m_nReceivedBytes, 0);
    EXPECT_FALSE(std::filesystem::exists(TmpDat()));
}

TEST_F(ReceiveSide, BleStreamAsksToContinueAfterEveryTenthPacket)
{
    MakeBle();
    // 132 bytes are eleven packets of 12.
    Download(11 * 12);
    for (int p = 0; p < 10; ++p) {
        Feed(BlePacket(p, false, {16384, 16384, 16384, 16384, 16384, static_cast<uint16_t>(16384 + 20 * p)}));
        if (p == 3) {
            Feed(BlePacket(3, false, {1, 1, 1, 1, 1, 1})); // repeated: dropped
        }
    }
    ASSERT_EQ(m_link.sent.size(), 1u);
    // Packets 0 to 9 plus the repeat of 3 give exactly one continue request, sent after the tenth.
    EXPECT_EQ(m_link.sent[0], BuildBleStream(kBleStreamContinue));
    EXPECT_EQ(m_state.m_nReceivedBytes, 120);
    Feed(BlePacket(5, true, {1, 1, 1, 1, 1, 1})); // out of sequence: dropped, no answer
    Feed(BlePacket(0, true, {16384, 16384, 16384, 16384, 16384, 16584}));
    EXPECT_EQ(m_link.sent.size(), 1u);
    EXPECT_EQ(Wakes(), 1);
    // The last packet completes the record, wakes once and resets the sequence to 0.
    EXPECT_EQ(m_state.m_nBleSequence, 0);
    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 132u);
    // Bytes 36 to 47 are packet 3 as first sent, 16384 + 60, not the repeat.
    EXPECT_EQ(bytes.substr(36, 12), Stored({16384, 16384, 16384, 16384, 16384, 16444}));
    EXPECT_EQ(bytes.substr(120, 12), Stored({16384, 16384, 16384, 16384, 16384, 16584}));
}

TEST_F(ReceiveSide, BleStreamIsWrittenEvery600Bytes)
{
    MakeBle();
    Download(1212);
    for (int p = 0; p < 50; ++p) {
        Feed(BlePacket(p % 10, false, {16384, 16384, 16384, 16384, 16384, 16384}));
        // 600 bytes are fifty packets, so nothing reaches the file before packet 49.
        EXPECT_EQ(FileBytes().size(), p < 49 ? 0u : 600u) << p;
    }
    for (int p = 50; p < 101; ++p) {
        Feed(BlePacket(p % 10, p == 100, {16384, 16384, 16384, 16384, 16384, 16384}));
    }
    // The last packet flushes the remaining 612 bytes.
    EXPECT_EQ(FileBytes().size(), 1212u);
    EXPECT_EQ(m_state.m_nReceivedBytes, 1212);
    EXPECT_EQ(Wakes(), 1);
}

TEST_F(ReceiveSide, AMissedBleWriteFailsTheRecordWithoutReadingPastTheStaging)
{
    MakeBle();
    Download(1200);
    for (int p = 0; p < 100; ++p) {
        if (p == 49) {
            // The write of the first 600 bytes is missed: the disk is full for it alone.
            const FullDisk full(0);
            Feed(BlePacket(p % 10, false, {16384, 16384, 16384, 16384, 16384, 16384}));
        } else {
            Feed(BlePacket(p % 10, p == 99, {16384, 16384, 16384, 16384, 16384, 16384}));
        }
        EXPECT_EQ(Wakes(), p == 99 ? 1 : 0) << p;
    }
    // The stream ran to its end (the recorder was asked to continue), nothing was written after
    // the miss, and the record is not complete.
    EXPECT_EQ(m_link.sent.size(), 9u);
    EXPECT_EQ(FileBytes(), "");
    EXPECT_NE(m_state.m_nReceivedBytes, m_state.m_nExpectedBytes);
    EXPECT_TRUE(m_state.m_bBleStreamBroken);

    // The next record starts whole again.
    BeginRecord(m_state, 1, 12, CreateTmpDat(m_app.m_strDataDir));
    Feed(BlePacket(0, true, {16384, 16384, 16384, 16384, 16384, 16384}));
    EXPECT_EQ(m_state.m_nReceivedBytes, 12);
    // The broken flag does not carry into the next record, which completes and wakes.
    EXPECT_EQ(Wakes(), 2);
}

TEST_F(ReceiveSide, ReportsOfOneBatchAreReadInOrder)
{
    std::array<uint8_t, 130> two{};
    const Report first = Make({0xE1, 1, 0, 2024 >> 7, 2024 & 0x7F, 1, 1});
    const Report second = Make({0xE1, 2, 0, 2024 >> 7, 2024 & 0x7F, 1, 2});
    std::copy(first.begin(), first.end(), two.begin());
    // The second report starts 65 bytes in, right behind the first.
    std::copy(second.begin(), second.end(), two.begin() + 65);
    OnUsbData(m_context, 0, two);
    ASSERT_EQ(m_state.m_records.size(), 2u);
    EXPECT_EQ(m_state.m_records[0].number, L"1");
    EXPECT_EQ(m_state.m_records[1].number, L"2");
    // Each header is read in turn, adds its entry and wakes.
    EXPECT_EQ(Wakes(), 2);
}

} // namespace
