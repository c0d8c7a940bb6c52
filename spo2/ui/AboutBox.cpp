/*
 * Builds the About box's version line and matches key presses against the access code. The keys
 * are held in a ring of the last ten; Press writes a key and then advances the index, so the index
 * always points at the oldest key.
 */
#include "spo2/ui/AboutBox.h"

std::wstring AboutVersionText(std::wstring_view label, std::wstring_view customVersion)
{
    std::wstring text(label);
    // Without a custom version the built-in one is appended, and it brings its own leading blank.
    if (customVersion.empty()) {
        text += kAboutVersion;
    } else {
        text += L' ';
        text += customVersion;
    }
    return text;
}

bool AboutKeyRing::Press(std::uint8_t keyCode)
{
    const unsigned size = static_cast<unsigned>(m_ring.size());
    m_ring[m_index] = keyCode;
    m_index = (m_index + 1) % size;
    for (unsigned i = 0; i < kAccessCode.size(); ++i) {
        // Adding the ring's size first keeps the unsigned index from wrapping below zero. For
        // example, with the index at 3, code letter 0 is checked at slot 6 and letter 6 at slot 2,
        // which holds the newest key.
        const unsigned slot = (m_index + i + size - static_cast<unsigned>(kAccessCode.size())) % size;
        if (m_ring[slot] != static_cast<std::uint8_t>(kAccessCode[i]))
            return false;
    }
    return true;
}
