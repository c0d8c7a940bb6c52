// A scripted ECG recorder on a FakeHidDevice: wired or Bluetooth LE, with its version,
// records, settings and handshake key; it answers what the page sends as the recorder does,
// and on demand stays silent, spoils its sums, sends stray replies, is unplugged, or asks for
// every firmware block again. It keeps every report it got.
#pragma once

#include "ecg/device/RecorderProtocol.h"
#include "tests/support/links/FakeHid.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeEcgRecorder {
public:
    enum class Kind { Wired, Ble };

    // The recorder's ids and the path it gets in a FakeHidBackend.
    static constexpr uint16_t kVendorId = 0x4444;
    static constexpr uint16_t kProductId = 0x5555;
    static constexpr const char* kPath = "/dev/hidraw7";

    struct Record {
        int number = 1;            // wired only
        ReportTime time;           // start
        int heartRate = 72;
        std::array<int, 6> diagnosis{};
        int uploaded = 0;          // wired only
        std::vector<uint16_t> samples; // raw values; the length is their count
    };

    struct Settings {
        int languageCode = 0;
        int userMode = 1;
        int antiAlias = 1;
        int reserved = 1;
        int sampleTime = 0;
        int beatSoundOff = 0;      // 0: sound on
        int analysisByte = 0;      // 0 automatic analysis, else FDA mode
        int displayMode = 0;
        int bradycardia = 50;
        int tachycardia = 120;
        std::vector<int> languages{0, 1, 2}; // ascending codes
    };

    explicit FakeEcgRecorder(Kind kind, std::shared_ptr<FakeHidDevice> device = nullptr);
    ~FakeEcgRecorder();
    FakeEcgRecorder(const FakeEcgRecorder&) = delete;
    FakeEcgRecorder& operator=(const FakeEcgRecorder&) = delete;

    std::shared_ptr<FakeHidDevice> Device() const { return m_device; }
    // Adds the device to the backend under kPath and lists it with the recorder's ids.
    void InstallIn(FakeHidBackend& backend);

    // Version numbers: wired "V%d.%d%d", Bluetooth LE "%d.%d%d".
    void SetVersion(int major, int minor, int patch);
    // The handshake key; an empty key answers every challenge wrongly.
    void SetKey(QByteArray key);
    void SetSettings(const Settings& settings);
    Settings CurrentSettings() const;
    void AddRecord(Record record);
    std::vector<Record> Records() const;

    // Faults on demand.
    void SetSilent(bool silent);           // answers nothing
    void SetSilentTo(uint8_t code);        // answers nothing to this command (0: to none)
    void SetBadSums(bool bad);             // every summed reply carries a wrong sum
    void SetEndlessSendAgain(bool endless); // every firmware block is refused
    void SendStray(const Report& report);  // a reply nobody asked for
    // Skips the given Bluetooth LE sample packet (its number in the stream, from 0).
    void SkipBlePacket(int packet);
    void Unplug();
    void Replug();

    // What it got.
    std::vector<Report> Received() const;
    std::vector<uint8_t> FirmwareBytes() const; // every block taken, in order
    std::string BluetoothName() const;

private:
    struct State;
    // Answers one written report. The device's hook holds the state and the device weakly, so
    // a write still under way when the recorder goes finds nothing to answer.
    static void OnWrite(State& state, FakeHidDevice& device, const FakeHidDevice::Report& written);
    static void Reply(FakeHidDevice& device, const Report& report);

    std::shared_ptr<FakeHidDevice> m_device;
    std::shared_ptr<State> m_state;
};
