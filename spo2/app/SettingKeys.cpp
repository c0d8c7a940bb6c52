/*
 * Looks up keys in SettingTable::kNames by a linear scan, and reads stored values with the table's
 * default as fallback.
 */
#include "spo2/app/SettingKeys.h"

#include "spo2/app/UnicodeIniFile.h"

const SettingName* FindSettingKey(SettingFile file, std::wstring_view section, std::wstring_view key)
{
    for (const SettingName& entry : SettingTable::kNames) {
        // Only Key rows can match, so a name that appears as a section or as unused is never
        // found.
        if (entry.role == SettingRole::Key && entry.file == file && entry.section == section && entry.name == key) {
            return &entry;
        }
    }
    return nullptr;
}

std::wstring GetValueOrDefault(const CUnicodeIniFile& store, SettingFile file, const std::wstring& section,
                               const std::wstring& key)
{
    std::wstring value;
    // A value stored as empty counts as missing. For example, Port stored as "" in BLE Socket
    // reads as "8888".
    if (store.GetValue(section, key, value) && !value.empty()) {
        return value;
    }
    const SettingName* entry = FindSettingKey(file, section, key);
    // An unknown key and a key whose default is null both read as an empty string.
    return entry && entry->defaultValue ? entry->defaultValue : L"";
}
