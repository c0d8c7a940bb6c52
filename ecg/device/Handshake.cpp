/*
 * Turns the hexadecimal key in the settings file into bytes, then answers the recorder's
 * eight-byte challenge with it; callers read the key first and pass it in, and an empty key makes
 * the answer fail.
 */
#include "ecg/device/Handshake.h"

#include "common/files/IniFile.h"
#include "ecg/shell/Settings.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <cwctype>

QByteArray ReadHandshakeKey(const std::wstring& settingsPath)
{
    const CIniFile ini(settingsPath.c_str());
    const std::wstring text = ini.GetString(SettingsKey::System, kHandshakeKeyName, L"");
    if (text.empty() || text.size() % 2 != 0) {
        return {};
    }
    QByteArray hex;
    hex.reserve(static_cast<qsizetype>(text.size()));
    for (const wchar_t c : text) {
        // Only ASCII hexadecimal digits pass, so the narrowing to char below keeps each one exact.
        if (!std::iswxdigit(static_cast<wint_t>(c)) || c > 0x7F) {
            return {};
        }
        hex.append(static_cast<char>(c));
    }
    return QByteArray::fromHex(hex);
}

bool HandshakeScramble(const std::array<uint8_t, 8>& challenge, std::array<uint8_t, 8>& answer, const QByteArray& key)
{
    // Zeroed first, so a false return leaves no earlier answer behind.
    answer.fill(0);
    if (key.isEmpty()) {
        return false;
    }
    const QByteArray message(reinterpret_cast<const char*>(challenge.data()), static_cast<qsizetype>(challenge.size()));
    const QByteArray digest = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    for (size_t i = 0; i < answer.size(); ++i) {
        answer[i] = static_cast<uint8_t>(digest[static_cast<qsizetype>(i)]) & 0x7F;
    }
    return true;
}
