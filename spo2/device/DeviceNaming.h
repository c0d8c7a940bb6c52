// How a device's name and maker text become the device type and company of a recording:
// the installation's overrides in "CutomSet.ini" and the maker prefixes the devices send.
#pragma once

#include <string>
#include <string_view>

// The override of a device name from "CutomSet.ini" in the program folder, section
// "DeviceType", key = the name; the name itself when the file is missing or the value empty.
// An override is cut to 31 characters.
std::wstring GetCustomDeviceType(const std::wstring& name);

// The device type of a name (up to its first zero): a "CutomSet.ini" override wins;
// otherwise a leading "ZVR" is dropped ("ZVR " loses only its space). At most 31 characters.
std::wstring DeviceTypeFromName(std::wstring_view name);

// The maker text of a company reply (7 characters): a leading "Tolvek" is dropped, and
// "Tolvek " loses only its space.
std::wstring CompanyFromText(std::wstring_view text);

// True when every character is an ASCII letter or digit, a space, "_", "-" or "+" (true for
// the empty text): what a device accepts as its type or ID.
bool IsAlnumText(std::wstring_view text);
