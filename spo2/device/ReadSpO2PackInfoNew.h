// The decoder of the new packet protocol: frames, checks and restores device replies and keeps
// what they carry in records the session and the probing read.
#pragma once

#include "common/files/RecordFile.h"
#include "spo2/device/StoredBlockDecoder.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// 0xEB sub-type 0.
struct NewRealTimeStatus {
    uint8_t signalLevel = 0;  // 0..8
    uint8_t flagB = 0;
    uint8_t flagA = 0;
    uint8_t spareFlag = 0;
    uint8_t beat = 0;
    uint8_t wave = 0;
    uint8_t bar = 0;
};

// 0xEB sub-type 1, after the validity rules.
struct NewRealTimeValues {
    uint8_t noPI = 1;          // the sample has no perfusion index
    uint8_t pulse = 255;       // 255 missing
    uint8_t spo2 = 127;        // 127 missing
    uint16_t pi = 0xFFFF;      // hundredths of a percent, 0xFFFF missing
};

// 0xCB. The texts are the device's ANSI bytes; each length counts the bytes kept.
struct NewModuleInfoRecord {
    static constexpr int NameArea = 27;
    static constexpr int SubType1Area = 12;
    static constexpr int SubType3Area = 6;

    int subType = 0;
    int textLength = 0;       // of the text the last 0xCB packet carried
    std::array<uint8_t, NameArea> moduleName{};
    std::array<uint8_t, NameArea> subType2Text{};
    std::array<uint8_t, SubType1Area> subType1Text{};
    std::array<uint8_t, SubType3Area> subType3Text{};
    int baudRate = 0;
};

// 0xE1: one spot-check reading.
struct NewSpotCheckRecord {
    int sequenceDigit = -1;
    int lastFlag = 0;
    uint8_t spo2 = 127;
    uint8_t pulse = 255;
    SpO2DateTime dateTime;
};

// 0xE2: one daily record.
struct NewDailyRecord {
    SpO2DateTime dateTime;
    uint16_t value2 = 0;
    uint16_t value1 = 0;
};

// One value pair of 0xE4.
struct NewValuePair {
    uint16_t first = 0;
    uint16_t second = 0;
};

class ReadSpO2PackInfoNew {
public:
    static constexpr int PendingTextUnits = 32;

    ReadSpO2PackInfoNew() = default;
    virtual ~ReadSpO2PackInfoNew();
    ReadSpO2PackInfoNew(const ReadSpO2PackInfoNew&) = default;
    ReadSpO2PackInfoNew& operator=(const ReadSpO2PackInfoNew&) = default;

    // Decodes the packet at the start of the bytes, restoring its high bits in place.
    // Returns the check's result when it is 0 (wait for more) or negative (skip a byte);
    // otherwise the type byte. Commands and replies without a decoder are only returned.
    // The caller then consumes NewPacketLength(bytes, count) bytes.
    int ParsePacket(uint8_t* bytes, int count);

    // Set by 0xC0, 0xCE, 0xD1, 0xD8, 0xED sub-type 127, 0xF3 and 0xFF; kept otherwise.
    bool GetReplyFlag() const { return m_replyFlag; }

    // Device data written with 0x8F item 3 and 0xB0 wait here until the device confirms it.
    // A text of 32 or more units, or a null text, leaves the pending text unchanged.
    void SetPendingDeviceId(const wchar_t* text, int count);
    void SetPendingDeviceType(const wchar_t* text, int count);
    const std::wstring& GetPendingDeviceId() const { return m_pendingDeviceId; }
    const std::wstring& GetPendingDeviceType() const { return m_pendingDeviceType; }
    // The sender pushes the item code after queueing a 0x8F for it (items 3 and 7); each
    // 0xFF reply confirms the oldest.
    void PushPendingItem(int itemCode);
    // A 0x8F that leaves the command queue without a 0xFF reply (dropped after its time-out,
    // or answered by a bare 0xF0) takes its item out of the pending queue, so later replies
    // confirm the items they answer. Other packets change nothing.
    void CommandDropped(const uint8_t* packet, int count);
    const std::deque<int>& GetPendingItems() const { return m_pendingItems; }
    int GetLastConfirmedItem() const { return m_lastConfirmedItem; }

    void SetSelectors(int first, int second);
    int GetFirstSelector() const { return m_selector1; }
    int GetSecondSelector() const { return m_selector2; }

    // Stored blocks of the packet being decoded, from its byte `start`, in the current coding.
    void DecodeSpO2Block(int start);
    void DecodePulseBlock(int start);
    void DecodePIBlock(int start);
    int ReadRawBlock(int start, uint8_t* out);
    int ReadNibbleBlock(int start, uint8_t* out);
    // The block samples, block number, sample count, coding and nibble state.
    const StoredBlockDecoder& GetStoredBlocks() const { return m_blocks; }
    StoredBlockDecoder& GetStoredBlocks() { return m_blocks; }
    int GetBlockNumber() const { return m_blocks.GetBlockNumber(); }
    int GetSampleCount() const { return m_blocks.GetSampleCount(); }

    const SpO2DeviceInfo& GetDeviceInfo() const { return m_deviceInfo; }
    SpO2DeviceInfo& GetDeviceInfo() { return m_deviceInfo; }

    // 0xEB
    const NewRealTimeStatus& GetRealTimeStatus() const { return m_realTimeStatus; }
    const NewRealTimeValues& GetRealTimeValues() const { return m_realTimeValues; }
    int GetRealTimeSubType() const { return m_realTimeSubType; }

    // 0xCB, 0xCC, 0xCE, 0xCF
    const NewModuleInfoRecord& GetModuleInfo() const { return m_moduleInfo; }
    std::wstring GetModuleName() const;
    const std::vector<std::wstring>& GetTextList() const { return m_textList; }
    int GetTextListKind() const { return m_textListKind; }
    int GetBridgeValue() const { return m_bridgeValue; }
    const std::array<uint8_t, 8>& GetReplyCFBytes() const { return m_replyCF; }

    // 0xD0, 0xD1, 0xD8
    int GetListKind() const { return m_listKind; }
    int GetRecordLength() const { return m_recordLength; }
    const SpO2DateTime& GetListStart() const { return m_listStart; }

    // 0xE0
    int GetSummaryKind() const { return m_summaryKind; }
    // index 0..3: counts 1 to 4 (3 and 4 only from kind 6)
    int GetSummaryCount(int index) const;

    // 0xE1 .. 0xE6 and 0xEC
    const NewSpotCheckRecord& GetSpotCheck() const { return m_spotCheck; }
    const NewDailyRecord& GetDailyRecord() const { return m_daily; }
    const std::array<NewValuePair, 3>& GetValuePairs() const { return m_pairs; }
    const std::array<int16_t, 6>& GetEcgSamples() const { return m_ecgSamples; }
    // Sequence digit and last flag of 0xE2, 0xE4 and 0xE6.
    int GetSequenceDigit() const { return m_sequenceDigit; }
    int GetLastFlag() const { return m_lastFlag; }
    // Start of 0xE3, 0xE5 and 0xEC.
    const SpO2DateTime& GetRecordStart() const { return m_recordStart; }
    // Value count of 0xE3, sample count of 0xE5, counter of 0xEC.
    int GetRecordCounter() const { return m_recordCounter; }
    int GetEcgValue() const { return m_ecgValue; }
    const std::array<uint8_t, 6>& GetEcgBytes() const { return m_ecgBytes; }
    const std::wstring& GetReplyECText() const { return m_replyECText; }
    int GetReplyECNumber() const { return m_replyECNumber; }
    int GetReplyECFlag() const { return m_replyECFlag; }

    // 0xED
    int GetDataKind() const { return m_dataKind; }
    // Byte 1 of the last 0xED: its coding, or 127 for the end of a transfer or a delete.
    int GetStoredBlockSubType() const { return m_storedBlockSubType; }
    const std::array<uint8_t, 3>& GetTransferEndBytes() const { return m_transferEnd; }

    // 0xEF
    bool GetStatusFlag1() const { return m_statusFlag1; }
    bool GetStatusFlag2() const { return m_statusFlag2; }
    const std::array<uint8_t, 4>& GetStatusBytes() const { return m_statusBytes; }

    // 0xF0, 0xF2
    int GetBareReplyByte() const { return m_bareReplyByte; }
    const std::array<uint8_t, 6>& GetReplyF2Bytes() const { return m_replyF2; }

    // 0xFE
    int GetItemCode() const { return m_itemCode; }
    int GetFragmentMethod() const { return m_fragmentMethod; }
    int GetStorageModel() const { return m_storageModel; }

private:
    struct ReplyDecoder {
        uint8_t type;
        void (ReadSpO2PackInfoNew::*decode)();
    };
    static const ReplyDecoder ReplyDecoders[];

    void DecodeReplyC0();
    void DecodeModuleInfo();
    void DecodeTextList();
    void DecodeBridgeConnected();
    void DecodeReplyCF();
    void DecodeStoredList();
    void DecodeListReply();
    void DecodeDeltaBlock();
    void DecodeStoredSummary();
    void DecodeRecords1();
    void DecodeRecords2();
    void DecodeRecords3();
    void DecodeRecords4();
    void DecodeRecords5();
    void DecodeRecords6();
    void DecodeRealTime();
    void DecodeReplyEC();
    void DecodeStoredBlock();
    void DecodeDeviceStatus();
    void DecodeBareReply();
    void DecodeDeviceInfo();
    void DecodeReplyF2();
    void DecodeClockSetResult();
    void DecodeDeviceItem();
    void DecodeItemSetResult();

    int Byte(int index) const { return m_packet[index]; }
    size_t BlockBytesFrom(int start) const;

    StoredBlockDecoder m_blocks;
    std::array<uint8_t, 8> m_replyCF{};
    NewModuleInfoRecord m_moduleInfo;
    SpO2DateTime m_listStart;
    int m_recordLength = 0;

    // The packet being decoded; valid only during ParsePacket.
    const uint8_t* m_packet = nullptr;
    int m_packetLength = 0;

    bool m_replyFlag = false;
    std::array<uint8_t, 6> m_replyF2{};
    int m_listKind = 0;
    NewRealTimeStatus m_realTimeStatus;
    NewRealTimeValues m_realTimeValues;
    int m_realTimeSubType = 0;
    std::vector<std::wstring> m_textList;
    int m_textListKind = 0;
    int m_bridgeValue = 0;
    std::array<int, 4> m_summaryCounts{};
    int m_summaryKind = 0;
    SpO2DateTime m_recordStart;
    int m_recordCounter = 0;
    std::wstring m_replyECText;
    int m_selector1 = 0;
    int m_selector2 = 0;
    int m_replyECNumber = 0;
    int m_replyECFlag = 0;
    int m_dataKind = 0;
    int m_storedBlockSubType = 0;
    std::array<uint8_t, 3> m_transferEnd{};
    SpO2DeviceInfo m_deviceInfo;
    bool m_statusFlag2 = false;
    int m_itemCode = -1;
    bool m_statusFlag1 = false;
    std::array<uint8_t, 4> m_statusBytes{};
    int m_bareReplyByte = 0;
    std::wstring m_pendingDeviceId;
    std::wstring m_pendingDeviceType;
    NewSpotCheckRecord m_spotCheck;
    std::array<NewValuePair, 3> m_pairs{};
    NewDailyRecord m_daily;
    int m_ecgValue = 0;
    std::array<uint8_t, 6> m_ecgBytes{};
    std::array<int16_t, 6> m_ecgSamples{};
    int m_sequenceDigit = 0;
    int m_lastFlag = 0;
    std::deque<int> m_pendingItems;
    int m_lastConfirmedItem = -1;
    int m_fragmentMethod = 0;
    int m_storageModel = -1;
};
