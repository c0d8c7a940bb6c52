// The section and key names of SpO2.ini and custom.ini, shared by every part of SpO2, and
// one table of them saying where each lives and what a missing key reads as.
#pragma once

#include <array>
#include <string>
#include <string_view>

// A declaration is enough because GetValueOrDefault takes the store by reference.
class CUnicodeIniFile;

namespace IniName {
// SpO2.ini
inline constexpr const wchar_t* General = L"General";
// This key lives in General. GetValueOrDefault returns its empty default both when the key is
// missing and when it is stored empty.
inline constexpr const wchar_t* Language = L"Language";
// Trend, SpO2, PR and PI have role Unused in the table, so FindSettingKey returns no entry for
// them whatever file or section is asked.
inline constexpr const wchar_t* Trend = L"Trend";
inline constexpr const wchar_t* SpO2 = L"SpO2";
inline constexpr const wchar_t* PR = L"PR";
inline constexpr const wchar_t* PI = L"PI";
inline constexpr const wchar_t* HeightUnit = L"Height Unit";
inline constexpr const wchar_t* WeightUnit = L"Weight Unit";
// The table gives this key a null default, so through GetValueOrDefault a missing or empty path
// reads as an empty string, and the caller decides what that means.
inline constexpr const wchar_t* AlarmSoundPath = L"Alarm Sound Path";
inline constexpr const wchar_t* PulseSound = L"Pulse Sound";
// With nothing stored, GetValueOrDefault yields "10".
inline constexpr const wchar_t* AlarmSoundPauseTime = L"Alarm Sound Pause Time";
// Window Height and Window Width have null defaults, so both read as empty until the keys are
// written.
inline constexpr const wchar_t* WindowHeight = L"Window Height";
inline constexpr const wchar_t* WindowWidth = L"Window Width";
// The stored key is the lower-case "btauth". FindSettingKey compares names exactly, so this
// spelling must match the table.
inline constexpr const wchar_t* BtAuth = L"btauth";
inline constexpr const wchar_t* PrefixAppTitle = L"Prefix App Title";
inline constexpr const wchar_t* BthDriverProvider = L"Bth Driver Provider";
inline constexpr const wchar_t* ReviewSignature = L"Review Signature";
// This name is both a Section row and the section of four keys; only the key rows can be looked
// up.
inline constexpr const wchar_t* SignatureInfo = L"Signature Info";
inline constexpr const wchar_t* SignatureFilename = L"Signature Filename";
inline constexpr const wchar_t* SignatureString = L"Signature String";
// Select Text and Select Picture default to "false", and an SpO2.ini boolean is on only for
// exactly "true".
inline constexpr const wchar_t* SelectText = L"Select Text";
inline constexpr const wchar_t* SelectPicture = L"Select Picture";
inline constexpr const wchar_t* DisplaySetting = L"Display Setting";
inline constexpr const wchar_t* ReviewAntiAliasing = L"Review Anti-aliasing";
inline constexpr const wchar_t* RealTimeAntiAliasing = L"Real Time Anti-aliasing";
// Hour defaults to "1" and Minute to "0", both in Display Setting.
inline constexpr const wchar_t* Hour = L"Hour";
inline constexpr const wchar_t* Minute = L"Minute";
inline constexpr const wchar_t* AllData = L"AllData";
// The six axis limits have null defaults, so a missing one reads as empty.
inline constexpr const wchar_t* MaxSpO2 = L"Max SpO2";
inline constexpr const wchar_t* MinSpO2 = L"Min SpO2";
inline constexpr const wchar_t* MaxPulse = L"Max Pulse";
inline constexpr const wchar_t* MinPulse = L"Min Pulse";
inline constexpr const wchar_t* MaxPI = L"Max PI";
inline constexpr const wchar_t* MinPI = L"Min PI";
// The three Enable names have role Unused and resolve to no entry.
inline constexpr const wchar_t* EnableSpO2 = L"Enable SpO2";
inline constexpr const wchar_t* EnablePulse = L"Enable Pulse";
inline constexpr const wchar_t* EnablePI = L"Enable PI";
inline constexpr const wchar_t* EmailInfo = L"Email Info";
inline constexpr const wchar_t* FromEmailAddress = L"FromEmailAddress";
// The stored key is spelled "FromEmailpassword", with a lower-case p, and exact comparison means
// the file must use that spelling.
inline constexpr const wchar_t* FromEmailPassword = L"FromEmailpassword";
inline constexpr const wchar_t* FromUserName = L"FromUserName";
inline constexpr const wchar_t* ToEmailAddress = L"ToEmailAddress";
inline constexpr const wchar_t* OrganName = L"OrganName";
inline constexpr const wchar_t* ProxyInfo = L"Proxy Info";
// Defaults to "0". The other Proxy Info keys default to empty.
inline constexpr const wchar_t* ProxyType = L"ProxyType";
inline constexpr const wchar_t* ProxyIp = L"ProxyIp";
inline constexpr const wchar_t* ProxyPort = L"ProxyPort";
inline constexpr const wchar_t* ProxyUsername = L"ProxyUsername";
inline constexpr const wchar_t* ProxyPassword = L"ProxyPassword";
inline constexpr const wchar_t* ColorScheme = L"ColorScheme";
// "Scan" names a section in SpO2.ini here and again a section in custom.ini through CustomScan. A
// lookup tells the two apart only by its SettingFile argument.
inline constexpr const wchar_t* Scan = L"Scan";
inline constexpr const wchar_t* Wired = L"Wired";
inline constexpr const wchar_t* Wireless = L"Wireless";
// WirelessMode and COM have null defaults, so a missing value reads as empty.
inline constexpr const wchar_t* WirelessMode = L"WirelessMode";
inline constexpr const wchar_t* Com = L"COM";
// Its only key is Port, which defaults to "8888".
inline constexpr const wchar_t* BleSocket = L"BLE Socket";
inline constexpr const wchar_t* Port = L"Port";
// "Password" names both this section and the key inside it. Because FindSettingKey matches role
// Key only, a lookup finds the key row, never the section row.
inline constexpr const wchar_t* PasswordSection = L"Password";
inline constexpr const wchar_t* ShowPassword = L"ShowPassword";
// The key's default is null, so a missing value reads as empty through GetValueOrDefault.
inline constexpr const wchar_t* PasswordKey = L"Password";
inline constexpr const wchar_t* QueryUserFile = L"Query User File";
// The stored key is lower case with spaces, and it must be matched exactly.
inline constexpr const wchar_t* QueryStringRelation = L"query string relation";
// The table marks this name Unused, so it resolves to no entry.
inline constexpr const wchar_t* CaseSensitive = L"case sensitive";
// custom.ini
inline constexpr const wchar_t* Demo = L"DEMO";
// Company and DeviceType in DEMO have null defaults.
inline constexpr const wchar_t* Company = L"Company";
inline constexpr const wchar_t* DeviceType = L"DeviceType";
// Shares the string "Scan" with the SpO2.ini section; SettingFile CustomIni selects this one.
inline constexpr const wchar_t* CustomScan = L"Scan";
inline constexpr const wchar_t* WirelessShow = L"WirelessShow";
// The null default makes a missing key read as empty, so only a present key has an effect.
inline constexpr const wchar_t* WirelessDefault = L"WirelessDefault";
inline constexpr const wchar_t* WirelessOld7dDevice = L"WirelessOld7dDevice";
inline constexpr const wchar_t* ReceiveSaveDataShow = L"ReceiveSaveDataShow";
// Like WirelessDefault, this key has a null default and reads as empty when missing.
inline constexpr const wchar_t* ReceiveSaveDataDefault = L"ReceiveSaveDataDefault";
inline constexpr const wchar_t* EnableRealConnect = L"EnableRealConnect";
inline constexpr const wchar_t* SaveData = L"SaveData";
inline constexpr const wchar_t* OnlyShowUnreceiveSaveData = L"OnlyShowUnreceiveSaveData";
// These three stored names begin with "b", which the constant names drop; lookups use the strings.
inline constexpr const wchar_t* AutoDeleteSegmentSaveData = L"bAutoDeleteSegmentSaveData";
inline constexpr const wchar_t* ManualDeleteSegmentSaveData = L"bManualDeleteSegmentSaveData";
inline constexpr const wchar_t* MergeSegmentData = L"bMergeSegmentData";
inline constexpr const wchar_t* Other = L"Other";
// The stored key is the lower-case "version", in the Other section, with an empty default.
inline constexpr const wchar_t* Version = L"version";
} // namespace IniName

// Section rows name a section, Key rows are the only ones FindSettingKey returns, and Unused rows
// list names that resolve to nothing.
enum class SettingRole { Section, Key, Unused };
// None appears only on Unused rows in the table.
enum class SettingFile { None, SpO2Ini, CustomIni };

// All the pointers in a row point at string literals, so the pointers that FindSettingKey returns
// stay valid for the whole run.
struct SettingName {
    // For a Key row this is the key's name within its section, and for a Section row the section's
    // own name.
    const wchar_t* name;
    // Decides whether FindSettingKey can return the row: only Key rows match.
    SettingRole role;
    // Keys with the same name in different files are kept apart by this field.
    SettingFile file;
    // The section a key lives in; null for sections and unused names.
    const wchar_t* section;
    // What a missing or empty key reads as; null where its absence has a meaning of its
    // own that the reader decides (a built-in file, the current axis range, "not set").
    const wchar_t* defaultValue;
};

namespace SettingTable {
using enum SettingRole;
using enum SettingFile;
using namespace IniName;

// SpO2.ini booleans are on only for exactly "true"; custom.ini switches are decimal, 0 off.
inline constexpr std::array<SettingName, 80> kNames{{
    {General, Section, SpO2Ini, nullptr, nullptr},
    {Language, Key, SpO2Ini, General, L""}, // empty: the language chooser runs
    {Trend, Unused, None, nullptr, nullptr},
    {SpO2, Unused, None, nullptr, nullptr},
    {PR, Unused, None, nullptr, nullptr},
    {PI, Unused, None, nullptr, nullptr},
    {HeightUnit, Key, SpO2Ini, General, L"0"},
    {WeightUnit, Key, SpO2Ini, General, L"0"},
    {AlarmSoundPath, Key, SpO2Ini, General, nullptr}, // missing: the built-in alarm sound
    {PulseSound, Key, SpO2Ini, General, L"false"},
    {AlarmSoundPauseTime, Key, SpO2Ini, General, L"10"},
    {WindowHeight, Key, SpO2Ini, General, nullptr},
    {WindowWidth, Key, SpO2Ini, General, nullptr},
    {BtAuth, Key, SpO2Ini, General, L""}, // empty: the built-in PIN
    {PrefixAppTitle, Key, SpO2Ini, General, L""},
    {BthDriverProvider, Key, SpO2Ini, General, L""},
    {ReviewSignature, Key, SpO2Ini, General, L"false"},
    {SignatureInfo, Section, SpO2Ini, nullptr, nullptr},
    {SignatureFilename, Key, SpO2Ini, SignatureInfo, L""},
    {SignatureString, Key, SpO2Ini, SignatureInfo, L""},
    {SelectText, Key, SpO2Ini, SignatureInfo, L"false"},
    {SelectPicture, Key, SpO2Ini, SignatureInfo, L"false"},
    {DisplaySetting, Section, SpO2Ini, nullptr, nullptr},
    {ReviewAntiAliasing, Key, SpO2Ini, DisplaySetting, L"false"},
    {RealTimeAntiAliasing, Key, SpO2Ini, DisplaySetting, L"false"},
    {Hour, Key, SpO2Ini, DisplaySetting, L"1"},
    {Minute, Key, SpO2Ini, DisplaySetting, L"0"},
    {AllData, Key, SpO2Ini, DisplaySetting, L"false"},
    {IniName::MaxSpO2, Key, SpO2Ini, DisplaySetting, nullptr}, // the axis ranges fall back to the current ones
    {MinSpO2, Key, SpO2Ini, DisplaySetting, nullptr},
    {MaxPulse, Key, SpO2Ini, DisplaySetting, nullptr},
    {MinPulse, Key, SpO2Ini, DisplaySetting, nullptr},
    {IniName::MaxPI, Key, SpO2Ini, DisplaySetting, nullptr},
    {MinPI, Key, SpO2Ini, DisplaySetting, nullptr},
    {EnableSpO2, Unused, None, nullptr, nullptr},
    {EnablePulse, Unused, None, nullptr, nullptr},
    {EnablePI, Unused, None, nullptr, nullptr},
    {EmailInfo, Section, SpO2Ini, nullptr, nullptr},
    {FromEmailAddress, Key, SpO2Ini, EmailInfo, L""},
    {FromEmailPassword, Key, SpO2Ini, EmailInfo, L""},
    {FromUserName, Key, SpO2Ini, EmailInfo, L""},
    {ToEmailAddress, Key, SpO2Ini, EmailInfo, L""},
    {OrganName, Key, SpO2Ini, EmailInfo, L""},
    {ProxyInfo, Section, SpO2Ini, nullptr, nullptr},
    {ProxyType, Key, SpO2Ini, ProxyInfo, L"0"},
    {ProxyIp, Key, SpO2Ini, ProxyInfo, L""},
    {ProxyPort, Key, SpO2Ini, ProxyInfo, L""},
    {ProxyUsername, Key, SpO2Ini, ProxyInfo, L""},
    {ProxyPassword, Key, SpO2Ini, ProxyInfo, L""},
    {ColorScheme, Key, SpO2Ini, General, nullptr},
    {Scan, Section, SpO2Ini, nullptr, nullptr},
    {Wired, Key, SpO2Ini, Scan, L"false"},
    {Wireless, Key, SpO2Ini, Scan, L"false"},
    {WirelessMode, Key, SpO2Ini, Scan, nullptr},
    {Com, Key, SpO2Ini, Scan, nullptr},
    {BleSocket, Section, SpO2Ini, nullptr, nullptr},
    {Port, Key, SpO2Ini, BleSocket, L"8888"},
    {PasswordSection, Section, SpO2Ini, nullptr, nullptr},
    {ShowPassword, Key, SpO2Ini, PasswordSection, L"0"},
    {PasswordKey, Key, SpO2Ini, PasswordSection, nullptr}, // empty: the default password's digest is written
    {QueryUserFile, Section, SpO2Ini, nullptr, nullptr},
    {QueryStringRelation, Key, SpO2Ini, QueryUserFile, nullptr},
    {CaseSensitive, Unused, None, nullptr, nullptr},
    {Demo, Section, CustomIni, nullptr, nullptr},
    {Company, Key, CustomIni, Demo, nullptr},
    {DeviceType, Key, CustomIni, Demo, nullptr},
    {CustomScan, Section, CustomIni, nullptr, nullptr},
    {WirelessShow, Key, CustomIni, CustomScan, L"1"},
    {WirelessDefault, Key, CustomIni, CustomScan, nullptr}, // only a present key overrides
    {WirelessOld7dDevice, Key, CustomIni, CustomScan, L"1"},
    {ReceiveSaveDataShow, Key, CustomIni, CustomScan, L"1"},
    {ReceiveSaveDataDefault, Key, CustomIni, CustomScan, nullptr}, // only a present key locks
    {EnableRealConnect, Key, CustomIni, CustomScan, L"1"},
    {SaveData, Section, CustomIni, nullptr, nullptr},
    {OnlyShowUnreceiveSaveData, Key, CustomIni, SaveData, L"1"},
    {AutoDeleteSegmentSaveData, Key, CustomIni, SaveData, L"0"},
    {ManualDeleteSegmentSaveData, Key, CustomIni, SaveData, L"0"},
    {MergeSegmentData, Key, CustomIni, SaveData, L"1"},
    {Other, Section, CustomIni, nullptr, nullptr},
    {Version, Key, CustomIni, Other, L""},
}};
} // namespace SettingTable

// The table entry of a key, or null when the table does not know it.
const SettingName* FindSettingKey(SettingFile file, std::wstring_view section, std::wstring_view key);

// The stored value, or the table's default when the key is missing or empty (an empty
// string when the table has none).
std::wstring GetValueOrDefault(const CUnicodeIniFile& store, SettingFile file, const std::wstring& section,
                               const std::wstring& key);
