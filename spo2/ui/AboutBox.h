// What the About box decides without widgets: its version line and the key ring that
// opens the maker's logo dialog when the last seven keys spell the access code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The version the program reports, with its leading blank.
inline constexpr std::wstring_view kAboutVersion = L" 3.1.0.4";

// The version line: the label, then the program's version, or a blank and custom.ini's
// [Other] "version" when that is set.
std::wstring AboutVersionText(std::wstring_view label, std::wstring_view customVersion);

// The last ten key codes pressed in one About box. Key codes are those of the keys as
// Windows numbers them: the main keyboard's digit keys are the ASCII digits, the keypad's
// are 0x60..0x69 and never match.
class AboutKeyRing {
public:
    static constexpr std::string_view kAccessCode = "3649167";

    // Stores the key; true when the last seven keys, oldest first, spell the code.
    bool Press(std::uint8_t keyCode);

private:
    // Zero-filled, so the keys before the first seven can never complete the code.
    std::array<std::uint8_t, 10> m_ring{};
    unsigned m_index = 0;
};
