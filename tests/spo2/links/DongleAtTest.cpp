/*
 * Pins down the dongle's AT text helpers: the command texts, how each kind of reply text is
 * classified as Wait, Success or Failure while it is still arriving, how characteristic, service
 * and discovery lines are read, and how name filters come from an ini file. Most classifier tests
 * feed every prefix of a reply, or a table of whole texts, so a classifier must keep answering
 * Wait until the deciding bytes are in. The filter tests write their own ini into a temporary
 * program folder before each load. They start from stale lists to show whether the loader replaced
 * or cleared them.
 */
#include "spo2/links/DongleAt.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using DongleAt::Reply;

// Frame lines for list replies: a run of 56 stars frames a successful list and a run of 56 equals
// signs a failure, as the ListReplies tests expect.
const std::string Stars(56, '*');
const std::string Equals(56, '=');

// The body brings its own line ends; for example Framed("ERROR\r\n", Equals) gives 56 '=', CRLF,
// ERROR, CRLF, 56 '=', CRLF.
std::string Framed(const std::string& body, const std::string& line = Stars)
{
    return line + "\r\n" + body + line + "\r\n";
}

TEST(DongleAtCommands, AreThePlainTextsWithTheirArguments)
{
    // Argument-free commands map to fixed texts, while Connect and NotifyOn append their argument
    // with no separator.
    EXPECT_EQ(DongleAt::CommandText(DongleAt::Reset), "AT");
    EXPECT_EQ(DongleAt::CommandText(DongleAt::Discover), "AT+DISC?");
    EXPECT_EQ(DongleAt::CommandText(DongleAt::Connect, "0001A7DDA7113"), "AT+CO0001A7DDA7113");
    EXPECT_EQ(DongleAt::CommandText(DongleAt::FindServices), "AT+FINDSERVICES?");
    EXPECT_EQ(DongleAt::CommandText(DongleAt::FindChars), "AT+FINDALLCHARS?");
    EXPECT_EQ(DongleAt::CommandText(DongleAt::NotifyOn, "0025"), "AT+NOTIFY_ON0025");
    // Codes with no known text, such as 2 and 7, give an empty string rather than failing.
    EXPECT_EQ(DongleAt::CommandText(2), "");
    EXPECT_EQ(DongleAt::CommandText(7), "");
}

// Shared row type for the connect and notify tables; the name also becomes the gtest case name
// through each suite's name lambda, so it must be unique and made of letters, digits or
// underscores.
struct ReplyCase {
    std::string name;
    std::string text;
    Reply expected;
};

// Test names print the case name, not the bytes.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectReplies : public ::testing::TestWithParam<ReplyCase> {};

// The rows expect: under 15 bytes waits; otherwise the first OK+CONN decides, succeeding when it
// ends the text, failing when an F and more text follow it, and waiting when CONNF ends the text
// or another byte such as CR follows it.
TEST_P(ConnectReplies, NeedFifteenBytesAndTheFirstConnAtTheEnd)
{
    EXPECT_EQ(DongleAt::ClassifyConnectReply(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectReplies,
    ::testing::Values(ReplyCase{"ShortWaits", "OK+CO00AOK+CON", Reply::Wait},
                      ReplyCase{"FifteenBytesEndingInConn", "OK+COxxxOK+CONN", Reply::Success},
                      ReplyCase{"ConnNotAtTheEndWaits", "OK+CO00AOK+CONN\r", Reply::Wait},
                      ReplyCase{"FailedFollowedByTextFails", "OK+CO00AOK+CONNFOK", Reply::Failure},
                      ReplyCase{"FailedAtTheEndWaits", "OK+CO00AAAOK+CONNF", Reply::Wait},
                      ReplyCase{"FailedThenConnFails", "OK+CONNFxxxxOK+CONN", Reply::Failure}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(ConnectReplies, NothingBeforeFifteenBytes)
{
    // Exactly 15 bytes, so every proper prefix including the empty one must wait and only the
    // whole text succeeds.
    const std::string whole = "OK+CO00AOK+CONN";
    for (size_t n = 0; n < whole.size(); ++n) {
        EXPECT_EQ(DongleAt::ClassifyConnectReply(whole.substr(0, n)), Reply::Wait) << n;
    }
    EXPECT_EQ(DongleAt::ClassifyConnectReply(whole), Reply::Success);
}

class NotifyReplies : public ::testing::TestWithParam<ReplyCase> {};

// The rows expect: fewer than ten characters waits, DATA-OK succeeds, DATA-ER or SEND-ER fails
// even after a stray leading byte, and any other full-length reply keeps waiting.
TEST_P(NotifyReplies, NeedTenCharacters)
{
    EXPECT_EQ(DongleAt::ClassifyNotifyReply(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, NotifyReplies,
                         ::testing::Values(ReplyCase{"Short", "OK+DATA-O", Reply::Wait},
                                           ReplyCase{"DataOk", "OK+DATA-OK", Reply::Success},
                                           ReplyCase{"DataError", "xOK+DATA-ER", Reply::Failure},
                                           ReplyCase{"SendError", "OK+SEND-ER", Reply::Failure},
                                           ReplyCase{"Other", "OK+SOMETHING", Reply::Wait}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(ResetReplies, EndWithOkOrOkLost)
{
    // A reset reply counts when the text ends in OK or OK+LOST; a trailing OK+ or a lone O is
    // still incomplete.
    EXPECT_TRUE(DongleAt::IsResetReply("OK"));
    EXPECT_TRUE(DongleAt::IsResetReply("xxOK+LOST"));
    EXPECT_FALSE(DongleAt::IsResetReply("OK+"));
    EXPECT_FALSE(DongleAt::IsResetReply("O"));
}

TEST(ListReplies, WaitForTwoFrameLinesAndGiveTheTerminatedLinesBetween)
{
    // Body lines: a write characteristic FF01 with properties WN WR, a notify characteristic FF02,
    // then an unterminated fragment that runs straight into the closing frame.
    const std::string text = Framed("0023 WN WR FF01\r\n0025 N FF02\r\npartial");
    for (size_t n = 0; n < text.size(); ++n) {
        const DongleAt::ListReply reply = DongleAt::ClassifyListReply(text.substr(0, n));
        // The last two prefixes, which lack only the closing CR LF or LF, are not checked; every
        // shorter one, even one holding the whole first frame line, must wait.
        if (n < text.size() - 2) {
            EXPECT_EQ(reply.reply, Reply::Wait) << n;
        }
    }
    const DongleAt::ListReply reply = DongleAt::ClassifyListReply(text);
    ASSERT_EQ(reply.reply, Reply::Success);
    // The first entry is empty because the lines start right after the first star run, before its
    // CRLF; the unterminated partial fragment is not returned.
    EXPECT_EQ(reply.lines, (std::vector<std::string>{"", "0023 WN WR FF01", "0025 N FF02"}));
    // The FF01 line gives the write handle 0023, and its property WN enters the send prefix
    // AT+SEND_DATAWN0023 although WR also stands on the line; the FF02 line gives the notify
    // handle 0025.
    const DongleAt::Characteristics found = DongleAt::FindCharacteristics(reply.lines);
    EXPECT_TRUE(found.hasWrite);
    EXPECT_TRUE(found.hasNotify);
    EXPECT_EQ(found.sendPrefix, "AT+SEND_DATAWN0023");
    EXPECT_EQ(found.notifyHandle, "0025");
}

TEST(ListReplies, EqualsLinesFrameAFailure)
{
    const DongleAt::ListReply reply = DongleAt::ClassifyListReply(Framed("ERROR\r\n", Equals));
    EXPECT_EQ(reply.reply, Reply::Failure);
    // An equals line with no closing frame keeps waiting however much text follows, here 60 bytes.
    EXPECT_EQ(DongleAt::ClassifyListReply(Equals + "\r\n" + std::string(60, 'x')).reply, Reply::Wait);
}

// Expected results per row: write and notify say whether an FF01 and an FF02 line were found,
// prefix is the expected send prefix or empty.
struct CharacteristicsCase {
    std::string name;
    std::vector<std::string> lines;
    bool write;
    bool notify;
    std::string prefix;
};

void PrintTo(const CharacteristicsCase& c, std::ostream* os)
{
    *os << c.name;
}

class CharacteristicLines : public ::testing::TestWithParam<CharacteristicsCase> {};

TEST_P(CharacteristicLines, NameHandlesAndTheWriteProperty)
{
    const DongleAt::Characteristics found = DongleAt::FindCharacteristics(GetParam().lines);
    EXPECT_EQ(found.hasWrite, GetParam().write);
    EXPECT_EQ(found.hasNotify, GetParam().notify);
    EXPECT_EQ(found.sendPrefix, GetParam().prefix);
}

// A line counts only when FF01 or FF02 ends it; WR enters the prefix as WR0031, while R leaves
// just the handle, AT+SEND_DATA0031, yet still counts as a write characteristic.
INSTANTIATE_TEST_SUITE_P(
    Lines, CharacteristicLines,
    ::testing::Values(CharacteristicsCase{"WriteWithResponse", {"0031 WR FF01", "0033 FF02"}, true, true, "AT+SEND_DATAWR0031"},
                      CharacteristicsCase{"NoProperty", {"0031 R FF01"}, true, false, "AT+SEND_DATA0031"},
                      CharacteristicsCase{"FF01NotAtTheEnd", {"0031 FF01 WN", "0033 FF02"}, false, true, ""},
                      CharacteristicsCase{"NoneAtAll", {"0040 FF12"}, false, false, ""}),
    [](const ::testing::TestParamInfo<CharacteristicsCase>& info) { return info.param.name; });

TEST(ServiceLines, TheSerialServiceEndsALine)
{
    // The service counts only when FF12 ends a line, so FF12 followed by more text or a cut FF1
    // does not.
    EXPECT_TRUE(DongleAt::HasSerialService({"0001 1800", "0010 FF12"}));
    EXPECT_FALSE(DongleAt::HasSerialService({"0010 FF12 x", "FF1"}));
}

// A discovery report opens with OK+DISCS, lists each device as a tagged OK+DIS line and an OK+NAME
// line, both CRLF-terminated, and closes with OK+DISCE.
const std::string TwoDeviceReport = "OK+DISCS"
                                    "OK+DIS0:001A7DDA7113\r\nOK+NAME:SpO2 Finger\r\n"
                                    "OK+DIS1:A1B2C3D4E5F6\r\nOK+NAME:SpO210 Wrist\r\n"
                                    "OK+DISCE";

TEST(ScanReports, TwoEntriesWithTheirTaggedAddresses)
{
    ASSERT_TRUE(DongleAt::IsScanReportComplete(TwoDeviceReport));
    const std::vector<DongleAt::ScanEntry> entries = DongleAt::ParseScanReport(TwoDeviceReport);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "SpO2 Finger");
    // The address is the tag character before the colon followed by the 12 hex digits: tag 0 and
    // 001A7DDA7113 give 0001A7DDA7113, the 13-character form the Connect command takes.
    EXPECT_EQ(entries[0].address, "0001A7DDA7113");
    EXPECT_EQ(entries[1].name, "SpO210 Wrist");
    EXPECT_EQ(entries[1].address, "1A1B2C3D4E5F6");
}

TEST(ScanReports, AreCompleteOnlyWithStartBeforeEnd)
{
    EXPECT_FALSE(DongleAt::IsScanReportComplete("OK+DISCS"));
    // An end marker counts only after a start marker: end then start is incomplete, while start,
    // end and a later start is complete.
    EXPECT_FALSE(DongleAt::IsScanReportComplete("OK+DISCEOK+DISCS"));
    EXPECT_TRUE(DongleAt::IsScanReportComplete("OK+DISCSOK+DISCEOK+DISCS"));
}

TEST(ScanReports, TagsInsideNamesDoNotCount)
{
    // Names are radio text: a device calling itself "OK+DISCE" does not end the report.
    const std::string text = "OK+DISCSOK+DIS0:001A7DDA7113\r\nOK+NAME:SpO2 OK+DISCE";
    // The end tag sits inside a name, and even once that name line is terminated only a fresh
    // OK+DISCE ends the report.
    EXPECT_FALSE(DongleAt::IsScanReportComplete(text));
    EXPECT_FALSE(DongleAt::IsScanReportComplete(text + "\r\n"));
    EXPECT_TRUE(DongleAt::IsScanReportComplete(text + "\r\nOK+DISCE"));
    // A start tag inside a name does not open a report either.
    EXPECT_FALSE(DongleAt::IsScanReportComplete("OK+NAME:OK+DISCSOK+DISCE\r\n"));
}

TEST(ScanReports, AnEntryWithoutLineEndEndsTheWalk)
{
    const std::vector<DongleAt::ScanEntry> entries =
        DongleAt::ParseScanReport("OK+DISCSOK+DISN:0123456789AB\r\nOK+NAME:SpO2 A\r\nOK+NAME:SpO2 B");
    // Tag N gives address N0123456789AB; the second name line has no CRLF, so the walk stops and
    // yields only the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "N0123456789AB");
}

TEST(ScanReports, AnEntryWithoutTagHasNoAddress)
{
    const std::vector<DongleAt::ScanEntry> entries =
        DongleAt::ParseScanReport("OK+DISCSOK+DIS0:001A7DDA7113\r\nOK+NAME:A\r\nOK+NAME:B\r\nOK+DISCE");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, "0001A7DDA7113");
    // Each name line yields an entry; the second name has no OK+DIS line before it, so its address
    // stays empty.
    EXPECT_EQ(entries[1].address, "");
}

TEST(SplitText, GivesTheRestAfterTheLastDelimiterAlways)
{
    // A trailing delimiter yields a final empty piece, and empty input yields one empty piece, so
    // the result is never empty.
    EXPECT_EQ(SplitText("a;b;", ';'), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(SplitText("", ';'), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitText("ab", ';'), (std::vector<std::string>{"ab"}));
}

TEST(NameMatchesAny, IgnoresEmptyEntries)
{
    // Matching is a case-sensitive substring search, and empty entries are skipped so they cannot
    // match every name.
    EXPECT_TRUE(NameMatchesAny("My SpO210", {"", "SpO210"}));
    EXPECT_FALSE(NameMatchesAny("Watch", {"", "SpO2"}));
    EXPECT_FALSE(NameMatchesAny("spo2", {"SpO2"}));
}

// Writes the filter ini into the temporary program folder; both lists start as stale so each test
// shows whether the loader replaced or cleared them.
class BleNameFilterFile : public ::testing::Test {
protected:
    void Write(const std::string& text) { WriteFileBytes(m_folder / "ConfigSearchBleName.ini", text); }

    TempProgramFolder m_folder;
    std::vector<std::string> m_spo2 = {"stale"};
    std::vector<std::string> m_wrist = {"stale"};
};

TEST_F(BleNameFilterFile, ReadsTheCurrentSectionTrimmed)
{
    // Values are trimmed before splitting on semicolons, and the trailing semicolon after W1
    // leaves an empty last entry, as SplitText does.
    Write("[BLE_BASE]\r\ncurrent= Mine \r\n[Mine]\r\nspo2= Oxi;Pulse \r\nz4w=W1;\r\n");
    ASSERT_TRUE(LoadBleNameFilters(m_spo2, m_wrist));
    EXPECT_EQ(m_spo2, (std::vector<std::string>{"Oxi", "Pulse"}));
    EXPECT_EQ(m_wrist, (std::vector<std::string>{"W1", ""}));
}

TEST_F(BleNameFilterFile, AnEmptySpO2ListMeansTheBuiltInOnes)
{
    Write("[BLE_BASE]\r\ncurrent=Mine\r\n[Mine]\r\nspo2=\r\nz4w=W1\r\n");
    // An empty spo2 value makes the load fail and clears both lists, even though z4w has a value.
    EXPECT_FALSE(LoadBleNameFilters(m_spo2, m_wrist));
    EXPECT_TRUE(m_spo2.empty());
    EXPECT_TRUE(m_wrist.empty());
}

TEST_F(BleNameFilterFile, NoFileOrNoCurrentSection)
{
    // With no ini written the load fails; an empty current value fails as well.
    EXPECT_FALSE(LoadBleNameFilters(m_spo2, m_wrist));
    Write("[BLE_BASE]\r\ncurrent=\r\n[Mine]\r\nspo2=Oxi\r\n");
    EXPECT_FALSE(LoadBleNameFilters(m_spo2, m_wrist));
    EXPECT_EQ(BuiltInSpO2NameList(), (std::vector<std::string>{"SpO2"}));
    EXPECT_EQ(BuiltInWristNameList(), (std::vector<std::string>{"SpO209", "SpO210"}));
}

} // namespace
