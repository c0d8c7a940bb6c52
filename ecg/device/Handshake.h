// The time challenge's answer: a keyed routine that recorder and program share. The key is
// the hexadecimal value of Settings.ini [SYSTEM] HANDSHAKEKEY; it is never shown or logged.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string>

inline constexpr const wchar_t* kHandshakeKeyName = L"HANDSHAKEKEY";

// The key bytes; empty when the value is missing, empty or not whole hexadecimal bytes.
QByteArray ReadHandshakeKey(const std::wstring& settingsPath);

// HMAC-SHA-256 of the eight challenge bytes under the key: its first eight bytes with bit 7
// cleared. False, leaving the answer zeroed, without a key.
bool HandshakeScramble(const std::array<uint8_t, 8>& challenge, std::array<uint8_t, 8>& answer,
                       const QByteArray& key);
