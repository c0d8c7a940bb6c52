// One INI file shared with other programs or the installation, read and written through
// the private-profile engine; SpO2 and Talvix both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A point and a rectangle as they are kept in a data block: 32-bit fields in memory order.
struct IniPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct IniRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Every operation hands its path unchanged to the engine. A null section or key makes
// reads return their default and writes fail; numbers take a base of 2, 8 or 16, any
// other base meaning 10.
class CIniFile {
public:
    explicit CIniFile(const wchar_t* path = nullptr);
    virtual ~CIniFile() = default;
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // A null path empties the stored one.
    void SetPathName(const wchar_t* path);
    std::wstring GetPathName() const;

    // The whole value, however long, or the default (empty when null).
    std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue = nullptr) const;
    // The same into value, in the memory it holds (see PrivateProfile::GetPrivateProfileValue).
    void GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, std::wstring& value) const;
    // A null value writes an empty one.
    bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    bool AppendString(const wchar_t* section, const wchar_t* key, const wchar_t* text) const;

    // Splits the value at the delimiter (an empty delimiter keeps it whole), optionally
    // trimming blanks, tabs, CR and LF off each item.
    void GetArray(const wchar_t* section, const wchar_t* key, std::vector<std::wstring>& items,
                  const wchar_t* delimiter = L",", bool trim = true) const;
    // Joins the first count items (all when negative).
    bool WriteArray(const wchar_t* section, const wchar_t* key, const std::vector<std::wstring>& items,
                    int count = -1, const wchar_t* delimiter = L",") const;

    // At most 64 characters are read; missing or empty: the default.
    int GetInt(const wchar_t* section, const wchar_t* key, int defaultValue, int base = 10) const;
    bool WriteInt(const wchar_t* section, const wchar_t* key, int value, int base = 10) const;
    unsigned GetUInt(const wchar_t* section, const wchar_t* key, unsigned defaultValue, int base = 10) const;
    bool WriteUInt(const wchar_t* section, const wchar_t* key, unsigned value, int base = 10) const;
    bool IncreaseInt(const wchar_t* section, const wchar_t* key, int increase = 1, int base = 10) const;
    bool IncreaseUInt(const wchar_t* section, const wchar_t* key, unsigned increase = 1, int base = 10) const;

    // "true" or "yes" in any case, or a non-zero number; empty: the default.
    bool GetBool(const wchar_t* section, const wchar_t* key, bool defaultValue) const;
    bool WriteBool(const wchar_t* section, const wchar_t* key, bool value) const;
    bool InvertBool(const wchar_t* section, const wchar_t* key) const;

    double GetDouble(const wchar_t* section, const wchar_t* key, double defaultValue) const;
    // "%f", or with that many decimals for a precision above 0.
    bool WriteDouble(const wchar_t* section, const wchar_t* key, double value, int precision = -1) const;
    bool IncreaseDouble(const wchar_t* section, const wchar_t* key, double increase, int precision = -1) const;

    wchar_t GetChar(const wchar_t* section, const wchar_t* key, wchar_t defaultValue) const;
    bool WriteChar(const wchar_t* section, const wchar_t* key, wchar_t value) const;

    // The value as hexadecimal byte pairs from a byte offset: 0 when it is not hexadecimal
    // or the offset is past its end; without a buffer the number of bytes available, else
    // the number converted into it.
    size_t GetDataBlock(const wchar_t* section, const wchar_t* key, void* buffer, size_t size,
                        size_t offset = 0) const;
    bool WriteDataBlock(const wchar_t* section, const wchar_t* key, const void* data, size_t size) const;
    bool AppendDataBlock(const wchar_t* section, const wchar_t* key, const void* data, size_t size) const;
    IniPoint GetPoint(const wchar_t* section, const wchar_t* key, IniPoint defaultValue) const;
    bool WritePoint(const wchar_t* section, const wchar_t* key, IniPoint value) const;
    IniRect GetRect(const wchar_t* section, const wchar_t* key, IniRect defaultValue) const;
    bool WriteRect(const wchar_t* section, const wchar_t* key, IniRect value) const;

    // The raw "key=value" lines of a section, its keys, and every section name.
    void ListSectionLines(const wchar_t* section, std::vector<std::wstring>& lines) const;
    void ListKeys(const wchar_t* section, std::vector<std::wstring>& keys) const;
    void ListSections(std::vector<std::wstring>& sections) const;

    bool HasSection(const wchar_t* section) const;
    bool HasKey(const wchar_t* section, const wchar_t* key) const;
    bool DeleteSection(const wchar_t* section) const;
    bool DeleteKey(const wchar_t* section, const wchar_t* key) const;

    // The source is read before the target is replaced, so a failed read loses nothing.
    bool CopySection(const wchar_t* source, const wchar_t* target, bool failIfExists) const;
    bool CopyKey(const wchar_t* sourceSection, const wchar_t* sourceKey, const wchar_t* targetSection,
                 const wchar_t* targetKey, bool failIfExists) const;
    bool MoveSection(const wchar_t* source, const wchar_t* target, bool failIfExists = true) const;
    bool MoveKey(const wchar_t* sourceSection, const wchar_t* sourceKey, const wchar_t* targetSection,
                 const wchar_t* targetKey, bool failIfExists = true) const;

private:
    const wchar_t* Path() const { return m_path ? m_path->c_str() : nullptr; }
    // Reads at most 64 characters, as the numeric reads do.
    std::wstring GetShortString(const wchar_t* section, const wchar_t* key) const;
    std::vector<std::wstring> ReadList(bool sectionNames, const wchar_t* section) const;

    std::optional<std::wstring> m_path;
};
