/*
 * Builds the demo session's bytes: the replay table, read once from a compiled-in resource and cut
 * to whole frames, and the identity sequence, put together frame by frame. Each identity frame is
 * filled with its true bytes in a zeroed OldFrameLength buffer and handed to EncodeOldPacket,
 * which works on the buffer in place and returns how many of its bytes to append. The four live
 * packets at the end are already in wire form and are appended as they are.
 * DemoIdentityFromSettings reads the two ini texts and turns them into the ANSI code page before
 * the same build.
 */
#include "spo2/live/DemoReplay.h"

#include "common/text/CodePage.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/OldPacketProtocol.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

using Frame = std::array<uint8_t, OldFrameLength>;

// A packet from its true bytes: the type, then the data bytes from byte 2 on.
void AppendEncoded(std::vector<uint8_t>& out, uint8_t type, std::initializer_list<uint8_t> data)
{
    // Starts zeroed, so data shorter than the frame is padded with zeros; byte 1 is never written
    // here.
    Frame frame{};
    frame[0] = type;
    std::copy(data.begin(), data.end(), frame.begin() + 2);
    // Only the count EncodeOldPacket returns goes out, not the whole buffer.
    const int length = EncodeOldPacket(frame.data());
    out.insert(out.end(), frame.begin(), frame.begin() + length);
}

void AppendText(std::vector<uint8_t>& out, uint8_t type, uint8_t byte2, const std::array<uint8_t, 7>& text,
                bool withByte2)
{
    Frame frame{};
    frame[0] = type;
    size_t at = 2;
    // With byte2 the text starts at index 3, without it at index 2; with the 9-byte frame that
    // leaves room for six text bytes or all seven.
    if (withByte2) {
        frame[at++] = byte2;
    }
    // The frame end bounds the loop, not the text, so only as many text bytes are read as the
    // frame holds.
    for (size_t i = 0; at < frame.size(); ++i, ++at) {
        frame[at] = text[i];
    }
    const int length = EncodeOldPacket(frame.data());
    out.insert(out.end(), frame.begin(), frame.begin() + length);
}

// Up to `count` bytes of the text from `first` on; zero beyond its end.
std::array<uint8_t, 7> Part(const std::string& text, size_t first, size_t count)
{
    // Zeroed, so past the text's end the part stays 0; e.g. Part("ABCDEFGH", 6, 6) gives 'G', 'H'
    // and five zeros.
    std::array<uint8_t, 7> part{};
    for (size_t i = 0; i < count && first + i < text.size(); ++i) {
        part[i] = static_cast<uint8_t>(text[first + i]);
    }
    return part;
}

} // namespace

const std::vector<uint8_t>& DemoReplayTable()
{
    // Built on the first call only; every later call returns the same vector.
    static const std::vector<uint8_t> table = [] {
        QFile file(QStringLiteral(":/demo/SpO2DemoReplay.bin"));
        std::vector<uint8_t> bytes;
        // A resource that does not open leaves the table empty.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            // Whole packets only, so the replay never splits one at the wrap.
            bytes.assign(data.begin(), data.begin() + data.size() / OldFrameLength * OldFrameLength);
        }
        return bytes;
    }();
    return table;
}

std::vector<uint8_t> DemoIdentityBytes(const std::string& company, const std::string& deviceType)
{
    // The built-in model text "K7VR" and an empty maker.
    std::array<uint8_t, 7> name1 = {'K', '7', 'V', 'R', 0, 0, 0};
    std::array<uint8_t, 7> name2{};
    // A non-empty type replaces both halves, six bytes each: "ABCDEFGHIJKLMN" gives "ABCDEF" and
    // "GHIJKL", the rest dropped.
    if (!deviceType.empty()) {
        name1 = Part(deviceType, 0, 6);
        name2 = Part(deviceType, 6, 6);
    }
    // An empty company gives seven zero bytes.
    const std::array<uint8_t, 7> maker = Part(company, 0, 7);

    std::vector<uint8_t> out;
    out.reserve(DemoIdentityLength);
    AppendEncoded(out, OldDeviceKind, {0, 7});
    // Both halves are frames of the same type; the byte at index 2 (0 or OldNameSecondHalf) tells
    // them apart.
    AppendText(out, OldDeviceName, 0, name1, true);
    AppendText(out, OldDeviceName, OldNameSecondHalf, name2, true);
    AppendEncoded(out, OldPIMode, {1});   // two-byte samples
    // Company and device ID have no byte 2, so they carry seven text bytes each.
    AppendText(out, OldDeviceCompany, 0, maker, false);
    AppendText(out, OldDeviceId, 0, {' ', ' ', ' ', 'u', 's', 'e', 'r'}, false);
    const std::array<uint8_t, 9> live[] = {
        {0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF},
        {0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF},
        {0x01, 0xA0, 0x86, 0xBF, 0x97, 0xCE, 0xE0, 0xFF, 0xFF},
        {0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF},
    };
    for (const auto& packet : live) {
        out.insert(out.end(), packet.begin(), packet.end());
    }
    return out;
}

std::vector<uint8_t> DemoIdentityFromSettings()
{
    std::wstring company;
    std::wstring deviceType;
    GetCustomIni().GetValue(IniName::Demo, IniName::Company, company);
    GetCustomIni().GetValue(IniName::Demo, IniName::DeviceType, deviceType);
    return DemoIdentityBytes(CodePage::WideToAnsi(company), CodePage::WideToAnsi(deviceType));
}
