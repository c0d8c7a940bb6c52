/*
 * Plays a scripted ECG recorder behind a FakeHidDevice: each report written to the device goes
 * through OnWrite, which logs it, builds the replies the recorder would send and plays them back
 * on the device. All mutable state sits in one shared State guarded by its mutex, so test threads
 * may set versions, records, settings and faults while the page is talking. Wired and Bluetooth LE
 * recorders share the command switch but answer differently, and only some replies carry a 7-bit
 * sum. Record listings and the Bluetooth LE sample stream are kept as cursors in State, so their
 * commands must come in order: list first, then headers, then packets.
 */
#include "tests/support/ecg/FakeEcgRecorder.h"

#include "ecg/device/Handshake.h"

#include <algorithm>

namespace {

// Wired sample reports hold 25 samples (50 bytes each); a Bluetooth LE packet holds 6 samples (12
// bytes), and each stream request sends at most ten packets.
constexpr int kWiredSamplesPerReport = 25;
constexpr int kBleSamplesPerPacket = 6;
constexpr int kBlePacketsPerGroup = 10;

// Low7 and High7 split a value into 7-bit halves, e.g. 300 gives Low7 44 and High7 2 (2 * 128 +
// 44); bits above 14 are dropped.
uint8_t Low7(int value)
{
    return static_cast<uint8_t>(value & 0x7F);
}

uint8_t High7(int value)
{
    return static_cast<uint8_t>((value >> 7) & 0x7F);
}

// A zeroed report with the reply code in byte 1; byte 0 stays zero and is dropped by Reply.
Report Made(uint8_t code)
{
    Report report{};
    report[1] = code;
    return report;
}

} // namespace

// Shared by the recorder and the device's write hook; every field is read or written only under
// `mutex`, which is mutable so the const getters can lock it.
struct FakeEcgRecorder::State {
    mutable std::mutex mutex;
    Kind kind = Kind::Wired;
    int major = 1;
    int minor = 4;
    int patch = 0;
    QByteArray key;
    Settings settings;
    std::vector<Record> records;
    bool silent = false;
    uint8_t silentTo = 0;
    bool badSums = false;
    bool endless = false;
    std::vector<int> skipPackets;
    std::vector<Report> received;
    std::vector<uint8_t> firmware;
    std::string name;

    // The listing: the records it counted (their places in `records`) and the next header.
    std::vector<size_t> listed;
    size_t nextHeader = 0;
    bool listing = false;
    // The Bluetooth LE stream: the record under way (a place in `listed`), its next packet.
    size_t streamRecord = 0;
    size_t nextPacket = 0;
    bool streaming = false;

    bool Ble() const { return kind == Kind::Ble; }
    // The version as one number, e.g. 1.2.0 is 120: Bluetooth LE recorders from 120 and wired ones
    // from 140 sum their settings reply.
    bool HasLimits() const { return Ble() ? major * 100 + minor * 10 + patch >= 120 : major * 100 + minor * 10 + patch >= 140; }
    int RecordLength(const Record& record) const { return static_cast<int>(record.samples.size()); }
};

// A device passed in may be shared with the test; otherwise the recorder makes its own.
FakeEcgRecorder::FakeEcgRecorder(Kind kind, std::shared_ptr<FakeHidDevice> device)
    : m_device(device ? std::move(device) : std::make_shared<FakeHidDevice>()), m_state(std::make_shared<State>())
{
    m_state->kind = kind;
    // Bluetooth LE recorders start at a version that asks for the challenge.
    if (kind == Kind::Ble) {
        m_state->major = 1;
        m_state->minor = 2;
        m_state->patch = 0;
    }
    // The hook is stored in the device, so a strong hold on the device or the state would keep
    // them alive forever.
    std::weak_ptr<State> weak = m_state;
    std::weak_ptr<FakeHidDevice> weakDevice = m_device;
    m_device->OnWrite([weak, weakDevice](const FakeHidDevice::Report& written) {
        const std::shared_ptr<State> state = weak.lock();
        const std::shared_ptr<FakeHidDevice> hid = weakDevice.lock();
        if (state && hid) {
            OnWrite(*state, *hid, written);
        }
    });
}

// Replaces the hook so a device that outlives the recorder no longer answers anything.
FakeEcgRecorder::~FakeEcgRecorder()
{
    m_device->OnWrite([](const FakeHidDevice::Report&) {});
}

// The listing replaces whatever the backend listed before, so only this recorder is found.
void FakeEcgRecorder::InstallIn(FakeHidBackend& backend)
{
    backend.Add(kPath, m_device);
    HidDeviceInfo info;
    info.path = kPath;
    info.vendorId = kVendorId;
    info.productId = kProductId;
    backend.SetListing({info});
}

void FakeEcgRecorder::SetVersion(int major, int minor, int patch)
{
    std::lock_guard lock(m_state->mutex);
    m_state->major = major;
    m_state->minor = minor;
    m_state->patch = patch;
}

void FakeEcgRecorder::SetKey(QByteArray key)
{
    std::lock_guard lock(m_state->mutex);
    m_state->key = std::move(key);
}

void FakeEcgRecorder::SetSettings(const Settings& settings)
{
    std::lock_guard lock(m_state->mutex);
    m_state->settings = settings;
}

FakeEcgRecorder::Settings FakeEcgRecorder::CurrentSettings() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->settings;
}

void FakeEcgRecorder::AddRecord(Record record)
{
    std::lock_guard lock(m_state->mutex);
    m_state->records.push_back(std::move(record));
}

std::vector<FakeEcgRecorder::Record> FakeEcgRecorder::Records() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->records;
}

void FakeEcgRecorder::SetSilent(bool silent)
{
    std::lock_guard lock(m_state->mutex);
    m_state->silent = silent;
}

void FakeEcgRecorder::SetSilentTo(uint8_t code)
{
    std::lock_guard lock(m_state->mutex);
    m_state->silentTo = code;
}

void FakeEcgRecorder::SetBadSums(bool bad)
{
    std::lock_guard lock(m_state->mutex);
    m_state->badSums = bad;
}

void FakeEcgRecorder::SetEndlessSendAgain(bool endless)
{
    std::lock_guard lock(m_state->mutex);
    m_state->endless = endless;
}

// Plays the report directly without the mutex, as if the recorder had sent it unasked.
void FakeEcgRecorder::SendStray(const Report& report)
{
    Reply(*m_device, report);
}

void FakeEcgRecorder::SkipBlePacket(int packet)
{
    std::lock_guard lock(m_state->mutex);
    m_state->skipPackets.push_back(packet);
}

void FakeEcgRecorder::Unplug()
{
    m_device->Unplug();
}

void FakeEcgRecorder::Replug()
{
    m_device->Replug();
}

std::vector<Report> FakeEcgRecorder::Received() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

std::vector<uint8_t> FakeEcgRecorder::FirmwareBytes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->firmware;
}

std::string FakeEcgRecorder::BluetoothName() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->name;
}

// Byte 0 of a Report is left out of what the device plays.
void FakeEcgRecorder::Reply(FakeHidDevice& device, const Report& report)
{
    device.Play(FakeHidDevice::Report(report.begin() + 1, report.end()));
}

// Runs on whatever thread writes to the device.
void FakeEcgRecorder::OnWrite(State& s, FakeHidDevice& device, const FakeHidDevice::Report& written)
{
    // A short write is zero-padded and a long one cut to the size of a Report.
    Report r{};
    std::copy_n(written.begin(), std::min(written.size(), r.size()), r.begin());
    // Replies are gathered under the lock and played only after it is released, so nothing that
    // Play sets off runs under the state's mutex.
    std::vector<Report> replies;
    {
        std::lock_guard lock(s.mutex);
        s.received.push_back(r);
        // The report is already logged, so Received shows commands that got no answer.
        if (s.silent || (s.silentTo != 0 && r[1] == s.silentTo)) {
            return;
        }
        // A reply with its sum in byte n (the Sum7 of 1..n-1), spoilt on demand.
        auto summed = [&](Report reply, size_t n) {
            reply[n] = Sum7(&reply[1], n - 1);
            if (s.badSums) {
                reply[n] = static_cast<uint8_t>((reply[n] + 1) & 0x7F);
            }
            replies.push_back(reply);
        };
        // Wired headers are unsummed; the number is sent low half first but the year high half
        // first.
        auto wiredHeader = [&](const Record& record) {
            Report reply = Made(0xE1);
            reply[2] = Low7(record.number);
            reply[3] = High7(record.number);
            reply[4] = High7(record.time.year);
            reply[5] = Low7(record.time.year);
            reply[6] = Low7(record.time.month);
            reply[7] = Low7(record.time.day);
            reply[8] = Low7(record.time.hour);
            reply[9] = Low7(record.time.minute);
            reply[10] = Low7(record.time.second);
            const int length = s.RecordLength(record);
            // The length goes out as four 7-bit groups, high first: 1000 samples give 0, 0, 7, 104
            // (7 * 128 + 104).
            reply[11] = Low7(length >> 21);
            reply[12] = Low7(length >> 14);
            reply[13] = Low7(length >> 7);
            reply[14] = Low7(length);
            reply[15] = High7(record.heartRate);
            reply[16] = Low7(record.heartRate);
            for (size_t i = 0; i < 6; ++i) {
                reply[17 + i] = Low7(record.diagnosis[i]);
            }
            reply[23] = Low7(record.uploaded);
            replies.push_back(reply);
        };
        // Bluetooth LE headers carry no record number, a two-digit year and a 14-bit length, low
        // half first.
        auto bleHeader = [&](const Record& record) {
            Report reply = Made(0xE5);
            reply[2] = Low7(record.time.year - 2000);
            reply[3] = Low7(record.time.month);
            reply[4] = Low7(record.time.day);
            reply[5] = Low7(record.time.hour);
            reply[6] = Low7(record.time.minute);
            reply[7] = Low7(record.time.second);
            reply[8] = Low7(record.heartRate);
            reply[9] = High7(record.heartRate);
            for (size_t i = 0; i < 6; ++i) {
                reply[10 + i] = Low7(record.diagnosis[i]);
            }
            reply[16] = Low7(s.RecordLength(record));
            reply[17] = High7(s.RecordLength(record));
            summed(reply, 18);
        };
        // Filter 0 lists every record; any other value lists only those not yet uploaded. The
        // stream cursor returns to the first listed record.
        auto list = [&](int filter) {
            s.listed.clear();
            for (size_t i = 0; i < s.records.size(); ++i) {
                if (filter == 0 || s.records[i].uploaded == 0) {
                    s.listed.push_back(i);
                }
            }
            s.nextHeader = 0;
            s.listing = true;
            s.streamRecord = 0;
        };
        // The next ten packets of the Bluetooth LE stream (or fewer at its end).
        auto blePackets = [&] {
            // Nothing is sent when the listing is empty or every listed record has been kept or
            // deleted.
            if (s.streamRecord >= s.listed.size()) {
                return;
            }
            const Record& record = s.records[s.listed[s.streamRecord]];
            // Rounded up: 20 samples make 4 packets, the last padded with four zero samples.
            const size_t packets = (record.samples.size() + kBleSamplesPerPacket - 1) / kBleSamplesPerPacket;
            // A skipped packet still advances nextPacket, so it never comes back in a later group.
            for (int n = 0; n < kBlePacketsPerGroup && s.nextPacket < packets; ++n, ++s.nextPacket) {
                const size_t p = s.nextPacket;
                if (std::find(s.skipPackets.begin(), s.skipPackets.end(), static_cast<int>(p)) != s.skipPackets.end()) {
                    continue;
                }
                std::array<uint8_t, 12> data{};
                for (size_t k = 0; k < kBleSamplesPerPacket; ++k) {
                    const size_t i = p * kBleSamplesPerPacket + k;
                    // Bluetooth LE samples go low byte first, unlike wired samples.
                    const uint16_t v = i < record.samples.size() ? record.samples[i] : 0;
                    data[2 * k] = static_cast<uint8_t>(v & 0xFF);
                    data[2 * k + 1] = static_cast<uint8_t>(v >> 8);
                }
                Report reply = Made(0xE6);
                // The packet's number modulo 10, with 0x40 set on the stream's last packet: packet
                // 13 of 14 gives 3 | 0x40.
                reply[2] = static_cast<uint8_t>((p % 10) | (p + 1 == packets ? 0x40 : 0));
                Encode7Bit(data, reply.data(), 3, 5);
                summed(reply, 17);
            }
        };
        auto settingsValues = [&](uint8_t* at) {
            const Settings& v = s.settings;
            at[0] = Low7(v.languageCode);
            at[1] = Low7(v.userMode);
            at[2] = Low7(v.antiAlias);
            at[3] = Low7(v.reserved);
            at[4] = Low7(v.sampleTime);
            at[5] = Low7(v.beatSoundOff);
            at[6] = Low7(v.analysisByte);
        };
        auto limits = [&](uint8_t* at) {
            at[0] = Low7(s.settings.displayMode);
            at[1] = High7(s.settings.bradycardia);
            at[2] = Low7(s.settings.bradycardia);
            at[3] = High7(s.settings.tachycardia);
            at[4] = Low7(s.settings.tachycardia);
        };
        // Reads twelve bytes in the order the replies write them; the limits come back as 7-bit
        // halves, high first.
        auto takeSettings = [&](const uint8_t* at) {
            Settings& v = s.settings;
            v.languageCode = at[0];
            v.userMode = at[1];
            v.antiAlias = at[2];
            v.reserved = at[3];
            v.sampleTime = at[4];
            v.beatSoundOff = at[5];
            v.analysisByte = at[6];
            v.displayMode = at[7];
            // e.g. bytes 0 and 50 give 50; bytes 1 and 0 give 128.
            v.bradycardia = (at[8] & 0x7F) * 128 + (at[9] & 0x7F);
            v.tachycardia = (at[10] & 0x7F) * 128 + (at[11] & 0x7F);
        };
        const bool ble = s.Ble();
        switch (r[1]) {
        case 0x81: {
            // Wired recorders answer with their version, Bluetooth LE ones with a fixed name whose
            // closing zero is copied too.
            Report reply = Made(0xF1);
            if (ble) {
                const char name[] = "HX37BLE";
                std::copy(name, name + sizeof name, reply.begin() + 2);
            } else {
                reply[2] = Low7(s.major);
                reply[3] = Low7(s.minor);
                reply[4] = Low7(s.patch);
            }
            replies.push_back(reply);
            break;
        }
        case 0x82:
            // Bluetooth LE sends the version twice, patch first; wired recorders echo bytes 2 to 8
            // of the request.
            if (ble) {
                Report reply = Made(0xF2);
                reply[2] = Low7(s.patch);
                reply[3] = Low7(s.minor);
                reply[4] = Low7(s.major);
                reply[5] = Low7(s.patch);
                reply[6] = Low7(s.minor);
                reply[7] = Low7(s.major);
                summed(reply, 8);
            } else {
                Report reply = Made(0xF2);
                std::copy(r.begin() + 2, r.begin() + 9, reply.begin() + 2);
                replies.push_back(reply);
            }
            break;
        case 0x83:
            if (ble) {
                summed(Made(0xF3), 3);
            } else if (r[2] == 0) {
                Report reply = Made(0xF3);
                settingsValues(&reply[3]);
                size_t at = 10;
                for (const int code : s.settings.languages) {
                    // Languages that would pass byte 64 are dropped.
                    if (at <= 64) {
                        reply[at++] = Low7(code);
                    }
                }
                limits(&reply[50]);
                replies.push_back(reply);
            } else if (r[2] == 1) {
                // A wired settings write stores bytes 3 to 14 and answers with the settings now
                // held.
                takeSettings(&r[3]);
                Report reply = Made(0xF3);
                reply[2] = 1;
                settingsValues(&reply[3]);
                limits(&reply[50]);
                if (s.HasLimits()) {
                    summed(reply, 64);
                } else {
                    replies.push_back(reply);
                }
            }
            break;
        case 0x84:
            if (ble) {
                Report reply = Made(0xF4);
                settingsValues(&reply[2]);
                for (const int code : s.settings.languages) {
                    if (code >= 0 && code < 28) {
                        // One bit per language, seven to a byte across bytes 9 to 12: code 9 sets
                        // bit 2 of byte 10; codes outside 0 to 27 are ignored.
                        reply[9 + code / 7] |= static_cast<uint8_t>(1 << (code % 7));
                    }
                }
                limits(&reply[13]);
                summed(reply, 18);
            } else if (r[2] == 1) {
                // The name's length is in byte 3, capped at 61 bytes, the text from byte 4.
                s.name.assign(r.begin() + 4, r.begin() + 4 + std::min<size_t>(r[3], 61));
                Report reply = Made(0xF4);
                reply[2] = 1;
                replies.push_back(reply);
            }
            break;
        case 0x85:
            if (ble) {
                takeSettings(&r[2]);
                summed(Made(0xF5), 3);
            }
            break;
        case 0x90: {
            // Wired recorders filter by byte 2 and answer with the listed count; Bluetooth LE
            // recorders list all records and send the total and the count not yet uploaded.
            list(ble ? 0 : r[2]);
            Report reply = Made(0xE0);
            if (ble) {
                int notUploaded = 0;
                for (const Record& record : s.records) {
                    notUploaded += record.uploaded == 0 ? 1 : 0;
                }
                const int all = static_cast<int>(s.records.size());
                reply[2] = 3;
                reply[3] = Low7(all);
                reply[4] = High7(all);
                reply[5] = Low7(notUploaded);
                reply[6] = High7(notUploaded);
                summed(reply, 7);
            } else {
                reply[2] = Low7(static_cast<int>(s.listed.size()));
                reply[3] = High7(static_cast<int>(s.listed.size()));
                replies.push_back(reply);
            }
            break;
        }
        case 0x95:
            if (ble) {
                // A value of 3 or more restarts the listing, 3 for all records and higher values
                // for those not uploaded; each request then sends the next header, and nothing
                // once the listing is used up.
                if (r[2] >= 3) {
                    list(r[2] - 3);
                }
                if (s.nextHeader < s.listed.size()) {
                    bleHeader(s.records[s.listed[s.nextHeader++]]);
                }
            }
            break;
        case 0x96:
            if (!ble) {
                break;
            }
            if (r[2] == kBleStreamStart) {
                s.nextPacket = 0;
                s.streaming = true;
                blePackets();
            } else if (r[2] == kBleStreamContinue && s.streaming) {
                blePackets();
            } else if (r[2] == kBleStreamKeep || r[2] == kBleStreamDelete) {
                s.streaming = false;
                if (s.streamRecord < s.listed.size()) {
                    const size_t place = s.listed[s.streamRecord];
                    // After a delete the next record slides into the same place in `listed`, so
                    // streamRecord stays; entries past the erased record are shifted down by one.
                    if (r[2] == kBleStreamDelete) {
                        s.records.erase(s.records.begin() + static_cast<long>(place));
                        s.listed.erase(s.listed.begin() + static_cast<long>(s.streamRecord));
                        for (size_t& other : s.listed) {
                            other -= other > place ? 1 : 0;
                        }
                    } else {
                        // Keep marks the record uploaded and moves the stream on to the next
                        // listed record.
                        s.records[place].uploaded = 1;
                        ++s.streamRecord;
                    }
                }
            }
            break;
        case 0xA0: {
            // The record number comes as two 7-bit halves, low first; only the first record with
            // that number is sent and marked uploaded.
            const int number = r[2] | r[3] << 7;
            for (Record& record : s.records) {
                if (record.number != number) {
                    continue;
                }
                record.uploaded = 1;
                for (size_t first = 0; first < record.samples.size(); first += kWiredSamplesPerReport) {
                    std::array<uint8_t, 50> data{};
                    for (size_t k = 0; k < kWiredSamplesPerReport && first + k < record.samples.size(); ++k) {
                        // Wired samples go high byte first; the last report is zero-padded past
                        // the record's end.
                        data[2 * k] = static_cast<uint8_t>(record.samples[first + k] >> 8);
                        data[2 * k + 1] = static_cast<uint8_t>(record.samples[first + k] & 0xFF);
                    }
                    Report reply = Made(0xD0);
                    Encode7Bit(data, reply.data(), 4, 12);
                    replies.push_back(reply);
                }
                break;
            }
            break;
        }
        case 0xB0: {
            const int number = r[3] | r[4] << 7;
            std::erase_if(s.records, [&](const Record& record) {
                // Byte 2 selects which records go: 0 all, 3 those not uploaded, 2 the one whose
                // number is in bytes 3 and 4; other values remove none, yet the reply still
                // reports 1.
                return r[2] == 0 || (r[2] == 3 && record.uploaded == 0) || (r[2] == 2 && record.number == number);
            });
            Report reply = Made(0xC0);
            reply[2] = 1;
            replies.push_back(reply);
            break;
        }
        case 0xB3:
            if (ble) {
                s.name.assign(r.begin() + 3, r.begin() + 3 + std::min<size_t>(r[2], 61));
                Report reply = Made(0xC3);
                reply[2] = 1;
                summed(reply, 3);
            }
            break;
        case 0xB4:
            if (ble) {
                // A fresh firmware transfer starts from an empty image.
                s.firmware.clear();
                Report reply = Made(0xC4);
                reply[6] = 1;
                summed(reply, 7);
            }
            break;
        case 0xB5:
            if (ble) {
                Report reply = Made(0xC5);
                // With endless set each block is answered with 2 and never stored, so the sender
                // is asked for it again every time.
                if (s.endless) {
                    reply[2] = 2;
                } else {
                    const std::vector<uint8_t> block = Decode7Bit(r.data(), 2, 8, kBleBlockBytes);
                    s.firmware.insert(s.firmware.end(), block.begin(), block.end());
                    reply[2] = 1;
                }
                summed(reply, 3);
            }
            break;
        case 0xB8:
            if (ble) {
                summed(Made(0xC8), 2);
            }
            break;
        case 0xBF: {
            std::array<uint8_t, 8> challenge{};
            std::copy(r.begin() + 2, r.begin() + 10, challenge.begin());
            std::array<uint8_t, 8> answer{};
            // The challenge is bytes 2 to 9; the answer goes back unsummed from byte 2.
            if (!HandshakeScramble(challenge, answer, s.key)) {
                // Without the key: an answer that cannot be the right one for every challenge.
                for (size_t i = 0; i < answer.size(); ++i) {
                    answer[i] = static_cast<uint8_t>(challenge[i] ^ 0x55) & 0x7F;
                }
            }
            Report reply = Made(0xCF);
            std::copy(answer.begin(), answer.end(), reply.begin() + 2);
            replies.push_back(reply);
            break;
        }
        case 0xFB:
            if (!ble) {
                Report reply = Made(0xDB);
                // Byte 2 of the request is echoed, then 2 for a block refused or 1 for a block
                // taken.
                reply[2] = r[2];
                if (s.endless) {
                    reply[3] = 2;
                } else {
                    const std::vector<uint8_t> block = Decode7Bit(r.data(), 3, 11, kWiredBlockBytes);
                    s.firmware.insert(s.firmware.end(), block.begin(), block.end());
                    reply[3] = 1;
                }
                replies.push_back(reply);
            }
            break;
        case 0xFC:
            if (!ble) {
                s.firmware.clear();
                Report reply = Made(0xDC);
                reply[2] = 1;
                replies.push_back(reply);
            }
            break;
        case 0xFE:
            // Wired headers come one per request; the request after the last one gets no answer
            // and ends the listing, so later requests get none until a new listing.
            if (!ble && s.listing) {
                if (s.nextHeader < s.listed.size()) {
                    wiredHeader(s.records[s.listed[s.nextHeader++]]);
                } else {
                    s.listing = false;
                }
            }
            break;
        default:
            break;
        }
    }
    // Played in the order they were built, outside the lock.
    for (const Report& reply : replies) {
        Reply(device, reply);
    }
}
