// The command-line options of SpO2 (--key=value), read once at start-up and afterwards
// only looked up.
#pragma once

#include <map>
#include <string>

class OptionMap {
public:
    // The value given for a key, or the empty string; a look-up never changes the map.
    std::wstring Value(const std::wstring& key) const;
    // A switch is on only when its value is exactly "true".
    bool IsTrue(const std::wstring& key) const { return Value(key) == L"true"; }
    bool Has(const std::wstring& key) const { return m_values.count(key) != 0; }
    size_t Count() const { return m_values.size(); }

    void Set(const std::wstring& key, const std::wstring& value) { m_values[key] = value; }
    void Clear() { m_values.clear(); }
    const std::map<std::wstring, std::wstring>& Entries() const { return m_values; }

private:
    std::map<std::wstring, std::wstring> m_values;
};

// The process-wide option map.
OptionMap& GetOptions();

// The switches EnableSetDevUID and FD&DTCmd of the process-wide map.
bool IsOptionEnableSetDevUID();
bool IsOptionFDDTCmd();

// Fills the process-wide map from the program's own argument vector (main's argv, in the
// locale's UTF-8). The arguments are not echoed anywhere: some values are secrets (the
// Bluetooth PIN of btauth). False, with the map untouched, when there is no vector.
bool ParseCommandLine(int argc, const char* const* argv);

// Fills the option map from an argument vector; argument 0 (the program path) is skipped.
// An argument is an option when it begins with "--" and has an "=" after the key's first
// character; the key runs to the first "=", the value is the rest. Later keys win.
void ParseOptions(int argc, const wchar_t* const* argv);
void ParseOptions(int argc, const char* const* argv);
