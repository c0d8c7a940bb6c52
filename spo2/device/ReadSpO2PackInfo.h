// The decoder of the old 7-bit packet protocol and of the five-byte stream protocol: frames,
// checks and decodes packets into records that the session reads through accessors.
#pragma once

#include "common/files/RecordFile.h"
#include "spo2/recording/SampleValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The values of one live packet (type 0x01) or stream live frame. Flags are 0 or 1.
struct LiveValues {
    uint8_t flagB = 0;
    uint8_t flagA = 0;
    uint8_t spareFlag = 0;
    uint8_t beat = 0;
    uint8_t noPI = 0;      // the sample carries no perfusion index (2-byte samples)
    uint8_t wave = 0;      // pleth wave, 0..127
    uint8_t bar = 0;       // bar graph, 0..15
    uint8_t pulse = 0;     // 255 missing
    uint8_t spo2 = 0;      // 127 missing
    uint16_t pi = 0;       // hundredths of a percent, 0xFFFF missing
};

// The device clock as the device reports it (the fields of a Windows SYSTEMTIME).
struct DeviceClockTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// Reading a byte stream: offer the bytes from the current position. A negative result means
// no packet starts there (skip one byte); 0 means incomplete (keep the bytes, wait); a
// positive result consumes OldPacketLength(type) bytes (Parse), 5 (ParseStreamLive) or 3
// (ParseStreamStored). The decoder never sends, shows or logs anything; records keep their
// last values until a packet of their type overwrites them.
class ReadSpO2PackInfo {
public:
    ReadSpO2PackInfo();
    ~ReadSpO2PackInfo();
    ReadSpO2PackInfo(const ReadSpO2PackInfo&) = default;
    ReadSpO2PackInfo& operator=(const ReadSpO2PackInfo&) = default;

    // Decodes the old packet at the start of the bytes, restoring its high bits in place.
    // The check's result when 0 or negative; otherwise the type byte.
    int Parse(uint8_t* bytes, size_t count);
    // CheckStreamLiveFrame's result; a whole frame (1) is decoded into the live values.
    int ParseStreamLive(const uint8_t* bytes, size_t count);
    // CheckStreamStoredFrame's result when 0 or negative; otherwise 2 for a sample, 3 for a
    // time mark, 4 for a sample count.
    int ParseStreamStored(const uint8_t* bytes, size_t count);

    static constexpr int StreamSampleFrame = 2;
    static constexpr int StreamTimeMarkFrame = 3;
    static constexpr int StreamCountFrame = 4;

    const SpO2DeviceInfo& GetDeviceInfo() const { return m_deviceInfo; }
    bool GetHasStoredData() const { return m_hasStoredData; }
    // Set once a 0x11 packet with byte 2 = 1 arrived.
    bool GetStoredDataAnswered() const { return m_storedDataAnswered; }

    const LiveValues& GetLiveValues() const { return m_live; }
    // The stored sample of a 0x09 packet (its perfusion index read as unsigned: 0xFFFF missing).
    const SpO2Sample4& GetStoredSample() const { return m_storedSample; }
    // The i-th (0..2) sample of a 0x0F packet; stream sample frames fill the first.
    const SpO2Sample2& GetStoredSampleTriple(int i) const { return m_storedTriple.at(static_cast<size_t>(i)); }

    // The segment start of 0x07 (date) and 0x12 (time), also the stream's time marks.
    const SpO2DateTime& GetSegmentDateTime() const { return m_segmentStart; }
    // User and segment of the last 0x07 or 0x12 packet.
    int GetSegmentUser() const { return m_segmentUser; }
    int GetSegment() const { return m_segment; }
    // User and segment of the last 0x08 or 0x15 packet.
    int GetLengthUser() const { return m_lengthUser; }
    int GetLengthSegment() const { return m_lengthSegment; }
    // Segment length in bytes (0x08), or the sample count of a stream count frame.
    uint32_t GetSegmentLength() const { return m_segmentLength; }
    // 0x15: 0xA1 4-byte samples with perfusion index, 0xA0 2-byte samples.
    int GetSampleFormat() const { return m_sampleFormat; }
    // 0x0A.
    int GetSegmentCountUser() const { return m_segmentCountUser; }
    int GetSegmentCount() const { return m_segmentCount; }
    // 0x10.
    int GetUserCount() const { return m_userCount; }
    // 0x06.
    int GetKindCode() const { return m_kindCode; }
    int GetKindValue() const { return m_kindValue; }
    // 0x05.
    std::wstring GetUserName() const;
    int GetUserIndex() const { return m_userIndex; }
    // The name collected from the two 0x02 halves (up to its first zero).
    std::wstring GetDeviceName() const;
    // 0x13 (characters 1-7) and 0x14 (characters 8-14), up to the first zero.
    std::wstring GetUniqueId() const;
    // The last 0x0B acknowledgement.
    int GetAckCommand() const { return m_ackCommand; }
    int GetAckResult() const { return m_ackResult; }
    // 0x16 and 0x17.
    const DeviceClockTime& GetDeviceClock() const { return m_clock; }

private:
    static constexpr size_t TextBufferSize = 32;
    using TextBuffer = std::array<wchar_t, TextBufferSize>;

    using Decoder = void (ReadSpO2PackInfo::*)();
    struct TypeDecoder {
        uint8_t type;
        Decoder decode;
    };
    static const TypeDecoder Decoders[];

    uint8_t P(int i) const { return m_payload[i]; }
    // `count` payload bytes from p(first) as text into the buffer from position `at`.
    void PutText(TextBuffer& buffer, size_t at, int first, int count) const;
    std::wstring PayloadText(int first, int count) const;

    void DecodeLiveData();
    void DecodeDeviceName();
    void DecodeCompany();
    void DecodeDeviceId();
    void DecodeUserName();
    void DecodeDeviceKind();
    void DecodeSegmentDate();
    void DecodeSegmentLength();
    void DecodeStoredSample();
    void DecodeUserSegmentCount();
    void DecodeCommandAck();
    void DecodePIMode();
    void DecodeStoredSampleTriple();
    void DecodeUserCount();
    void DecodeStoredDataFlag();
    void DecodeSegmentTime();
    void DecodeUniqueIdPart1();
    void DecodeUniqueIdPart2();
    void DecodeReply15();
    void DecodeClockPart1();
    void DecodeClockPart2();

    LiveValues m_live;
    const uint8_t* m_payload = nullptr;   // byte 2 of the packet being decoded, during Parse only
    bool m_hasStoredData = false;
    SpO2Sample4 m_storedSample{};
    std::array<SpO2Sample2, 3> m_storedTriple{};
    SpO2DeviceInfo m_deviceInfo;
    SpO2DateTime m_segmentStart;
    int m_segmentUser = 0;
    int m_segment = 0;
    int m_ackResult = 0;
    int m_ackCommand = 0;
    uint32_t m_segmentLength = 0;
    int m_sampleFormat = 0;
    int m_lengthUser = 0;
    int m_lengthSegment = 0;
    int m_segmentCount = 0;
    int m_segmentCountUser = 0;
    int m_userCount = 0;
    int m_kindCode = 0;
    int m_kindValue = 0;
    TextBuffer m_userName{};
    int m_userIndex = 0;
    TextBuffer m_deviceName{};
    bool m_storedDataAnswered = false;
    TextBuffer m_uniqueId{};
    DeviceClockTime m_clock;
    // The last two raw pulse values of 0x01 packets: a pulse counts only when both agree.
    std::array<uint8_t, 2> m_pulseHistory{};
    int m_pulseHistorySize = 0;
};
