/*
 * Decodes checked packets of the new protocol (type 0xC0 and above) into records, and keeps the
 * state that links commands the PC sends to the replies that confirm them. ParsePacket restores a
 * packet through RestoreNewPacket and looks up a member decoder by type - 0xC0. For that call
 * only, it exposes the packet through m_packet and m_packetLength, which Byte, BlockBytesFrom and
 * the block helpers read. Values set before a command goes out (a device ID, a device type, a
 * queue of 0x8F item codes) are adopted or consumed only when the matching reply is decoded, and
 * CommandDropped takes back a queued item. Stored sample blocks go to m_blocks, whose coding each
 * block packet sets before decoding.
 */
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include "common/text/CodePage.h"
#include "spo2/device/DeviceNaming.h"
#include "spo2/device/NewPacketProtocol.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t MissingSpO2Value = 127;
constexpr uint8_t MissingPulseValue = 255;
constexpr uint16_t MissingPIValue = 0xFFFF;
constexpr int MaxPIValue = 2200;

// Returns empty for a count of 0 or less; otherwise it always converts through the code page, with
// no ASCII shortcut.
std::wstring AnsiText(const uint8_t* bytes, int count)
{
    if (count <= 0) {
        return {};
    }
    return CodePage::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
}

// Baud rate by the code of a 0xCB sub-type 4 reply; any other code gives 0.
constexpr int BaudRates[] = {115200, 57600, 38400, 28800, 19200, 14400, 9600, 4800, 2400};

// Copies up to `count` bytes into a text area, cut to the area, the rest of it zero; returns
// the number of bytes kept.
template <size_t N>
int StoreText(std::array<uint8_t, N>& area, const uint8_t* from, int count)
{
    // Zeroing first leaves the area terminated whenever fewer than N bytes are kept; a count of N
    // or more fills it with no terminator.
    area.fill(0);
    // Negative counts keep nothing; e.g. N = 16 and a count of 20 keep 16.
    const int kept = std::clamp(count, 0, static_cast<int>(N));
    std::copy(from, from + kept, area.begin());
    return kept;
}

// Seven-bit groups, least significant first.
int SevenBitGroups(const uint8_t* bytes, int groups)
{
    // E.g. the bytes 0x05, 0x02 with two groups give 2 * 128 + 5 = 261.
    int value = 0;
    for (int i = groups - 1; i >= 0; --i) {
        value = value * 128 + bytes[i];
    }
    return value;
}

int LittleEndian16(const uint8_t* bytes)
{
    // Low byte first; 0x34 0x12 gives 0x1234.
    return bytes[0] + 256 * bytes[1];
}

} // namespace

// Each type must lie in 0xC0..0xFF, because ParsePacket indexes a 64-slot table by type - 0xC0; a
// type listed twice would keep its last decoder.
const ReadSpO2PackInfoNew::ReplyDecoder ReadSpO2PackInfoNew::ReplyDecoders[] = {
    {NewReplyC0, &ReadSpO2PackInfoNew::DecodeReplyC0},
    {NewModuleInfo, &ReadSpO2PackInfoNew::DecodeModuleInfo},
    {NewTextList, &ReadSpO2PackInfoNew::DecodeTextList},
    {NewBridgeConnected, &ReadSpO2PackInfoNew::DecodeBridgeConnected},
    {NewReplyCF, &ReadSpO2PackInfoNew::DecodeReplyCF},
    {NewStoredList, &ReadSpO2PackInfoNew::DecodeStoredList},
    {NewReplyD1, &ReadSpO2PackInfoNew::DecodeListReply},
    {NewReplyD8, &ReadSpO2PackInfoNew::DecodeListReply},
    {NewStoredPulseBlock, &ReadSpO2PackInfoNew::DecodeDeltaBlock},
    {NewStoredSpO2Block, &ReadSpO2PackInfoNew::DecodeDeltaBlock},
    {NewStoredPIBlock, &ReadSpO2PackInfoNew::DecodeDeltaBlock},
    {NewStoredSummary, &ReadSpO2PackInfoNew::DecodeStoredSummary},
    {NewRecords1, &ReadSpO2PackInfoNew::DecodeRecords1},
    {NewRecords2, &ReadSpO2PackInfoNew::DecodeRecords2},
    {NewRecords3, &ReadSpO2PackInfoNew::DecodeRecords3},
    {NewRecords4, &ReadSpO2PackInfoNew::DecodeRecords4},
    {NewRecords5, &ReadSpO2PackInfoNew::DecodeRecords5},
    {NewRecords6, &ReadSpO2PackInfoNew::DecodeRecords6},
    {NewRealTimeData, &ReadSpO2PackInfoNew::DecodeRealTime},
    {NewReplyEC, &ReadSpO2PackInfoNew::DecodeReplyEC},
    {NewStoredBlock, &ReadSpO2PackInfoNew::DecodeStoredBlock},
    {NewDeviceStatus, &ReadSpO2PackInfoNew::DecodeDeviceStatus},
    {NewBareReply, &ReadSpO2PackInfoNew::DecodeBareReply},
    {NewDeviceInfo, &ReadSpO2PackInfoNew::DecodeDeviceInfo},
    {NewReplyF2, &ReadSpO2PackInfoNew::DecodeReplyF2},
    {NewClockSetResult, &ReadSpO2PackInfoNew::DecodeClockSetResult},
    {NewDeviceItem, &ReadSpO2PackInfoNew::DecodeDeviceItem},
    {NewDeviceItemSetResult, &ReadSpO2PackInfoNew::DecodeItemSetResult},
};

ReadSpO2PackInfoNew::~ReadSpO2PackInfoNew()
{
    m_pendingItems.clear();
    m_textList.clear();
}

int ReadSpO2PackInfoNew::ParsePacket(uint8_t* bytes, int count)
{
    using Decode = void (ReadSpO2PackInfoNew::*)();
    // Decoders by reply type - 0xC0, looked up once per packet.
    static const std::array<Decode, 64> decoders = [] {
        // Built once, on the first call; the slots of unlisted types stay null and are skipped.
        std::array<Decode, 64> table{};
        for (const ReplyDecoder& entry : ReplyDecoders) {
            table[entry.type - 0xC0] = entry.decode;
        }
        return table;
    }();

    // 0 and negative results return before any record or m_packet changes.
    const int length = RestoreNewPacket(bytes, count);
    if (length <= 0) {
        return length;
    }
    const uint8_t type = bytes[0];
    // Types below 0xC0, and types with a null slot, are returned without decoding.
    if (type >= 0xC0) {
        if (const Decode decode = decoders[type - 0xC0]) {
            // m_packet and m_packetLength are valid only during the decoder call, and they are
            // reset afterwards.
            m_packet = bytes;
            m_packetLength = length;
            (this->*decode)();
            m_packet = nullptr;
            m_packetLength = 0;
        }
    }
    // The type is returned whether or not a decoder ran.
    return type;
}

void ReadSpO2PackInfoNew::SetPendingDeviceId(const wchar_t* text, int count)
{
    // A null text, a negative count, or a count of PendingTextUnits or more leaves the previous
    // pending value in place without notice.
    if (text && count >= 0 && count < PendingTextUnits) {
        m_pendingDeviceId.assign(text, static_cast<size_t>(count));
    }
}

void ReadSpO2PackInfoNew::SetPendingDeviceType(const wchar_t* text, int count)
{
    if (text && count >= 0 && count < PendingTextUnits) {
        m_pendingDeviceType.assign(text, static_cast<size_t>(count));
    }
}

void ReadSpO2PackInfoNew::PushPendingItem(int itemCode)
{
    // Items queue in send order and DecodeItemSetResult takes them from the front, so every 0x8F
    // sent is pushed here in the same order.
    m_pendingItems.push_back(itemCode);
}

void ReadSpO2PackInfoNew::CommandDropped(const uint8_t* packet, int count)
{
    // Only 0x8F packets of at least two bytes are considered; byte 1 is the item code.
    if (!packet || count < 2 || packet[0] != NewCmdSetDeviceItem) {
        return;
    }
    // The command in flight is the oldest unanswered 0x8F, so its item is the oldest entry
    // with that code.
    const auto item = std::find(m_pendingItems.begin(), m_pendingItems.end(), packet[1]);
    // Only one entry is removed, the oldest with that code; a code that is not queued leaves the
    // queue unchanged.
    if (item != m_pendingItems.end()) {
        m_pendingItems.erase(item);
    }
}

void ReadSpO2PackInfoNew::SetSelectors(int first, int second)
{
    m_selector1 = first;
    m_selector2 = second;
}

size_t ReadSpO2PackInfoNew::BlockBytesFrom(int start) const
{
    // The block may use every data byte up to the checksum.
    const int available = m_packetLength - 1 - start;
    // Counts the bytes from `start` up to, but not including, the last byte; e.g. a 20-byte packet
    // and start 5 give 14, and a start at or past the checksum gives 0.
    return available > 0 ? static_cast<size_t>(available) : 0;
}

void ReadSpO2PackInfoNew::DecodeSpO2Block(int start)
{
    // Outside a decoder call m_packet is null, and the block helpers then do nothing or return 0.
    if (m_packet) {
        m_blocks.DecodeSpO2Block(m_packet + start, BlockBytesFrom(start));
    }
}

void ReadSpO2PackInfoNew::DecodePulseBlock(int start)
{
    if (m_packet) {
        m_blocks.DecodePulseBlock(m_packet + start, BlockBytesFrom(start));
    }
}

void ReadSpO2PackInfoNew::DecodePIBlock(int start)
{
    if (m_packet) {
        m_blocks.DecodePIBlock(m_packet + start, BlockBytesFrom(start));
    }
}

int ReadSpO2PackInfoNew::ReadRawBlock(int start, uint8_t* out)
{
    return m_packet ? m_blocks.ReadRawBlock(m_packet + start, BlockBytesFrom(start), out) : 0;
}

int ReadSpO2PackInfoNew::ReadNibbleBlock(int start, uint8_t* out)
{
    return m_packet ? m_blocks.ReadNibbleBlock(m_packet + start, BlockBytesFrom(start), out) : 0;
}

std::wstring ReadSpO2PackInfoNew::GetModuleName() const
{
    // A full name area may hold no zero; find then returns end and the whole area is converted.
    const auto end = std::find(m_moduleInfo.moduleName.begin(), m_moduleInfo.moduleName.end(), 0);
    return AnsiText(m_moduleInfo.moduleName.data(), static_cast<int>(end - m_moduleInfo.moduleName.begin()));
}

int ReadSpO2PackInfoNew::GetSummaryCount(int index) const
{
    // Indices outside 0..3 return 0 instead of reading past m_summaryCounts.
    return index >= 0 && index < 4 ? m_summaryCounts[static_cast<size_t>(index)] : 0;
}

// 0xC0: the device type sent with 0xB0 was taken.
void ReadSpO2PackInfoNew::DecodeReplyC0()
{
    // Byte 1 = 1 adopts the type stored by SetPendingDeviceType; any other value clears the flag
    // and keeps the device type.
    m_replyFlag = Byte(1) == 1;
    if (m_replyFlag) {
        m_deviceInfo.SetDeviceType(m_pendingDeviceType);
    }
}

// 0xCB: b1 sub-type, b2 n, n data bytes from b3. Texts never reach past the data bytes,
// whatever n says about their length.
void ReadSpO2PackInfoNew::DecodeModuleInfo()
{
    const int subType = Byte(1);
    const int n = Byte(2);
    // The index of the checksum byte; bytesFrom caps a wanted length to the bytes between `start`
    // and it, and gives 0 when the wanted length is negative.
    const int dataEnd = m_packetLength - 1;
    auto bytesFrom = [&](int start, int wanted) { return std::clamp(wanted, 0, std::max(0, dataEnd - start)); };
    m_moduleInfo.subType = subType;
    switch (subType) {
    case 0: {
        if (n == 0) {
            break;
        }
        char prefix[16];
        // Sub-type 0 prefixes SpO2 and byte 3 as two digits, e.g. 7 gives SpO207, then appends the
        // other n - 1 data bytes from byte 4.
        const int prefixLength = std::snprintf(prefix, sizeof prefix, "SpO2%02d", Byte(3));
        std::vector<uint8_t> text(prefix, prefix + prefixLength);
        const int more = bytesFrom(4, n - 1);
        text.insert(text.end(), m_packet + 4, m_packet + 4 + more);
        // StoreText cuts the combined text to the name area, and textLength records how much was
        // kept.
        m_moduleInfo.textLength = StoreText(m_moduleInfo.moduleName, text.data(), static_cast<int>(text.size()));
        break;
    }
    case 1:
        // The text starts at byte 5, two bytes into the n data bytes, so it holds n - 2 bytes.
        m_moduleInfo.textLength = StoreText(m_moduleInfo.subType1Text, m_packet + 5, bytesFrom(5, n - 2));
        break;
    case 2:
        // Sub-type 2 uses all n data bytes as text.
        m_moduleInfo.textLength = StoreText(m_moduleInfo.subType2Text, m_packet + 3, bytesFrom(3, n));
        break;
    case 3:
        m_moduleInfo.textLength = StoreText(m_moduleInfo.subType3Text, m_packet + 4, bytesFrom(4, n - 1));
        break;
    case 4:
        // Codes past the table's end give 0; a reply with n = 0 keeps the previous rate.
        if (n > 0) {
            const int code = Byte(3);
            m_moduleInfo.baudRate = code < static_cast<int>(std::size(BaudRates)) ? BaudRates[code] : 0;
        }
        break;
    default:
        break;
    }
}

// 0xCC: b1 kind, b2 n, n bytes of text; the pieces between "&" replace the list.
void ReadSpO2PackInfoNew::DecodeTextList()
{
    m_textListKind = Byte(1);
    const std::wstring text = AnsiText(m_packet + 3, Byte(2));
    m_textList.clear();
    // Empty pieces from leading, trailing or doubled & signs are dropped; e.g. A&&B& gives A and
    // B, and empty text gives an empty list.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'&', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        if (end > start) {
            m_textList.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
}

void ReadSpO2PackInfoNew::DecodeBridgeConnected()
{
    m_bridgeValue = Byte(1);
    // Byte 2 = 1 sets the shared reply flag; any other value clears it.
    m_replyFlag = Byte(2) == 1;
}

void ReadSpO2PackInfoNew::DecodeReplyCF()
{
    std::copy(m_packet + 1, m_packet + 9, m_replyCF.begin());
}

// 0xD0: b1 list kind, b2..b7 start, b10..b12 record length.
void ReadSpO2PackInfoNew::DecodeStoredList()
{
    const int kind = Byte(1);
    // Kinds other than 0, 1 and 4 keep the previous list kind, but the rest of the packet is still
    // read.
    if (kind == 0 || kind == 1 || kind == 4) {
        m_listKind = kind;
    }
    // The record length comes from bytes 10..12, least significant group first; a length of 0
    // keeps the previous start time.
    m_recordLength = SevenBitGroups(m_packet + 10, 3);
    if (m_recordLength != 0) {
        m_listStart.SetDate(Byte(2) + 2000, Byte(3), Byte(4));
        m_listStart.SetTime(Byte(5), Byte(6), Byte(7));
    }
}

// 0xD1, 0xD8
void ReadSpO2PackInfoNew::DecodeListReply()
{
    m_listKind = Byte(1);
    // Here a 0 in byte 2 sets the flag, the reverse of the test in DecodeBridgeConnected.
    m_replyFlag = Byte(2) == 0;
}

// 0xD2, 0xD3, 0xD7: one delta block from byte 1.
void ReadSpO2PackInfoNew::DecodeDeltaBlock()
{
    // Delta coding is set before decoding, replacing any coding set by an earlier 0xED packet.
    m_blocks.SetCoding(DeltaCoding);
    // Any type reaching here other than the pulse and SpO2 blocks is decoded as a PI block.
    switch (m_packet[0]) {
    case NewStoredPulseBlock:
        DecodePulseBlock(1);
        break;
    case NewStoredSpO2Block:
        DecodeSpO2Block(1);
        break;
    default:
        DecodePIBlock(1);
        break;
    }
}

// 0xE0: b1 kind; two counts of two 7-bit groups; kind 6 adds two of four groups.
void ReadSpO2PackInfoNew::DecodeStoredSummary()
{
    m_summaryKind = Byte(1);
    m_summaryCounts[0] = SevenBitGroups(m_packet + 2, 2);
    m_summaryCounts[1] = SevenBitGroups(m_packet + 4, 2);
    // The four-group counts are read only from packets of 15 bytes or more; shorter packets leave
    // counts 2 and 3 as they were.
    if (m_packetLength >= 15) {
        m_summaryCounts[2] = SevenBitGroups(m_packet + 6, 4);
        m_summaryCounts[3] = SevenBitGroups(m_packet + 10, 4);
    }
}

// 0xE1: one spot-check reading.
void ReadSpO2PackInfoNew::DecodeRecords1()
{
    // The low nibble of byte 1 is the sequence digit and bit 6 the last-record flag, as in the
    // other record packets.
    m_spotCheck.sequenceDigit = Byte(1) & 0x0F;
    m_spotCheck.lastFlag = (Byte(1) >> 6) & 1;
    // Only the low nibble of byte 3 is taken as the month here.
    m_spotCheck.dateTime.SetDate(Byte(2) + 2000, Byte(3) & 0x0F, Byte(4));
    m_spotCheck.dateTime.SetTime(Byte(5), Byte(6), Byte(7));
    // SpO2 and pulse are stored raw, without the missing-value checks of real-time data.
    m_spotCheck.spo2 = static_cast<uint8_t>(Byte(8));
    m_spotCheck.pulse = static_cast<uint8_t>(Byte(9));
}

// 0xE2: one daily record.
void ReadSpO2PackInfoNew::DecodeRecords2()
{
    m_sequenceDigit = Byte(1) & 0x0F;
    m_lastFlag = (Byte(1) >> 6) & 1;
    m_daily.dateTime.SetDate(Byte(2) + 2000, Byte(3), Byte(4));
    // Reads bytes 6..7 and 8..9, low byte first; byte 5 is not read.
    m_daily.value1 = static_cast<uint16_t>(LittleEndian16(m_packet + 6));
    m_daily.value2 = static_cast<uint16_t>(LittleEndian16(m_packet + 8));
}

// 0xE3: record header.
void ReadSpO2PackInfoNew::DecodeRecords3()
{
    m_recordStart.SetDate(Byte(1) + 2000, Byte(2), Byte(3));
    // The seconds are zero; this header supplies only the hour and minute.
    m_recordStart.SetTime(Byte(4), Byte(5), 0);
    m_recordCounter = SevenBitGroups(m_packet + 6, 2);
}

// 0xE4: three value pairs; 0xFFFF reads as 0.
void ReadSpO2PackInfoNew::DecodeRecords4()
{
    m_sequenceDigit = Byte(1) & 0x0F;
    m_lastFlag = (Byte(1) >> 6) & 1;
    auto value = [this](int at) {
        const int v = LittleEndian16(m_packet + at);
        return static_cast<uint16_t>(v == 0xFFFF ? 0 : v);
    };
    for (int k = 0; k < 3; ++k) {
        // Pair k reads bytes 6 + 4k as its first value and 4 + 4k as its second; e.g. pair 0 reads
        // bytes 6..7 and then 4..5.
        m_pairs[static_cast<size_t>(k)].first = value(6 + 4 * k);
        m_pairs[static_cast<size_t>(k)].second = value(4 + 4 * k);
    }
}

// 0xE5: ECG record header.
void ReadSpO2PackInfoNew::DecodeRecords5()
{
    m_recordStart.SetDate(Byte(1) + 2000, Byte(2), Byte(3));
    m_recordStart.SetTime(Byte(4), Byte(5), Byte(6));
    m_ecgValue = SevenBitGroups(m_packet + 7, 2);
    std::copy(m_packet + 9, m_packet + 15, m_ecgBytes.begin());
    m_recordCounter = SevenBitGroups(m_packet + 15, 2);
}

// 0xE6: six ECG samples, s -> (s - 16384) / 20 + 2048 truncated toward zero as a whole,
// which is (s + 24576) / 20 in integer division.
void ReadSpO2PackInfoNew::DecodeRecords6()
{
    m_sequenceDigit = Byte(1) & 0x0F;
    m_lastFlag = (Byte(1) >> 6) & 1;
    for (int k = 0; k < 6; ++k) {
        // Each sample is read as signed 16 bits; e.g. s = -16384 gives 8192 / 20 = 409, and s = 0
        // gives 1228.
        const int s = static_cast<int16_t>(LittleEndian16(m_packet + 4 + 2 * k));
        m_ecgSamples[static_cast<size_t>(k)] = static_cast<int16_t>((s + 24576) / 20);
    }
}

// 0xEB: sub-type 0 status, sub-type 1 values; other sub-types carry nothing.
void ReadSpO2PackInfoNew::DecodeRealTime()
{
    m_realTimeSubType = Byte(1);
    if (m_realTimeSubType == 0) {
        const int status = Byte(2);
        // The low nibble is capped at 8, so 0x0F reads as 8.
        m_realTimeStatus.signalLevel = static_cast<uint8_t>(std::min(status & 0x0F, 8));
        m_realTimeStatus.flagB = (status >> 4) & 1;
        m_realTimeStatus.beat = (status >> 6) & 1;
        m_realTimeStatus.wave = static_cast<uint8_t>(Byte(3) & 0x7F);
        const int bar = Byte(4);
        m_realTimeStatus.bar = static_cast<uint8_t>(bar & 0x0F);
        m_realTimeStatus.flagA = (bar >> 4) & 1;
        m_realTimeStatus.spareFlag = (bar >> 5) & 1;
    } else if (m_realTimeSubType == 1) {
        const int flags = Byte(2);
        NewRealTimeValues values;
        values.noPI = flags & 1;
        // Pulse bit 7 comes from flags bit 1 and PI bit 7 from flags bit 2; the PI byte is then
        // multiplied by 10, e.g. 0x0C gives 120.
        int pulse = (Byte(3) & 0x7F) | ((flags & 2) ? 0x80 : 0);
        int spo2 = Byte(4) & 0x7F;
        int pi = ((Byte(5) & 0x7F) | ((flags & 4) ? 0x80 : 0)) * 10;
        if (spo2 == 0 || spo2 > 100) {
            spo2 = MissingSpO2Value;
        }
        if (pulse == 0 || pulse == 255) {
            pulse = MissingPulseValue;
        }
        // The largest possible PI is 255 * 10 = 2550, so 2210..2550 become missing, as do 0 and
        // any packet with the no-PI flag.
        if ((pi > MaxPIValue && pi < MissingPIValue) || pi == 0 || values.noPI) {
            pi = MissingPIValue;
        }
        values.pulse = static_cast<uint8_t>(pulse);
        values.spo2 = static_cast<uint8_t>(spo2);
        values.pi = static_cast<uint16_t>(pi);
        // The values replace the record as a whole, and every sub-type 1 packet also sets the
        // device's storage mode from the no-PI flag.
        m_realTimeValues = values;
        m_deviceInfo.SetStorageMode(values.noPI);
    }
}

// 0xEC: record header of a stored transfer.
void ReadSpO2PackInfoNew::DecodeReplyEC()
{
    m_replyECNumber = Byte(1) & 0x0F;
    m_replyECFlag = (Byte(1) >> 6) & 1;
    SetSelectors(Byte(2), Byte(3));
    m_recordStart.SetDate(Byte(4) + 2000, Byte(5), Byte(6));
    m_recordStart.SetTime(Byte(7), Byte(8), Byte(9));
    // The record counter comes from four 7-bit groups at bytes 10..13, and six bytes of text
    // follow from byte 14.
    m_recordCounter = SevenBitGroups(m_packet + 10, 4);
    m_replyECText = AnsiText(m_packet + 14, 6);
}

// 0xED: b1 is the block coding (1 delta, 3 raw, 4 nibble) or 127, the end of the transfer.
void ReadSpO2PackInfoNew::DecodeStoredBlock()
{
    const int subType = Byte(1);
    m_storedBlockSubType = subType;
    switch (subType) {
    // Delta blocks carry the data kind and two selector bytes, so the block starts at byte 5; raw
    // and nibble blocks start at byte 3 with no selectors.
    case DeltaCoding:
        m_blocks.SetCoding(subType);
        m_dataKind = Byte(2);
        SetSelectors(Byte(3), Byte(4));
        m_blocks.DecodeBlockOfKind(m_dataKind, m_packet + 5, BlockBytesFrom(5));
        break;
    case RawCoding:
    case NibbleCoding:
        m_blocks.SetCoding(subType);
        m_dataKind = Byte(2);
        m_blocks.DecodeBlockOfKind(m_dataKind, m_packet + 3, BlockBytesFrom(3));
        break;
    case 127:
        // The end of the transfer keeps bytes 2..4 and sets the flag for byte 5 = 0; the coding of
        // m_blocks is left as it was.
        std::copy(m_packet + 2, m_packet + 5, m_transferEnd.begin());
        m_replyFlag = Byte(5) == 0;
        break;
    default:
        break;
    }
}

void ReadSpO2PackInfoNew::DecodeDeviceStatus()
{
    // Flag 1 needs exactly 1; flag 2 is set by any non-zero value.
    m_statusFlag1 = Byte(1) == 1;
    m_statusFlag2 = Byte(2) != 0;
    std::copy(m_packet + 3, m_packet + 7, m_statusBytes.begin());
}

void ReadSpO2PackInfoNew::DecodeBareReply()
{
    m_bareReplyByte = Byte(1);
}

void ReadSpO2PackInfoNew::DecodeReplyF2()
{
    std::copy(m_packet + 1, m_packet + 7, m_replyF2.begin());
}

void ReadSpO2PackInfoNew::DecodeClockSetResult()
{
    m_replyFlag = Byte(1) == 0;
}

// 0xFE: b1 item; item 3 the device ID (L - 3 characters), 6 the fragment method, 7 the
// storage model.
void ReadSpO2PackInfoNew::DecodeDeviceItem()
{
    m_itemCode = Byte(1);
    switch (m_itemCode) {
    case 3:
        // A packet of 3 bytes or fewer gives an empty ID, because AnsiText returns empty for a
        // count of 0 or less.
        m_deviceInfo.SetDeviceId(AnsiText(m_packet + 2, m_packetLength - 3));
        break;
    case 6:
        m_fragmentMethod = Byte(2);
        break;
    case 7:
        m_storageModel = Byte(2);
        break;
    default:
        break;
    }
}

// 0xFF: answers the oldest pending 0x8F; a success for item 3 adopts the pending ID.
void ReadSpO2PackInfoNew::DecodeItemSetResult()
{
    // The reply flag is set from byte 1 even when no item is pending.
    m_replyFlag = Byte(1) == 0;
    if (m_pendingItems.empty()) {
        return;
    }
    // The front entry is the oldest queued 0x8F item, and it is removed whatever the result.
    m_lastConfirmedItem = m_pendingItems.front();
    m_pendingItems.pop_front();
    // Only a successful item 3 adopts m_pendingDeviceId; other items only record the confirmation.
    if (m_lastConfirmedItem == 3 && m_replyFlag) {
        m_deviceInfo.SetDeviceId(m_pendingDeviceId);
    }
}

// 0xF1: b1..b8 the device's name, up to its first zero; the device type derives from it
// (the installation's CutomSet.ini override, else the name without the maker prefix).
void ReadSpO2PackInfoNew::DecodeDeviceInfo()
{
    const uint8_t* name = m_packet + 1;
    // Reads at most eight bytes; a name with no zero among them uses all eight.
    const int length = static_cast<int>(std::find(name, name + 8, 0) - name);
    m_deviceInfo.SetDeviceType(DeviceTypeFromName(AnsiText(name, length)));
}
