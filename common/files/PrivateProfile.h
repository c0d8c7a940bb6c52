// Our own private-profile engine: the INI files SpO2 shares with other programs, read and
// written with the rules of the Windows private-profile functions.
//
// Sections ("[name]") and keys ("key=value") are matched ignoring case; names (in the file
// and as given) and values are trimmed of blanks, and one pair of enclosing quotes is taken off a value when it is
// read. Lines starting with ";" are comments. A file is UTF-16LE when it starts with
// FF FE, UTF-8 when it starts with EF BB BF, and otherwise text in the ANSI code page;
// writes keep its encoding, create new files as ANSI text, and leave every line they do
// not change as it was. File names are Windows-style paths, resolved against the program
// folder ignoring case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace PrivateProfile {

// The value of the key, or the default (trailing blanks removed; null is empty) when the
// file, section or key is missing. A null key lists the section's keys and a null section
// lists the section names, each ending in a zero, the list in one more. The result is cut
// to fit the buffer; returns the characters copied without the final zero (size - 1 when
// a value was cut, size - 2 when a list was).
uint32_t GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                 wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// The whole value of the key, however long, as GetPrivateProfileString gives it with room
// enough, or the default likewise (a null section or key reads the default): one read, for a
// value of megabytes too.
std::wstring GetPrivateProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                    const wchar_t* fileName);
// The same into value, in the memory it holds when that is enough: a value the caller keeps (a
// setting read at a start) is made once, where it stays, and a value of megabytes read again
// into it costs no new memory. Memory far larger than the value is let go.
void GetPrivateProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                            std::wstring& value, const wchar_t* fileName);

// The leading decimal number of the value (an optional sign first; no digits: 0), or the
// default when the key is missing.
uint32_t GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* fileName);

// The section's entry lines ("key=value"), each ending in a zero, the list in one more.
// Returns the characters copied without the final zero (size - 2 when cut).
uint32_t GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// The names of all sections in file order, as a list like GetPrivateProfileSection's.
uint32_t GetPrivateProfileSectionNames(wchar_t* buffer, uint32_t size, const wchar_t* fileName);

// Sets the key (adding it, its section and the file when missing). A null key deletes the
// section, a null value deletes the key. False when the section or file name is null or
// the file cannot be read or written (errno tells why); a file that exists but cannot be read
// is never written over.
bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* fileName);

// Replaces the section's lines with the given list (lines each ending in a zero, the list
// in one more); a null list deletes the section.
bool WritePrivateProfileSection(const wchar_t* section, const wchar_t* lines, const wchar_t* fileName);

// One file's bytes in memory, read and changed by the rules above, for a caller that asks
// many questions of one file without it being read again for each (the fuzz target, for
// one). The file functions give the same answers and write the same bytes.
class ProfileText {
public:
    explicit ProfileText(std::string_view bytes);
    ~ProfileText();
    ProfileText(const ProfileText&) = delete;
    ProfileText& operator=(const ProfileText&) = delete;

    uint32_t GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                       uint32_t size) const;
    uint32_t GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const;
    uint32_t GetSection(const wchar_t* section, wchar_t* buffer, uint32_t size) const;
    uint32_t GetSectionNames(wchar_t* buffer, uint32_t size) const;
    // False, and no change, for a null section.
    bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    bool WriteSection(const wchar_t* section, const wchar_t* lines);

    bool Modified() const;
    // The bytes a write to the file leaves there.
    std::string Bytes() const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace PrivateProfile
