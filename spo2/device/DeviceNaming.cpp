/*
 * Turns device names and maker texts into the type and company shown for a recording.
 * DeviceTypeFromName cuts the name at its first zero and asks GetCustomDeviceType for an INI
 * override. Only when the result equals the key does it strip the maker prefix and cap the length.
 * CompanyFromText strips its own prefix the same way, and IsAlnumText checks typed text against
 * the characters a device takes.
 */
#include "spo2/device/DeviceNaming.h"

#include "common/files/IniFile.h"
#include "common/files/Paths.h"

#include <filesystem>

namespace {

constexpr size_t DeviceTypeLimit = 31;

// With `prefix` + " " only the space goes; with `prefix` + anything else the prefix goes.
std::wstring DropMakerPrefix(std::wstring text, std::wstring_view prefix)
{
    if (!text.starts_with(prefix)) {
        return text;
    }
    // For "ZVR 12" only the space goes, giving "ZVR12"; for "ZVR12" the prefix goes, giving "12";
    // a text equal to the prefix becomes empty.
    if (text.size() > prefix.size() && text[prefix.size()] == L' ') {
        text.erase(prefix.size(), 1);
    } else {
        text.erase(0, prefix.size());
    }
    return text;
}

std::wstring UpToFirstZero(std::wstring_view text)
{
    return std::wstring(text.substr(0, text.find(L'\0')));
}

} // namespace

std::wstring GetCustomDeviceType(const std::wstring& name)
{
    if (name.empty()) {
        return name;
    }
    const std::filesystem::path file = Paths::ResolveExisting(L"CutomSet.ini");
    std::error_code error;
    if (!std::filesystem::is_regular_file(Paths::Reached(file), error)) {
        return name;
    }
    const CIniFile ini(Paths::ToWide(file).c_str());
    const std::wstring value = ini.GetString(L"DeviceType", name.c_str(), L"");
    if (value.empty()) {
        return name;
    }
    // Only an override is cut here; a name returned unchanged keeps its full length.
    return value.substr(0, DeviceTypeLimit);
}

std::wstring DeviceTypeFromName(std::wstring_view name)
{
    const std::wstring key = UpToFirstZero(name);
    const std::wstring custom = GetCustomDeviceType(key);
    // An override equal to the key looks the same as no override, so it falls through to prefix
    // stripping.
    if (custom != key) {
        return custom;
    }
    return DropMakerPrefix(key, L"ZVR").substr(0, DeviceTypeLimit);
}

std::wstring CompanyFromText(std::wstring_view text)
{
    return DropMakerPrefix(std::wstring(text), L"Tolvek");
}

bool IsAlnumText(std::wstring_view text)
{
    for (const wchar_t c : text) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool digit = c >= L'0' && c <= L'9';
        if (!letter && !digit && c != L' ' && c != L'_' && c != L'-' && c != L'+') {
            return false;
        }
    }
    return true;
}
