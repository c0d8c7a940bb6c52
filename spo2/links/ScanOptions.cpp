/*
 * Reads the scan's settings from the program options and from custom.ini's scan section, and turns
 * their raw text into numbers, port lists and fixed-width ANSI fields. LeadingDecimalNumber is the
 * one number parser, used for the custom.ini switches, the "ManualBthCom" items and typed port
 * numbers. ReadAutoSetOptions checks and shapes the type and ID text once, so the probing code can
 * copy it into device commands unchanged. Nothing here keeps state between calls; each call reads
 * the current option values again.
 */
#include "spo2/links/ScanOptions.h"

#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/DeviceNaming.h"

#include <algorithm>
#include <cwctype>

bool IsTryConnectAllSerialPorts()
{
    return GetOptions().IsTrue(L"TryConnectAllSerialPorts");
}

bool IsManualSelectCom()
{
    return GetOptions().IsTrue(L"ManualSelectCom");
}

bool IsManualAddBthDevice()
{
    return GetOptions().IsTrue(L"ManualAddBthDevice");
}

int LeadingDecimalNumber(std::wstring_view text)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) {
        ++at;
    }
    if (at < text.size() && text[at] == L'+') {
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        // Digits stop counting once the value reaches 1e9, so the long long cannot overflow. For
        // "12345678901" the tenth digit gives 1234567890, the eleventh is skipped, and the result
        // is clamped to 1000000000.
        if (value < 1000000000LL) {
            value = value * 10 + (text[at] - L'0');
        }
    }
    return static_cast<int>(std::min(value, 1000000000LL));
}

bool CustomScanSwitchIsZero(const wchar_t* key)
{
    std::wstring value;
    GetCustomIni().GetValue(IniName::CustomScan, key, value);
    // Because a non-numeric value such as "off" also parses as 0, it turns the part off too; only
    // a missing or empty value leaves it on.
    return !value.empty() && LeadingDecimalNumber(value) == 0;
}

namespace {

bool StartsWithComIgnoringCase(std::wstring_view item)
{
    return item.size() >= 3 && std::towlower(static_cast<wint_t>(item[0])) == L'c' &&
           std::towlower(static_cast<wint_t>(item[1])) == L'o' && std::towlower(static_cast<wint_t>(item[2])) == L'm';
}

} // namespace

void GetManualBthComPorts(std::vector<int>& ports)
{
    ports.clear();
    const std::wstring value = GetOptions().Value(L"ManualBthCom");
    size_t start = 0;
    for (size_t end = value.find(L';'); end != std::wstring::npos; end = value.find(L';', start)) {
        const std::wstring_view item = std::wstring_view(value).substr(start, end - start);
        start = end + 1;
        // Leading blanks and a plus sign after the letters are skipped by the parser, so "com 7;"
        // and "COM+7;" both give 7. Duplicates are kept.
        if (!StartsWithComIgnoringCase(item)) {
            continue;
        }
        const int port = LeadingDecimalNumber(item.substr(3));
        if (port > 0) {
            ports.push_back(port);
        }
    }
}

uint64_t ReverseBdAddr(const uint8_t address[6])
{
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i) {
        // Each byte is shifted in below the earlier ones; bytes 01 02 03 04 05 06 give
        // 0x010203040506.
        value = (value << 8) | address[i];
    }
    return value;
}

void ReadAutoSetOptions(bool& typeFlag, bool& idFlag, std::string& typeText, std::string& idText)
{
    typeFlag = false;
    idFlag = false;
    typeText.clear();
    idText.clear();

    const std::wstring type = GetOptions().Value(L"AutoSetDevType");
    if (!type.empty()) {
        if (!IsAlnumText(type)) {
            WriteLog(GetLngText(STR_DeviceTypeInputLimit));
            return;
        }
        typeFlag = true;
        // Only ASCII passed the check, so the ANSI text has one byte per character.
        typeText = CodePage::WideToAnsi(std::wstring_view(type).substr(0, AutoSetTypeLimit));
    }

    const std::wstring id = GetOptions().Value(L"AutoSetDevID");
    if (!id.empty()) {
        if (!IsAlnumText(id)) {
            WriteLog(GetLngText(STR_DeviceIDInputLimit));
            return;
        }
        idFlag = true;
        // Only leading blanks are removed, then at most 7 characters are kept and padded on the
        // left to 7. For "  42" the kept text is "42" and idText is five blanks then "42".
        const size_t first = id.find_first_not_of(L' ');
        const std::wstring kept = first == std::wstring::npos ? std::wstring() : id.substr(first, AutoSetIdLength);
        idText = std::string(AutoSetIdLength - kept.size(), ' ') + CodePage::WideToAnsi(kept);
    }
}

AutoSetOptions ReadAutoSetOptions()
{
    AutoSetOptions options;
    ReadAutoSetOptions(options.setType, options.setId, options.typeText, options.idText);
    return options;
}
