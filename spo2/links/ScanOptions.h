// What the device scan takes from the command line: the switches of the link choice, the
// Bluetooth ports named by hand and the device type and ID to write into found devices; and
// the switches custom.ini turns parts of the scan off with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Each switch is on exactly when its option's value is "true".
bool IsTryConnectAllSerialPorts();
bool IsManualSelectCom();
bool IsManualAddBthDevice();

// The decimal number at the front of a text after blanks and a plus sign, 0 when there is
// none (a typed port number, an item of "ManualBthCom"); stops growing before it overflows.
int LeadingDecimalNumber(std::wstring_view text);

// A custom.ini [Scan] switch that is present, not empty and holds the number 0: the part of
// the scan it names is turned off.
bool CustomScanSwitchIsZero(const wchar_t* key);

// The ports of option "ManualBthCom": every item that ends with ";" and starts with "com" in
// any case gives the number after those letters ("com5;COM12;" gives 5 and 12; a last item
// without ";" is ignored, as are items without a positive number).
void GetManualBthComPorts(std::vector<int>& ports);

// A six-byte address written most significant byte first (byte 0 is the first written byte)
// as the 64-bit value the system stack uses: byte 5 in bits 0-7 ... byte 0 in bits 40-47.
uint64_t ReverseBdAddr(const uint8_t address[6]);

// The device type and ID the scan writes into every device it identifies.
struct AutoSetOptions {
    bool setType = false;
    bool setId = false;
    std::string typeText;   // ANSI, at most 12 characters
    std::string idText;     // ANSI, exactly 7 characters, right-aligned with leading blanks
};

inline constexpr size_t AutoSetTypeLimit = 12;
inline constexpr size_t AutoSetIdLength = 7;

// Reads options "AutoSetDevType" and "AutoSetDevID". A value holding anything but ASCII
// letters, digits, space, "_", "-" and "+" is refused and the refusal logged; a refused type
// leaves the ID option unread. Longer values are cut to the limits above.
void ReadAutoSetOptions(bool& typeFlag, bool& idFlag, std::string& typeText, std::string& idText);
AutoSetOptions ReadAutoSetOptions();
