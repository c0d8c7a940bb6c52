/*
 * Decodes old 7-bit packets and five-byte stream frames into the records that the header's
 * accessors return. Parse restores the high bits through RestoreOldPacket, points m_payload at
 * byte 2 and dispatches on the type byte through the Decoders table to one member decoder. Each
 * decoder reads payload bytes through P, and m_payload is reset before Parse returns, so decoders
 * only work inside Parse. ParseStreamLive and ParseStreamStored decode straight from the caller's
 * bytes without the table. The value checks shared by both paths turn out-of-range SpO2, pulse and
 * perfusion index readings into the missing markers 127, 255 and 0xFFFF.
 */
#include "spo2/device/ReadSpO2PackInfo.h"

#include "common/text/CodePage.h"
#include "spo2/device/DeviceNaming.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint8_t MissingSpO2Value = 127;
constexpr uint8_t MissingPulseValue = 255;
constexpr uint16_t MissingPIValue = 0xFFFF;

// Returns bit `bit` of `byte` as 0 or 1; e.g. FlagBit(0x50, 6) is 1 and FlagBit(0x50, 5) is 0.
constexpr uint8_t FlagBit(uint8_t byte, int bit)
{
    return static_cast<uint8_t>((byte >> bit) & 1);
}

// Live SpO2: 0 and anything above 100 are missing.
uint8_t LiveSpO2(uint8_t value)
{
    return (value == 0 || value > 100) ? MissingSpO2Value : value;
}

// Stored SpO2 also turns 100 into 99.
uint8_t StoredSpO2(uint8_t value)
{
    // Only 100 becomes 99; 0 and values above 100 still fall through to LiveSpO2 and become 127.
    return value == 100 ? 99 : LiveSpO2(value);
}

// A raw 0 and 255 both read as missing (255); every other byte passes unchanged.
uint8_t CheckedPulse(uint8_t value)
{
    return (value == 0 || value == 255) ? MissingPulseValue : value;
}

// Device text bytes in the ANSI code page; plain ASCII needs no converter.
std::wstring AnsiText(const uint8_t* bytes, size_t count)
{
    // The bytes are widened one by one only when every byte is below 0x80; a count of 0 passes the
    // all_of test and yields an empty string.
    if (std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; })) {
        return std::wstring(bytes, bytes + count);
    }
    // Any byte at 0x80 or above sends the whole run through CodePage::AnsiToWide, so the result
    // length then depends on that conversion.
    return CodePage::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::wstring BufferText(const wchar_t* buffer, size_t size)
{
    // Stops at the first zero, or takes all `size` characters when the buffer holds none.
    return std::wstring(buffer, std::find(buffer, buffer + size, L'\0'));
}

} // namespace

// Parse scans this table in order and calls the first entry whose type matches; a type with no
// entry is still returned by Parse but changes no record.
const ReadSpO2PackInfo::TypeDecoder ReadSpO2PackInfo::Decoders[] = {
    {OldLiveData, &ReadSpO2PackInfo::DecodeLiveData},
    {OldDeviceName, &ReadSpO2PackInfo::DecodeDeviceName},
    {OldDeviceCompany, &ReadSpO2PackInfo::DecodeCompany},
    {OldDeviceId, &ReadSpO2PackInfo::DecodeDeviceId},
    {OldUserName, &ReadSpO2PackInfo::DecodeUserName},
    {OldDeviceKind, &ReadSpO2PackInfo::DecodeDeviceKind},
    {OldSegmentDate, &ReadSpO2PackInfo::DecodeSegmentDate},
    {OldSegmentLength, &ReadSpO2PackInfo::DecodeSegmentLength},
    {OldStoredSample, &ReadSpO2PackInfo::DecodeStoredSample},
    {OldUserSegmentCount, &ReadSpO2PackInfo::DecodeUserSegmentCount},
    {OldCommandAck, &ReadSpO2PackInfo::DecodeCommandAck},
    {OldPIMode, &ReadSpO2PackInfo::DecodePIMode},
    {OldStoredSampleTriple, &ReadSpO2PackInfo::DecodeStoredSampleTriple},
    {OldUserCount, &ReadSpO2PackInfo::DecodeUserCount},
    {OldStoredDataFlag, &ReadSpO2PackInfo::DecodeStoredDataFlag},
    {OldSegmentTime, &ReadSpO2PackInfo::DecodeSegmentTime},
    {OldUniqueIdPart1, &ReadSpO2PackInfo::DecodeUniqueIdPart1},
    {OldUniqueIdPart2, &ReadSpO2PackInfo::DecodeUniqueIdPart2},
    {OldReply15, &ReadSpO2PackInfo::DecodeReply15},
    {OldClockPart1, &ReadSpO2PackInfo::DecodeClockPart1},
    {OldClockPart2, &ReadSpO2PackInfo::DecodeClockPart2},
    // 0x0C, 0x0D and the PC's own frames 0x7B, 0x7C, 0x7D carry nothing to keep.
};

ReadSpO2PackInfo::ReadSpO2PackInfo() = default;

ReadSpO2PackInfo::~ReadSpO2PackInfo()
{
    m_pulseHistorySize = 0;
}

int ReadSpO2PackInfo::Parse(uint8_t* bytes, size_t count)
{
    // Restoring before dispatch lets decoders see true 8-bit data bytes; the restore works in
    // place, so a second Parse of the same buffer sees restored bytes, not wire bytes.
    const int result = RestoreOldPacket(bytes, count);
    // 0 (wait for more) and negative results (skip a byte) pass straight through with no record
    // touched.
    if (result <= 0) {
        return result;
    }
    const uint8_t type = bytes[0];
    // The payload starts after the type and the high-bit byte, so P(0) is packet byte 2.
    m_payload = bytes + 2;
    for (const TypeDecoder& entry : Decoders) {
        if (entry.type == type) {
            (this->*entry.decode)();
            break;
        }
    }
    // m_payload points into the caller's buffer, so it is reset once decoding ends.
    m_payload = nullptr;
    // The type is returned even when no decoder matched, so the caller can still consume
    // OldPacketLength(type) bytes.
    return type;
}

// Byte 0: bit 6 beat, bit 4 flag B. Byte 1: wave. Byte 2: bit 6 pulse bit 7, bit 5 spare
// flag, bit 4 flag A, bits 0-3 bar. Byte 3: pulse bits 0-6. Byte 4: SpO2.
int ReadSpO2PackInfo::ParseStreamLive(const uint8_t* bytes, size_t count)
{
    const int result = CheckStreamLiveFrame(bytes, count);
    if (result != 1) {
        return result;
    }
    LiveValues live;
    live.flagB = FlagBit(bytes[0], 4);
    live.beat = FlagBit(bytes[0], 6);
    live.flagA = FlagBit(bytes[2], 4);
    live.spareFlag = FlagBit(bytes[2], 5);
    // Stream frames carry no perfusion index, so noPI is always 1 and pi is always the missing
    // marker.
    live.noPI = 1;
    live.wave = bytes[1];
    live.bar = bytes[2] & 0x0F;
    // Bit 7 of the pulse travels in byte 2 bit 6; e.g. byte 2 = 0x40 and byte 3 = 0x05 give 0x85 =
    // 133.
    live.pulse = CheckedPulse(static_cast<uint8_t>(bytes[3] | (FlagBit(bytes[2], 6) << 7)));
    live.spo2 = StoredSpO2(bytes[4]);   // the stream shows 100 as 99
    live.pi = MissingPIValue;
    // The whole record is replaced at once, so no field keeps a value from an earlier frame.
    m_live = live;
    return result;
}

int ReadSpO2PackInfo::ParseStreamStored(const uint8_t* bytes, size_t count)
{
    const int result = CheckStreamStoredFrame(bytes, count);
    if (result <= 0) {
        return result;
    }
    const uint8_t kind = bytes[0];
    if (kind == StreamTimeMark) {
        // The hour is masked to 7 bits and wrapped modulo 24, e.g. 0x1A (26) becomes 2; the minute
        // is taken as is and the seconds are zero.
        m_segmentStart.SetTime((bytes[1] & 0x7F) % 24, bytes[2], 0);
        return StreamTimeMarkFrame;
    }
    // Kinds 0x80..0x8F give their low bits as the top group; e.g. 0x81, 0x02, 0x03 gives (1 << 14)
    // | (2 << 7) | 3 = 16643 samples, kept in m_segmentLength in place of a byte length.
    if (kind >= 0x80 && kind <= 0x8F) {
        // A count of samples: 5 + 7 + 7 bits, most significant first.
        m_segmentLength = (static_cast<uint32_t>(kind & 0x1F) << 14) | (static_cast<uint32_t>(bytes[1] & 0x7F) << 7) | bytes[2];
        return StreamCountFrame;
    }
    // Any other frame that passed the check is a sample frame, and it fills only the first triple
    // slot; slots 1 and 2 keep their older values.
    SpO2Sample2& sample = m_storedTriple[0];
    sample.spo2 = LiveSpO2(bytes[2] & 0x7F);
    // Bit 0 of the kind supplies pulse bit 7; e.g. 0xF1 with byte 1 = 0x10 gives 0x90 = 144.
    sample.pulse = CheckedPulse(static_cast<uint8_t>(((kind & 0x01) << 7) | (bytes[1] & 0x7F)));
    return StreamSampleFrame;
}

std::wstring ReadSpO2PackInfo::GetUserName() const
{
    return BufferText(m_userName.data(), m_userName.size());
}

std::wstring ReadSpO2PackInfo::GetDeviceName() const
{
    return BufferText(m_deviceName.data(), m_deviceName.size());
}

std::wstring ReadSpO2PackInfo::GetUniqueId() const
{
    return BufferText(m_uniqueId.data(), m_uniqueId.size());
}

std::wstring ReadSpO2PackInfo::PayloadText(int first, int count) const
{
    // There is no range check here; callers pass fixed ranges inside the seven payload bytes that
    // a 9-byte packet can have.
    return AnsiText(m_payload + first, static_cast<size_t>(count));
}

void ReadSpO2PackInfo::PutText(TextBuffer& buffer, size_t at, int first, int count) const
{
    const std::wstring text = PayloadText(first, count);
    // Writes exactly `count` positions from `at`, cut at the buffer end; positions past the
    // converted text get zeros, so a shorter conversion still leaves the text terminated.
    const size_t end = std::min(at + static_cast<size_t>(count), buffer.size());
    for (size_t i = at; i < end; ++i) {
        buffer[i] = i - at < text.size() ? text[i - at] : L'\0';
    }
}

// p0 status: bit 4 flag B, bit 6 beat, bit 7 flag A. p1: wave, bit 7 spare flag. p2: bar,
// bit 4 no perfusion index. p3 pulse, p4 SpO2, p5 p6 perfusion index (low byte first).
void ReadSpO2PackInfo::DecodeLiveData()
{
    LiveValues live;
    live.flagB = FlagBit(P(0), 4);
    live.flagA = FlagBit(P(0), 7);
    live.beat = FlagBit(P(0), 6);
    live.spareFlag = FlagBit(P(1), 7);
    live.wave = P(1) & 0x7F;
    live.bar = P(2) & 0x0F;
    live.noPI = FlagBit(P(2), 4);
    live.spo2 = LiveSpO2(P(4));
    live.pi = static_cast<uint16_t>(P(5) + 256 * P(6));
    // A set noPI flag, a PI of 0 and values above 2200 (22.00 %) all become 0xFFFF; 0xFFFF itself
    // is left as it is.
    if (live.noPI || live.pi == 0 || (live.pi > 2200 && live.pi < MissingPIValue)) {
        live.pi = MissingPIValue;
    }

    // A pulse counts once two packets in a row agree; until then it keeps its last value.
    if (m_pulseHistorySize == 2) {
        // Once the history is full it shifts: the older value drops out and the new raw pulse
        // becomes entry 1.
        m_pulseHistory[0] = m_pulseHistory[1];
        m_pulseHistory[1] = P(3);
    } else {
        // Fills the first two slots; the size reaches 2 and stays there.
        m_pulseHistory[static_cast<size_t>(m_pulseHistorySize++)] = P(3);
    }
    if (m_pulseHistorySize < 2) {
        // The first packet after construction has no pair to compare, so it reports a missing
        // pulse.
        live.pulse = MissingPulseValue;
    } else if (m_pulseHistory[0] == m_pulseHistory[1]) {
        live.pulse = m_pulseHistory[1];
    } else {
        // When the two disagree, the previous packet's checked pulse is kept; e.g. raw 70 then 72
        // keeps the last value, and a further 72 gives 72.
        live.pulse = m_live.pulse;
    }
    // An agreed raw value still gets the 0/255 check, so a repeated 0 reads as 255.
    live.pulse = CheckedPulse(live.pulse);
    m_live = live;
}

// First half: p0 save-data type, p1..p6 name characters 1-6. Second half (p0 = 0xFF):
// characters 7-12, after which the whole name gives the device type.
void ReadSpO2PackInfo::DecodeDeviceName()
{
    // The second half writes positions 6..11 without clearing the buffer, so the name is whole
    // only after a first half has filled 0..5; the type lookup sees all 32 characters, including
    // trailing zeros.
    if (P(0) == OldNameSecondHalf) {
        PutText(m_deviceName, 6, 1, 6);
        m_deviceInfo.SetDeviceType(DeviceTypeFromName(std::wstring_view(m_deviceName.data(), m_deviceName.size())));
    } else {
        m_deviceInfo.SetSaveDataType(P(0));
        // Overwrites positions 0..5 only; characters 6..11 of an earlier name stay until the next
        // second half arrives.
        PutText(m_deviceName, 0, 1, 6);
    }
}

void ReadSpO2PackInfo::DecodeCompany()
{
    // Uses seven payload bytes cut at the first zero; with no zero, find gives npos and substr
    // keeps all seven.
    const std::wstring text = PayloadText(0, 7);
    m_deviceInfo.SetDeviceCompany(CompanyFromText(text.substr(0, text.find(L'\0'))));
}

void ReadSpO2PackInfo::DecodeDeviceId()
{
    const std::wstring text = PayloadText(0, 7);
    m_deviceInfo.SetDeviceId(std::wstring_view(text).substr(0, text.find(L'\0')));
}

void ReadSpO2PackInfo::DecodeUserName()
{
    m_userIndex = P(0);
    // Cleared first so that a shorter name keeps no characters from the previous user.
    m_userName.fill(L'\0');
    PutText(m_userName, 0, 1, 6);
}

void ReadSpO2PackInfo::DecodeDeviceKind()
{
    m_kindValue = P(0);
    m_kindCode = P(1);
}

void ReadSpO2PackInfo::DecodeSegmentDate()
{
    m_segmentUser = P(0);
    m_segment = P(1);
    m_segmentStart.SetDate(P(2) * 100 + P(3), P(4), P(5));
}

void ReadSpO2PackInfo::DecodeSegmentLength()
{
    m_lengthUser = P(0);
    m_lengthSegment = P(1);
    // Four bytes, least significant first; e.g. 0x10 0x27 0x00 0x00 gives 10000.
    m_segmentLength = static_cast<uint32_t>(P(2)) | (static_cast<uint32_t>(P(3)) << 8) |
                      (static_cast<uint32_t>(P(4)) << 16) | (static_cast<uint32_t>(P(5)) << 24);
}

// Stored perfusion index: 0, 1 and values above 22.00 % are missing.
void ReadSpO2PackInfo::DecodeStoredSample()
{
    m_storedSample.spo2 = StoredSpO2(P(0));
    m_storedSample.pulse = CheckedPulse(P(1));
    const uint16_t pi = static_cast<uint16_t>(P(2) + 256 * P(3));
    // Unlike live data, a PI of 1 is also missing; the unsigned value is stored in an int16 field,
    // where 0xFFFF sits as -1.
    m_storedSample.pi = static_cast<int16_t>((pi <= 1 || (pi > 2200 && pi < MissingPIValue)) ? MissingPIValue : pi);
}

void ReadSpO2PackInfo::DecodeUserSegmentCount()
{
    m_segmentCountUser = P(0);
    m_segmentCount = P(1);
}

void ReadSpO2PackInfo::DecodeCommandAck()
{
    m_ackCommand = P(0);
    m_ackResult = P(1);
}

void ReadSpO2PackInfo::DecodePIMode()
{
    m_deviceInfo.SetStorageMode(P(0));
}

void ReadSpO2PackInfo::DecodeStoredSampleTriple()
{
    for (size_t i = 0; i < m_storedTriple.size(); ++i) {
        // The payload pairs p0/p1, p2/p3 and p4/p5 fill slots 0, 1 and 2, each as SpO2 then pulse.
        m_storedTriple[i].spo2 = StoredSpO2(P(static_cast<int>(2 * i)));
        m_storedTriple[i].pulse = CheckedPulse(P(static_cast<int>(2 * i + 1)));
    }
}

void ReadSpO2PackInfo::DecodeUserCount()
{
    m_userCount = P(0);
}

void ReadSpO2PackInfo::DecodeStoredDataFlag()
{
    // A first byte other than 1 leaves both the answered flag and the stored-data flag untouched.
    if (P(0) != 1) {
        return;
    }
    m_storedDataAnswered = true;
    m_hasStoredData = P(1) != 0;
}

void ReadSpO2PackInfo::DecodeSegmentTime()
{
    m_segmentUser = P(0);
    m_segment = P(1);
    // Shares the segment fields with 0x07, so a date packet and a time packet together fill
    // m_segmentStart.
    m_segmentStart.SetTime(P(2), P(3), P(4));
}

void ReadSpO2PackInfo::DecodeUniqueIdPart1()
{
    // Fills positions 0..6; part 2 fills 7..13, and neither clears the other's half.
    PutText(m_uniqueId, 0, 0, 7);
}

void ReadSpO2PackInfo::DecodeUniqueIdPart2()
{
    PutText(m_uniqueId, 7, 0, 7);
}

void ReadSpO2PackInfo::DecodeReply15()
{
    // Shares m_lengthUser and m_lengthSegment with 0x08 packets, so the later packet of the two
    // wins.
    m_lengthUser = P(0);
    m_lengthSegment = P(1);
    m_sampleFormat = P(2);
}

// The packet is 5 bytes long, so it holds the time only: a day of week after the second
// would lie past its end (0x17, which follows, brings the day of week).
void ReadSpO2PackInfo::DecodeClockPart1()
{
    m_clock.hour = P(0);
    m_clock.minute = P(1);
    m_clock.second = P(2);
}

void ReadSpO2PackInfo::DecodeClockPart2()
{
    // Century times 100 plus the year in the century, the same as the segment date of 0x07.
    m_clock.year = static_cast<uint16_t>(P(0) * 100 + P(1));
    m_clock.month = P(2);
    m_clock.day = P(3);
    m_clock.dayOfWeek = P(4);
}
