/*
 * Tests how the program connects to an ECG recorder, against a fake recorder reached through a
 * loop link. It covers the keyed handshake answer, reading the key from Settings.ini, the time
 * challenge, and the identify sequence that fills the device page state with the firmware version
 * and the record list. The fixture's Use builds a recorder, then a link over it, then a context
 * over the link, and binds the link back to the context. Multi-case tests reset m_state before
 * each Use. Several tests check the exact order of codes the recorder received.
 */
#include "DeviceTestSupport.h"

#include "common/base/Clock.h"
#include "ecg/device/ConnectSequence.h"
#include "ecg/device/Handshake.h"

#include <QByteArray>

namespace {

using Kind = FakeEcgRecorder::Kind;

// The record number also gives the seconds of its time and its heart rate (60 plus the number).
// Samples hold 250 values of 16384 for each second, so 10 seconds gives 2500 samples.
FakeEcgRecorder::Record MakeRecord(int number, int seconds, int uploaded = 0)
{
    FakeEcgRecorder::Record record;
    record.number = number;
    record.time = ReportTime{2026, 12, 1, 9, 30, number};
    record.heartRate = 60 + number;
    record.diagnosis = {1, 0, 0, 0, 0, 0};
    record.uploaded = uploaded;
    record.samples.assign(static_cast<size_t>(seconds * 250), 16384);
    return record;
}

// A report's code is its byte 1; the expected code lists below are compared against these.
std::vector<int> Codes(const std::vector<Report>& reports)
{
    std::vector<int> codes;
    for (const Report& report : reports) {
        codes.push_back(report[1]);
    }
    return codes;
}

// Each case gives a key, a challenge and the exact answer expected. The third case leaves the
// challenge all zero.
TEST(Handshake, AnswersAreTheKeyedDigestsFirstBytesInSevenBits)
{
    struct Case {
        QByteArray key;
        std::array<uint8_t, 8> challenge;
        std::array<uint8_t, 8> answer;
    };
    const Case cases[] = {
        {QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"),
         {0x1A, 0x0C, 0x0D, 0x08, 0x1E, 0x2D, 0x40, 0x00},
         {0x0B, 0x7E, 0x20, 0x0C, 0x72, 0x6E, 0x53, 0x7E}},
        {QByteArray("Talvix handshake"), {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
         {0x1E, 0x01, 0x49, 0x39, 0x0D, 0x50, 0x33, 0x74}},
        {QByteArray::fromHex("a5"), {}, {0x12, 0x20, 0x2E, 0x1B, 0x5D, 0x2A, 0x6E, 0x20}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 8> answer{};
        EXPECT_TRUE(HandshakeScramble(c.challenge, answer, c.key));
        EXPECT_EQ(answer, c.answer);
    }
    // An empty key fails, and the answer comes back all zero rather than as it was passed in (all
    // ones here).
    std::array<uint8_t, 8> answer{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(HandshakeScramble({}, answer, QByteArray()));
    EXPECT_EQ(answer, (std::array<uint8_t, 8>{}));
}

// m_state, m_lock, m_view, m_app and WriteSettings come from DeviceFolder. Use must run before
// SentCodes or Identify, which dereference the recorder and the context.
class ConnectSequence : public DeviceFolder {
protected:
    void Use(Kind kind)
    {
        m_recorder = std::make_unique<FakeEcgRecorder>(kind);
        m_recorder->SetKey(QByteArray::fromHex(kTestKeyHex));
        m_link = std::make_unique<LoopLink>(*m_recorder);
        m_context = std::make_unique<DeviceContext>(DeviceContext{m_state, m_lock, *m_link, m_view});
        // The link is bound only after the context exists, because the context holds a reference
        // to this link.
        m_link->Bind(*m_context);
    }
    void TearDown() override
    {
        // The fixed clock set by the challenge test is cleared so it cannot reach later tests.
        Clock::SetNowSource({});
        DeviceFolder::TearDown();
    }
    std::vector<int> SentCodes() const { return Codes(m_recorder->Received()); }
    // force is passed straight to IdentifyDevice; only the BLE test passes 1.
    IdentifyResult Identify(int force = 0) { return IdentifyDevice(*m_context, force); }

    std::unique_ptr<FakeEcgRecorder> m_recorder;
    std::unique_ptr<LoopLink> m_link;
    std::unique_ptr<DeviceContext> m_context;
};

// An even number of hex digits is read in either case. An odd count, a non-hex digit, an empty
// value or a key under another section all give an empty key.
TEST_F(ConnectSequence, HandshakeKeyIsReadAsHexOnly)
{
    struct Case {
        const char* settings;
        QByteArray key;
    };
    const Case cases[] = {
        {"[SYSTEM]\r\nHANDSHAKEKEY=0a0B\r\n", QByteArray::fromHex("0a0b")},
        {"[SYSTEM]\r\nHANDSHAKEKEY=0a0\r\n", {}},
        {"[SYSTEM]\r\nHANDSHAKEKEY=0g\r\n", {}},
        {"[SYSTEM]\r\nHANDSHAKEKEY=\r\n", {}},
        {"[PAMA]\r\nHANDSHAKEKEY=0a0b\r\n", {}},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        EXPECT_EQ(ReadHandshakeKey(m_app.m_strExeDir + L"Settings.ini"), c.key) << c.settings;
    }
}

TEST_F(ConnectSequence, ChallengeCarriesTheUtcTimeAndIsAnsweredUnderTheKey)
{
    Use(Kind::Wired);
    // Sunday 13 December 2026, 06:00:05.300 UTC.
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1797141605)) +
                       std::chrono::milliseconds(300);
    Clock::SetNowSource([fixed] { return fixed; });
    EXPECT_TRUE(TimeChallenge(*m_context));
    const std::vector<Report> sent = m_recorder->Received();
    ASSERT_EQ(sent.size(), 1u);
    // After the code come the fixed time's two-digit year, month, day, hour, minute and second.
    // The last byte is Sum7 over the nine bytes from byte 1.
    EXPECT_EQ(std::vector<int>(sent[0].begin() + 1, sent[0].begin() + 11),
              (std::vector<int>{0xBF, 26, 12, 13, 6, 0, 5, 44, 0, Sum7(&sent[0][1], 9)}));

    // Another key on the recorder's side fails; without a key of its own the program sends
    // nothing and fails.
    m_recorder->SetKey(QByteArray::fromHex("ff"));
    // The recorder now answers under another key while the program keeps the test key, so the
    // answer does not match.
    EXPECT_FALSE(TimeChallenge(*m_context));
    m_recorder->SetKey(QByteArray::fromHex(kTestKeyHex));
    WriteSettings("[SYSTEM]\r\n");
    EXPECT_FALSE(TimeChallenge(*m_context));
    // Two reports in all: the first challenge and the mismatched one. The keyless try sent
    // nothing.
    EXPECT_EQ(m_recorder->Received().size(), 2u);
    // No answer at all fails too.
    WriteSettings(std::string("[SYSTEM]\r\nHANDSHAKEKEY=") + kTestKeyHex + "\r\n");
    // Key restored and recorder silenced, so this failure comes from the missing answer alone.
    m_recorder->SetSilent(true);
    EXPECT_FALSE(TimeChallenge(*m_context));
}

// Answers every challenge itself with the expected bytes, changed as told.
class AnsweringLink : public ProbeLink {
public:
    AnsweringLink(CDevicePageState& state, std::function<void(std::array<uint8_t, 8>&)> change)
        : m_state(state), m_change(std::move(change))
    {
    }
    // Takes challenge bytes 2 to 9 from the sent report and computes the answer under the test
    // key. The case's change alters it, and it is stored straight into the page state before
    // waking the waiter, so no recorder is involved.
    bool SendReport(const Report& report) override
    {
        std::array<uint8_t, 8> challenge{};
        std::copy(report.begin() + 2, report.begin() + 10, challenge.begin());
        std::array<uint8_t, 8> answer{};
        HandshakeScramble(challenge, answer, QByteArray::fromHex(kTestKeyHex));
        m_change(answer);
        m_state.m_challengeAnswer = answer;
        Wake();
        return true;
    }

private:
    CDevicePageState& m_state;
    std::function<void(std::array<uint8_t, 8>&)> m_change;
};

// Setting bit 7 in every byte still passes. Flipping bit 0 of the first byte or bit 6 of the last
// one fails, so a wrong byte at either end is caught.
TEST_F(ConnectSequence, OnlyTheLowSevenBitsOfTheAnswerCount)
{
    struct Case {
        const char* name;
        std::function<void(std::array<uint8_t, 8>&)> change;
        bool passes;
    };
    const Case cases[] = {
        {"as expected", [](std::array<uint8_t, 8>&) {}, true},
        {"bit 7 set in every byte", [](std::array<uint8_t, 8>& a) { for (auto& b : a) b |= 0x80; }, true},
        {"first byte wrong", [](std::array<uint8_t, 8>& a) { a[0] ^= 0x01; }, false},
        {"last byte wrong", [](std::array<uint8_t, 8>& a) { a[7] ^= 0x40; }, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own link and context over the fixture's shared state.
        AnsweringLink link(m_state, c.change);
        DeviceContext context{m_state, m_lock, link, m_view};
        EXPECT_EQ(TimeChallenge(context), c.passes) << c.name;
    }
}

TEST_F(ConnectSequence, WiredRecorderIsIdentifiedAndListed)
{
    struct Case {
        int major, minor, patch;
        bool challenge;
    };
    // Of these three versions only 1.4.0 expects the challenge; 1.0.0 and 1.10.0 do not.
    const Case cases[] = {{1, 0, 0, false}, {1, 4, 0, true}, {1, 10, 0, false}};
    for (const Case& c : cases) {
        m_state = CDevicePageState{};
        m_view.statusTexts.clear();
        Use(Kind::Wired);
        m_recorder->SetVersion(c.major, c.minor, c.patch);
        for (int n = 1; n <= 3; ++n) {
            // Records of 10, 15 and 30 seconds; the tests below expect record 3 to have kind 2 and
            // record 2 the diagnosis "Slow".
            m_recorder->AddRecord(MakeRecord(n, n == 1 ? 10 : n == 2 ? 15 : 30));
        }
        const IdentifyResult result = Identify();
        ASSERT_TRUE(result.ok) << FailureText(result);
        std::vector<int> expected = {0x81, 0xFE};
        if (c.challenge) {
            expected.push_back(0xBF);
        }
        // 0x83 is sent twice: a settings read, then a settings write. The failure cases select
        // them as the first and second 0x83 sends. In this list each request but the last is
        // followed by 0xFE, and the count request 0x90 is followed by four.
        const std::vector<int> rest = {0x82, 0xFE, 0x83, 0xFE, 0x83, 0xFE, 0x90, 0xFE, 0xFE, 0xFE, 0xFE};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(SentCodes(), expected);
        EXPECT_EQ(m_view.statusTexts, (std::vector<std::wstring>{L"Asking", L"Setting"}));
        EXPECT_EQ(m_state.m_strFirmwareVersion, WiredVersionText(c.major, c.minor, c.patch));
        ASSERT_EQ(m_state.m_records.size(), 3u);
        EXPECT_EQ(m_state.m_records[2].number, L"3");
        EXPECT_EQ(m_state.m_records[2].kind, 2);
        EXPECT_EQ(m_state.m_records[1].diagnosis, L"Slow");
        // The settings went back with the switches the program sets and their sum.
        const Report write = m_recorder->Received()[c.challenge ? 7 : 6];
        EXPECT_EQ(write[2], 1);
        EXPECT_EQ(write[63], Sum7(&write[1], 62));
        EXPECT_EQ(write[9], 0); // the recorder said automatic analysis: the flag is 1
    }
}

TEST_F(ConnectSequence, BleRecorderIsIdentifiedByNameAndAskedForItsVersion)
{
    // Version 1.1.9 gives the text "1.19" and 1.2.0 gives "1.20"; only minor 2 adds the challenge,
    // after 0x82.
    for (const int minor : {1, 2}) {
        m_state = CDevicePageState{};
        Use(Kind::Ble);
        m_recorder->SetVersion(1, minor, minor == 1 ? 9 : 0);
        m_recorder->AddRecord(MakeRecord(1, 30));
        m_recorder->AddRecord(MakeRecord(2, 15, 1));
        // With list filter 1 the uploaded record 2 is left out, so one record is listed.
        m_state.m_nListFilter = 1;
        m_app.m_nAnalyze = 1;
        const IdentifyResult result = Identify(1);
        ASSERT_TRUE(result.ok) << FailureText(result);
        std::vector<int> expected = {0x81, 0x82};
        if (minor == 2) {
            expected.push_back(0xBF);
        }
        const std::vector<int> rest = {0x83, 0x84, 0x85, 0x90, 0x95};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(SentCodes(), expected);
        EXPECT_EQ(m_state.m_szDeviceName, "HX37BLE");
        EXPECT_EQ(m_state.m_strFirmwareVersion, minor == 1 ? L"1.19" : L"1.20");
        ASSERT_EQ(m_state.m_records.size(), 1u);
        EXPECT_EQ(m_state.m_records[0].number, L"");
        EXPECT_EQ(m_state.m_records[0].state, 0);
        EXPECT_EQ(m_recorder->Received().back()[2], 4); // first header request: filter + 3
        const FakeEcgRecorder::Settings settings = m_recorder->CurrentSettings();
        EXPECT_EQ(settings.userMode, 1);
        EXPECT_EQ(settings.antiAlias, 1);
        EXPECT_EQ(settings.reserved, 1);
        EXPECT_EQ(settings.analysisByte, 0); // the analysis flag is 1
    }
}

// Only one 0x83 goes out, the read; with no records the list ends after 0x90 and its 0xFE.
TEST_F(ConnectSequence, ProductionModeReadsButDoesNotWriteTheSettings)
{
    Use(Kind::Wired);
    m_recorder->SetVersion(1, 0, 0);
    m_app.m_bProduction = 1;
    ASSERT_TRUE(Identify().ok);
    EXPECT_EQ(SentCodes(), (std::vector<int>{0x81, 0xFE, 0x82, 0xFE, 0x83, 0xFE, 0x90, 0xFE}));
}

TEST_F(ConnectSequence, NoRecordsMeansNoHeaderRequests)
{
    Use(Kind::Ble);
    ASSERT_TRUE(Identify().ok);
    // Listing still asks for the count, but with nothing to list no header request follows it.
    EXPECT_EQ(SentCodes().back(), 0x90);
    EXPECT_TRUE(m_state.m_records.empty());
}

TEST_F(ConnectSequence, EveryFailingStepNamesItself)
{
    struct Case {
        const char* name;
        Kind kind;
        int minor;
        std::function<void(FakeEcgRecorder&, LoopLink&)> fault;
        std::wstring text;
    };
    using R = FakeEcgRecorder;
    using L = LoopLink;
    // Each fault is applied to a fresh recorder holding one 10-second record. A FailSend number
    // picks which send of that code fails (for example the second 0x83 is the write). A wrong
    // handshake answer reports "No link", like a closed link. A bad sum on the versions reply
    // reports the same as no reply. A failed acknowledgement gives an empty failure text.
    const Case cases[] = {
        {"link closed", Kind::Wired, 0, [](R&, L& l) { l.open = false; }, L"No link"},
        {"information not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0x81); }, L"Info1"},
        {"no information", Kind::Wired, 0, [](R& r, L&) { r.SetSilentTo(0x81); }, L"Info2"},
        {"versions not sent", Kind::Ble, 2, [](R&, L& l) { l.FailSend(0x82); }, L"Info3"},
        {"no versions", Kind::Ble, 2, [](R& r, L&) { r.SetSilentTo(0x82); }, L"Info4"},
        {"spoilt sums", Kind::Ble, 2, [](R& r, L&) { r.SetBadSums(true); }, L"Info4"},
        {"wrong answer", Kind::Wired, 4, [](R& r, L&) { r.SetKey("other"); }, L"No link"},
        {"clock not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0x82); }, L"Clock1"},
        {"no clock reply", Kind::Ble, 0, [](R& r, L&) { r.SetSilentTo(0x83); }, L"Clock2"},
        {"settings read not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0x83, 1); }, L"Read1"},
        {"no settings", Kind::Ble, 0, [](R& r, L&) { r.SetSilentTo(0x84); }, L"Read2"},
        {"settings write not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0x83, 2); }, L"Write1"},
        {"settings not confirmed", Kind::Ble, 0, [](R& r, L&) { r.SetSilentTo(0x85); }, L"Write2"},
        {"settings echo with a bad sum", Kind::Wired, 4, [](R& r, L&) { r.SetBadSums(true); }, L"Write2"},
        {"count not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0x90); }, L"List1"},
        {"no count", Kind::Wired, 0, [](R& r, L&) { r.SetSilentTo(0x90); }, L"List2"},
        {"header request not sent", Kind::Ble, 0, [](R&, L& l) { l.FailSend(0x95); }, L"List3"},
        {"wired header request not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0xFE, 5); }, L"List3"},
        {"no header", Kind::Wired, 0, [](R& r, L&) { r.SetSilentTo(0xFE); }, L"List4"},
        {"acknowledgement not sent", Kind::Wired, 0, [](R&, L& l) { l.FailSend(0xFE, 1); }, L""},
    };
    for (const Case& c : cases) {
        m_state = CDevicePageState{};
        Use(c.kind);
        m_recorder->SetVersion(1, c.minor, 0);
        m_recorder->AddRecord(MakeRecord(1, 10));
        c.fault(*m_recorder, *m_link);
        const IdentifyResult result = Identify();
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(FailureText(result), c.text) << c.name;
    }
}

TEST_F(ConnectSequence, InformationIsAskedFiveTimes)
{
    Use(Kind::Wired);
    // A recorder that never answers gets the first request exactly five times, and nothing after
    // it.
    m_recorder->SetSilent(true);
    EXPECT_FALSE(Identify().ok);
    EXPECT_EQ(SentCodes(), (std::vector<int>(5, 0x81)));
}

TEST_F(ConnectSequence, ListingAskedAgainAfterwards)
{
    Use(Kind::Wired);
    m_recorder->SetVersion(1, 0, 0);
    m_recorder->AddRecord(MakeRecord(7, 10));
    m_recorder->AddRecord(MakeRecord(8, 10, 1));
    ASSERT_TRUE(Identify().ok);
    // A filter set after identifying applies to the next ListRecords call alone, without
    // reconnecting.
    m_state.m_nListFilter = 1;
    // 0 means the listing succeeded; the uploaded record 8 is filtered out.
    EXPECT_EQ(ListRecords(*m_context), 0);
    ASSERT_EQ(m_state.m_records.size(), 1u);
    EXPECT_EQ(m_state.m_records[0].number, L"7");
    EXPECT_EQ(m_state.m_records[0].state, 0);
    m_recorder->SetSilentTo(0x90);
    // With no count reply the listing returns 2 instead of 0.
    EXPECT_EQ(ListRecords(*m_context), 2);
}

} // namespace
