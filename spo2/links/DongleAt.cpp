/*
 * Turns the dongle's AT dialogue into pure functions: a command string per step, and for each
 * awaited step a rule that classifies the text received so far as Wait, Success or Failure, so a
 * caller can apply the rule again after every read until it stops waiting. The list replies of
 * steps 4 and 5 are cut into lines, which the service and characteristic searches then scan. Scan
 * reports are checked for completeness with device names blanked, then split into name and address
 * entries. The name filters come from an INI section that another key names; they are split on ";"
 * and matched as substrings.
 */
#include "spo2/links/DongleAt.h"

#include "common/text/CodePage.h"
#include "common/files/IniFile.h"
#include "common/files/Paths.h"

#include <array>
#include <filesystem>

namespace DongleAt {

namespace {

constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view NameTag = "OK+NAME:";

bool EndsWith(std::string_view text, std::string_view tail)
{
    // The size test comes first: without it the subtraction would wrap, and substr would throw
    // std::out_of_range whenever the tail is longer than the text.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The lines of a body that end with CR LF; a last fragment without one is left out.
std::vector<std::string> TerminatedLines(std::string_view body)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Each search resumes after the previous CR LF; "A\r\nB\r\nC" gives "A" and "B", and a body
    // without any CR LF gives no lines.
    for (size_t end = body.find(CrLf); end != std::string_view::npos; end = body.find(CrLf, start)) {
        lines.emplace_back(body.substr(start, end - start));
        start = end + CrLf.size();
    }
    return lines;
}

// The text with every device name blanked out by zero bytes, so that no reply tag is found
// inside one or across its edges.
std::string WithoutNames(std::string_view text)
{
    std::string masked(text);
    size_t at = 0;
    // Only the name bytes are zeroed; the tag and the CR LF stay, and the search resumes at that
    // CR LF. A name without a CR LF blanks the rest of the text. No tag holds a zero byte, so no
    // tag can match across a blanked span.
    while ((at = masked.find(NameTag, at)) != std::string::npos) {
        const size_t nameStart = at + NameTag.size();
        size_t end = masked.find(CrLf, nameStart);
        if (end == std::string::npos) {
            end = masked.size();
        }
        std::fill(masked.begin() + static_cast<std::ptrdiff_t>(nameStart), masked.begin() + static_cast<std::ptrdiff_t>(end), '\0');
        at = end;
    }
    return masked;
}

} // namespace

std::string CommandText(int step, std::string_view argument)
{
    // Step 2 and NoStep fall to the default and give an empty command.
    switch (step) {
    case Reset:
        return "AT";
    case Discover:
        return "AT+DISC?";
    case Connect:
        return "AT+CO" + std::string(argument);
    case FindServices:
        return "AT+FINDSERVICES?";
    case FindChars:
        return "AT+FINDALLCHARS?";
    case NotifyOn:
        return "AT+NOTIFY_ON" + std::string(argument);
    default:
        return {};
    }
}

bool IsResetReply(std::string_view text)
{
    // "OK+LOST" does not end in "OK", so it needs its own test; any text whose last two bytes are
    // "OK" passes.
    return EndsWith(text, "OK") || EndsWith(text, "OK+LOST");
}

Reply ClassifyConnectReply(std::string_view text)
{
    if (text.size() < ConnectReplyMinimum) {
        return Reply::Wait;
    }
    constexpr std::string_view connected = "OK+CONN";
    constexpr std::string_view failed = "OK+CONNF";
    const size_t first = text.find(connected);
    // Traced on "OK+CO00AOK+CONN": the first "OK+CONN" is at 8, and 8 + 7 = 15 is the size, so
    // Success. "OK+CO00AOK+CONNF" fails this test, and because its "OK+CONNF" ends exactly at 16
    // it fails the next one too, so it waits.
    if (first != std::string_view::npos && first + connected.size() == text.size()) {
        return Reply::Success;
    }
    const size_t failure = text.find(failed);
    if (failure != std::string_view::npos && failure + failed.size() < text.size()) {
        return Reply::Failure;
    }
    return Reply::Wait;
}

ListReply ClassifyListReply(std::string_view text)
{
    ListReply result;
    // Two frame lines need at least 112 characters, so shorter text always waits.
    if (text.size() < 2 * FrameLineLength) {
        return result;
    }
    const std::string stars(FrameLineLength, '*');
    const size_t first = text.find(stars);
    const size_t last = text.rfind(stars);
    // The first and last matches must differ; when they overlap, as inside a longer run of stars,
    // the body is empty but the reply is still Success.
    if (first != std::string_view::npos && first != last) {
        const size_t bodyStart = first + FrameLineLength;
        const std::string_view body = last > bodyStart ? text.substr(bodyStart, last - bodyStart) : std::string_view();
        result.reply = Reply::Success;
        result.framed = true;
        result.lines = TerminatedLines(body);
        return result;
    }
    const std::string equals(FrameLineLength, '=');
    const size_t firstError = text.find(equals);
    // An error frame gives Failure with framed false and no lines; text with neither frame waits.
    if (firstError != std::string_view::npos && firstError != text.rfind(equals)) {
        result.reply = Reply::Failure;
    }
    return result;
}

bool HasSerialService(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (EndsWith(line, "FF12")) {
            return true;
        }
    }
    return false;
}

Characteristics FindCharacteristics(const std::vector<std::string>& lines)
{
    Characteristics found;
    for (const std::string& line : lines) {
        if (EndsWith(line, "FF01")) {
            found.hasWrite = true;
            // "WN" wins when a line holds both; with neither, the prefix has no property. A later
            // FF01 line replaces an earlier one's prefix.
            const char* property = Contains(line, "WN") ? "WN" : Contains(line, "WR") ? "WR" : "";
            // A line starting "0025" and containing "WR" gives "AT+SEND_DATAWR0025".
            found.sendPrefix = "AT+SEND_DATA" + std::string(property) + line.substr(0, 4);
        } else if (EndsWith(line, "FF02")) {
            found.hasNotify = true;
            found.notifyHandle = line.substr(0, 4);
        }
    }
    return found;
}

Reply ClassifyNotifyReply(std::string_view text)
{
    // Each tag below is 10 characters long, so shorter text cannot hold one.
    if (text.size() < 10) {
        return Reply::Wait;
    }
    // Success is tested first, so text holding both a success and an error tag counts as Success.
    if (Contains(text, "OK+DATA-OK")) {
        return Reply::Success;
    }
    if (Contains(text, "OK+DATA-ER") || Contains(text, "OK+SEND-ER")) {
        return Reply::Failure;
    }
    return Reply::Wait;
}

bool IsScanReportComplete(std::string_view text)
{
    const std::string outside = WithoutNames(text);
    const size_t start = outside.find("OK+DISCS");
    const size_t end = outside.find("OK+DISCE");
    // Only the first of each tag counts: a stray "OK+DISCE" before the first "OK+DISCS" keeps the
    // report incomplete however much follows.
    return start != std::string::npos && end != std::string::npos && start < end;
}

std::vector<ScanEntry> ParseScanReport(std::string_view text)
{
    static constexpr std::array<std::string_view, 4> AddressTags = {"OK+DIS0:", "OK+DIS1:", "OK+DIS2:", "OK+DISN:"};
    constexpr size_t AddressLength = 12;

    std::vector<ScanEntry> entries;
    size_t segment = 0;
    // segment starts just past the previous entry's CR LF, so an address is sought only between
    // that point and the entry's own tag, and name bytes are never searched for tags.
    for (size_t tag = text.find(NameTag, segment); tag != std::string_view::npos; tag = text.find(NameTag, segment)) {
        const size_t nameStart = tag + NameTag.size();
        const size_t end = text.find(CrLf, nameStart);
        if (end == std::string_view::npos) {
            break;
        }
        ScanEntry entry;
        entry.name = std::string(text.substr(nameStart, end - nameStart));
        const std::string_view before = text.substr(segment, tag - segment);
        // Tags are tried in list order, not text order, and the first one found decides: if fewer
        // than 12 characters follow it, the address stays empty and the other tags are not tried.
        for (const std::string_view addressTag : AddressTags) {
            const size_t at = before.find(addressTag);
            if (at == std::string_view::npos) {
                continue;
            }
            const std::string_view address = before.substr(at + addressTag.size(), AddressLength);
            if (address.size() == AddressLength) {
                // The tag's last letter but one is the address type: "0", "1", "2" or "N".
                entry.address = std::string(1, addressTag[addressTag.size() - 2]) + std::string(address);
            }
            break;
        }
        entries.push_back(std::move(entry));
        segment = end + CrLf.size();
    }
    return entries;
}

} // namespace DongleAt

std::vector<std::string> SplitText(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end = text.find(delimiter); end != std::string::npos; end = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

bool NameMatchesAny(const std::string& name, const std::vector<std::string>& list)
{
    for (const std::string& fragment : list) {
        // Empty fragments are skipped, so the empty piece a trailing ";" leaves does not match
        // every name; matching is a case-sensitive substring search.
        if (!fragment.empty() && name.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr size_t FilterValueLimit = 499;

std::wstring TrimBlanks(const std::wstring& text)
{
    constexpr const wchar_t* blanks = L" \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string FilterValue(const CIniFile& ini, const std::wstring& section, const wchar_t* key)
{
    // A missing key reads as the empty default; the value is trimmed, converted to ANSI and cut to
    // 499 bytes.
    std::string value = CodePage::WideToAnsi(TrimBlanks(ini.GetString(section.c_str(), key, L"")));
    if (value.size() > FilterValueLimit) {
        value.resize(FilterValueLimit);
    }
    return value;
}

} // namespace

bool LoadBleNameFilters(std::vector<std::string>& spo2List, std::vector<std::string>& wristList)
{
    // Cleared first, so every false return leaves both lists empty.
    spo2List.clear();
    wristList.clear();
    const std::filesystem::path file = Paths::ResolveExisting(L"ConfigSearchBleName.ini");
    std::error_code error;
    // The error_code overload turns a failing file-system query into a false return instead of an
    // exception.
    if (!std::filesystem::is_regular_file(Paths::Reached(file), error)) {
        return false;
    }
    const CIniFile ini(Paths::ToWide(file).c_str());
    const std::wstring current = TrimBlanks(ini.GetString(L"BLE_BASE", L"current", L""));
    if (current.empty()) {
        return false;
    }
    const std::string spo2 = FilterValue(ini, current, L"spo2");
    if (spo2.empty()) {
        return false;
    }
    spo2List = SplitText(spo2, ';');
    // "z4w" may be missing: an empty value splits into one empty fragment, which NameMatchesAny
    // ignores.
    wristList = SplitText(FilterValue(ini, current, L"z4w"), ';');
    return true;
}

std::vector<std::string> BuiltInSpO2NameList()
{
    return {"SpO2"};
}

std::vector<std::string> BuiltInWristNameList()
{
    // Both fragments contain "SpO2", so any name matching this list also matches the built-in SpO2
    // list.
    return {"SpO209", "SpO210"};
}
