// What the device page knows of the recorder and of the exchange under way: written by the
// receive side on the user-interface thread and by the command thread's sequences. The page
// keeps one instance (it derives from it) and guards it with its state lock: the receive side
// runs with the lock held, the sequences take it around every read and write, and nobody holds
// it across a wait or a blocking call to the other thread.
#pragma once

#include "common/files/HeldFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One stored record of the recorder, from its header.
struct RecordEntry {
    std::wstring number;    // wired: "%d" of the record's number; Bluetooth LE: empty
    int kind = -1;          // 0, 1, 2 for 10, 15, 30 s; -1 any other length
    std::wstring time;      // "%04d-%02d-%02d %02d:%02d:%02d"
    int length = 0;         // samples, 250 per second
    int heartRate = 0;
    std::wstring diagnosis;
    int state = -1;         // 0 not uploaded, 1 uploaded, other unknown

    bool operator==(const RecordEntry&) const = default;
};

// The language list of the recorder: (name as shown, code), in the recorder's order.
using LanguageEntry = std::pair<std::wstring, int>;

// Bytes of samples the Bluetooth LE stream stages between two writes to tmp.dat.
inline constexpr int kBleStagingBytes = 600;

struct CDevicePageState {
    // The recorder.
    std::string m_szDeviceName;        // "HX37BLE" marks the Bluetooth LE recorder
    std::wstring m_strFirmwareVersion; // "V%d.%d%d" wired, "%d.%d%d" Bluetooth LE
    std::vector<RecordEntry> m_records;
    int m_nRecordCount = 0;            // listed records; during a download the records to fetch

    // The download of one record.
    int m_nExpectedBytes = 0;
    int m_nReceivedBytes = 0;
    int m_nCurrentRecord = 0;
    // Set by BeginDownload, cleared by EndDownload: sample reports count only meanwhile.
    bool m_bDownloading = false;
    // The record's download buffer, tmp.dat as the download made it, from BeginRecord to
    // EndDownload: every sample goes to this file, whatever takes its name meanwhile.
    HeldFile m_tmpDat;
    // The Bluetooth LE stream: the next packet number (0..9), the staged samples, and whether a
    // write of them was missed (the record can then no longer be complete).
    int m_nBleSequence = 0;
    std::array<uint8_t, kBleStagingBytes> m_bleStaging{};
    bool m_bBleStreamBroken = false;

    // Firmware blocks and the challenge.
    int m_nUpgradeSeq = 0;
    int m_nUpgradeStatus = 0;
    std::array<uint8_t, 8> m_challengeAnswer{};

    // The recorder's settings as read and written.
    int m_nLanguageCode = 0;
    std::vector<LanguageEntry> m_languages;
    int m_nLanguagePos = -1;
    int m_bUserMode = 0;
    int m_bAntiAlias = 0;
    int m_nReservedSetting = 0;
    int m_nSampleTime = -1;
    int m_bBeatSound = 0;
    int m_bFdaMode = 0;
    int m_nDisplayMode = -1;
    int m_nBradycardia = 60;
    int m_nTachycardia = 100;
    int m_nListFilter = 0;             // 0 all records, 1 those not yet uploaded
};

// True for the Bluetooth LE recorder (its name, byte for byte).
bool IsBleRecorder(const CDevicePageState& state);
