// The BLE serial dongle's AT layer: its command texts, the recognition rules of its replies
// (plain ASCII without line ends) and the name filters that pick oximeters from its scan.
// Everything here is pure: the scan engine feeds it the text its receive buffer holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace DongleAt {

// The commands, numbered as the steps that await their replies. No step 2 exists.
enum Step : int {
    NoStep = -1,     // device packets pass
    Reset = 0,       // "AT"
    Discover = 1,    // "AT+DISC?"
    Connect = 3,     // "AT+CO" + address text
    FindServices = 4,// "AT+FINDSERVICES?"
    FindChars = 5,   // "AT+FINDALLCHARS?"
    NotifyOn = 6,    // "AT+NOTIFY_ON" + handle of characteristic FF02
};

// The bytes to write for a step (no line end, no zero); empty for a number outside the set.
std::string CommandText(int step, std::string_view argument = {});

// What a reply rule makes of the text so far.
enum class Reply {
    Wait,     // not complete: keep the bytes
    Success,
    Failure,
};

// Step 0: the text ends with "OK" or with "OK+LOST".
bool IsResetReply(std::string_view text);

// Step 3: nothing before 15 bytes ("OK+CO00AOK+CONN"); success when the first "OK+CONN" ends
// the text; failure when "OK+CONNF" occurs with more text after it.
inline constexpr size_t ConnectReplyMinimum = 15;
Reply ClassifyConnectReply(std::string_view text);

// Steps 4 and 5: the result list between two lines of 56 "*" or an error between two lines
// of 56 "="; nothing before 112 characters.
inline constexpr size_t FrameLineLength = 56;
struct ListReply {
    Reply reply = Reply::Wait;
    bool framed = false;                 // the "*" lines were found (a Failure otherwise is "=")
    std::vector<std::string> lines;      // the CR LF terminated lines between the "*" lines
};
ListReply ClassifyListReply(std::string_view text);

// Step 4: a line whose last "FF12" ends it names the device's serial service.
bool HasSerialService(const std::vector<std::string>& lines);

// Step 5: the write characteristic (a line ending in "FF01": its first four characters are
// the handle, "WN" or else "WR" in it the write property) and the notification
// characteristic (a line ending in "FF02").
struct Characteristics {
    bool hasWrite = false;
    bool hasNotify = false;
    std::string sendPrefix;   // "AT+SEND_DATA" + property + write handle
    std::string notifyHandle;
};
Characteristics FindCharacteristics(const std::vector<std::string>& lines);

// Step 6: nothing before 10 characters; "OK+DATA-OK" succeeds, "OK+DATA-ER" or
// "OK+SEND-ER" fails.
Reply ClassifyNotifyReply(std::string_view text);

// Step 1. A device name runs from "OK+NAME:" to its CR LF (to the end of the text while no
// CR LF follows); the reply tags are searched outside names only, since names are radio text.
// The report is complete once a first "OK+DISCS" lies before a first "OK+DISCE".
bool IsScanReportComplete(std::string_view text);

// One "OK+NAME:" entry of a report with the address tagged before it since the previous
// entry: the address-type character ("0", "1", "2" or "N") and 12 characters, empty when no
// tag was found.
struct ScanEntry {
    std::string name;
    std::string address;
};
// The entries in order; an entry without a CR LF after its name ends the walk.
std::vector<ScanEntry> ParseScanReport(std::string_view text);

} // namespace DongleAt

// The pieces of the text before each delimiter, then the rest after the last one, always
// ("a;b;" gives "a", "b" and "").
std::vector<std::string> SplitText(const std::string& text, char delimiter);
// True when some non-empty entry of the list occurs in the name.
bool NameMatchesAny(const std::string& name, const std::vector<std::string>& list);

// The name filters: from "ConfigSearchBleName.ini" beside the program ([BLE_BASE] "current"
// names the section; its "spo2" and "z4w" keys hold ";"-separated fragments). True only when
// the file, "current" and the section's "spo2" value are all there; both lists stay empty
// otherwise and the caller takes the built-in ones.
bool LoadBleNameFilters(std::vector<std::string>& spo2List, std::vector<std::string>& wristList);
std::vector<std::string> BuiltInSpO2NameList();
std::vector<std::string> BuiltInWristNameList();
