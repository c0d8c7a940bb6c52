/*
 * Decodes the recorder's reports into the page state on the user-interface thread and keeps the
 * download buffer tmp.dat. OnUsbData takes the state lock and hands each whole report to a
 * Receiver, which picks by the code byte r[1], updates CDevicePageState and wakes the command
 * thread waiting on the link; Bluetooth LE replies count only when their CheckSum7 holds. Samples
 * count only between BeginDownload and EndDownload and reach tmp.dat through AppendToTmpDat, which
 * never lets the file pass the record's expected bytes.
 */
#include "ecg/device/ReceiveSide.h"

#include "common/files/FolderHandle.h"
#include "common/files/IniFile.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "platform/UsbFilter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kTmpDatName = "tmp.dat";

// The report positions of the reply table: r[1] is the code.
using Bytes = const uint8_t*;

std::wstring Text(const std::wstring& key)
{
    return GetLanguageText(key);
}

std::wstring TimeText(int year, int month, int day, int hour, int minute, int second)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

// Sorts by whole seconds at 250 samples each: 2500 to 2749 samples give 10 and kind 0, 3800 gives
// 15 and kind 1, and any other count of seconds gives -1.
int LengthKind(int length)
{
    switch (length / 250) {
    case 10:
        return 0;
    case 15:
        return 1;
    case 30:
        return 2;
    default:
        return -1;
    }
}

// Joins the texts of up to six diagnosis codes, skipping zero codes and codes without text, e.g.
// codes 3, 0, 7 give the texts of 3 and 7 with a comma between; with none left, the text of
// DIAGNOSE_0.
std::wstring DiagnosisText(Bytes codes)
{
    std::wstring result;
    for (int i = 0; i < 6; ++i) {
        if (codes[i] == 0) {
            continue;
        }
        const std::wstring text = Text(L"DIAGNOSE_" + std::to_wstring(codes[i]));
        if (text.empty()) {
            continue;
        }
        if (!result.empty() && result.back() != L',') {
            result += L',';
        }
        result += text;
    }
    return result.empty() ? Text(L"DIAGNOSE_0") : result;
}

std::wstring SettingsPath()
{
    return SettingsFilePath(TheApp().m_strExeDir);
}

void WriteAnalyze(int analyze)
{
    TheApp().m_nAnalyze = analyze;
    const CIniFile ini(SettingsPath().c_str());
    ini.WriteInt(SettingsKey::Pama, SettingsKey::Analyze, analyze);
}

std::wstring LanguageName(int code)
{
    return Text(L"LANGUAGE_" + std::to_wstring(code));
}

int Flag(bool value)
{
    return value ? 1 : 0;
}

// Built per delivery under the state lock; it borrows the context's link, view and state.
class Receiver {
public:
    explicit Receiver(DeviceContext& context) : m_c(context), m_s(context.state) {}

    // A reply that is not recognised, fails its checksum or carries an unexpected status changes
    // nothing and wakes nobody, so the waiting command keeps waiting.
    void Dispatch(Bytes r)
    {
        const bool ble = IsBleRecorder(m_s);
        auto sum = [&](size_t n) { return CheckSum7(r + 1, n); };
        switch (r[1]) {
        case 0xC0:
            if (r[2] == 1) {
                Wake();
            }
            break;
        case 0xC3:
            if (ble && sum(3) && r[2] == 1) {
                Wake();
            }
            break;
        case 0xC4:
            if (ble && sum(7) && r[6] == 1) {
                Wake();
            }
            break;
        case 0xC5:
            if (ble && sum(3) && (r[2] == 1 || r[2] == 2)) {
                m_s.m_nUpgradeStatus = r[2];
                Wake();
            }
            break;
        case 0xC8:
            if (ble && sum(2)) {
                Wake();
            }
            break;
        case 0xCF:
            std::copy(r + 2, r + 10, m_s.m_challengeAnswer.begin());
            Wake();
            break;
        case 0xD0:
            WiredSamples(r);
            break;
        case 0xDB:
            m_s.m_nUpgradeSeq = r[2];
            m_s.m_nUpgradeStatus = r[3];
            Wake();
            break;
        case 0xDC:
            if (r[2] == 1) {
                Wake();
            } else if (r[3] == 1) {
                m_c.view.ShowStateText(Text(L"IDC_TXT_0057"));
            } else if (r[3] == 2) {
                m_c.view.ShowStateText(Text(L"IDC_TXT_0058"));
            }
            break;
        case 0xE0:
            if (ble) {
                if (!sum(7) || r[2] != 3) {
                    break;
                }
                // Counts are two 7-bit digits, low first: r[3] = 5 and r[4] = 2 give 261. With the
                // not-uploaded filter the Bluetooth LE count comes from the second pair, r[5] and
                // r[6].
                m_s.m_nRecordCount = m_s.m_nListFilter == 0 ? r[4] * 128 + r[3] : r[6] * 128 + r[5];
            } else {
                m_s.m_nRecordCount = r[3] * 128 + r[2];
            }
            Wake();
            break;
        case 0xE1:
            WiredHeader(r);
            Wake();
            break;
        case 0xE5:
            if (ble && sum(18)) {
                BleHeader(r);
                Wake();
            }
            break;
        case 0xE6:
            if (ble && sum(17)) {
                BleSamples(r);
            }
            break;
        case 0xF1:
            Information(r);
            Wake();
            break;
        case 0xF2:
            if (ble) {
                if (sum(8)) {
                    m_s.m_strFirmwareVersion = BleVersionText(r[7], r[6], r[5]);
                    Wake();
                }
            } else {
                Wake();
            }
            break;
        case 0xF3:
            if (ble) {
                if (sum(3) && r[2] == 0) {
                    Wake();
                }
            } else if (r[2] == 0) {
                WiredSettings(r);
            } else if (r[2] == 1) {
                WiredSettingsCheck(r);
            }
            break;
        case 0xF4:
            if (ble) {
                if (sum(18)) {
                    BleSettings(r);
                    Wake();
                }
            } else if (r[2] == 1) {
                Wake();
            }
            break;
        case 0xF5:
            if (ble && sum(3) && r[2] == 0) {
                Wake();
            }
            break;
        default:
            break;
        }
    }

private:
    void Wake() { m_c.link.Wake(); }

    void Information(Bytes r)
    {
        // The name stands zero-terminated from byte 2; bytes past the report end it too.
        static constexpr char kBle[] = "HX37BLE";
        // sizeof kBle counts the terminating zero, so eight bytes are compared and a longer name
        // that only starts the same does not match; any other report is read as wired version
        // bytes.
        if (std::equal(kBle, kBle + sizeof kBle, r + 2)) {
            m_s.m_szDeviceName = kBle;
        } else {
            m_s.m_strFirmwareVersion = WiredVersionText(r[2], r[3], r[4]);
        }
    }

    void WiredHeader(Bytes r)
    {
        RecordEntry entry;
        // The number is two 7-bit digits, low first; the year and length below come high digit
        // first.
        entry.number = std::to_wstring(r[3] * 128 + r[2]);
        entry.time = TimeText(r[4] * 128 + r[5], r[6], r[7], r[8], r[9], r[10]);
        // Four 7-bit digits, high first: bytes 0, 0, 29, 38 give 29 × 128 + 38 = 3750 samples, 15
        // s, kind 1.
        entry.length = ((r[11] * 128 + r[12]) * 128 + r[13]) * 128 + r[14];
        entry.kind = LengthKind(entry.length);
        entry.heartRate = r[15] * 128 + r[16];
        entry.diagnosis = DiagnosisText(r + 17);
        entry.state = r[23];
        m_s.m_records.push_back(std::move(entry));
    }

    void BleHeader(Bytes r)
    {
        RecordEntry entry;
        // The year is an offset from 2000; heart rate and length are two 7-bit digits, low first.
        // No number arrives, so it stays empty.
        entry.time = TimeText(2000 + r[2], r[3], r[4], r[5], r[6], r[7]);
        entry.heartRate = r[9] * 128 + r[8];
        entry.diagnosis = DiagnosisText(r + 10);
        entry.length = r[17] * 128 + r[16];
        entry.kind = LengthKind(entry.length);
        entry.state = m_s.m_nListFilter == 1 ? 0 : -1;
        m_s.m_records.push_back(std::move(entry));
    }

    // Called right after each entry is appended, so size - 1 is that entry's index: the position
    // of the recorder's current language when the codes match.
    void SetLanguagePos(int code)
    {
        if (code == m_s.m_nLanguageCode) {
            m_s.m_nLanguagePos = static_cast<int>(m_s.m_languages.size()) - 1;
        }
    }

    // The seven setting bytes both kinds send in one order, from the language code on; the
    // analysis flag they give.
    int ReadSettingBytes(Bytes at)
    {
        m_s.m_nLanguageCode = at[0];
        m_s.m_bUserMode = at[1];
        m_s.m_bAntiAlias = Flag(at[2] == 1);
        m_s.m_nReservedSetting = at[3];
        m_s.m_nSampleTime = at[4];
        // Beat sound and analysis are on when their byte is 0, anti-aliasing when it is 1;
        // m_bFdaMode is always the opposite of analysis.
        m_s.m_bBeatSound = Flag(at[5] == 0);
        const int analyze = Flag(at[6] == 0);
        m_s.m_bFdaMode = Flag(analyze == 0);
        return analyze;
    }

    void WiredSettings(Bytes r)
    {
        m_s.m_languages.clear();
        const int analyze = ReadSettingBytes(r + 3);
        if (VersionAtLeast(m_s.m_strFirmwareVersion, L"V1.40")) {
            ReadLimits(r + 50);
        }
        WriteAnalyze(analyze);

        // The list ends at the last byte of the report whatever LANGUAGENUM says.
        const CIniFile ini(SettingsPath().c_str());
        const long long count = ini.GetInt(SettingsKey::Pama, SettingsKey::LanguageNum, 40);
        // With the default 40 the scan runs to r[49]; any LANGUAGENUM of 55 or more stops at
        // r[64], the report's last byte.
        const long long last = std::min<long long>(count + 9, 64);
        m_s.m_nLanguagePos = 0;
        m_s.m_languages.emplace_back(LanguageName(r[10]), r[10]);
        SetLanguagePos(r[10]);
        for (long long k = 11; k <= last; ++k) {
            // Only a code above the byte before it is taken; a repeated or smaller byte is skipped
            // without ending the scan.
            if (r[k] > r[k - 1]) {
                m_s.m_languages.emplace_back(LanguageName(r[k]), r[k]);
                SetLanguagePos(r[k]);
            }
        }
        // Firmware before V0.98 with fewer than two languages gets the fixed codes 0 and 1, whose
        // positions equal their codes, so the current code serves as its position.
        if (!VersionAtLeast(m_s.m_strFirmwareVersion, L"V0.98") && m_s.m_languages.size() < 2) {
            m_s.m_languages = {{LanguageName(0), 0}, {LanguageName(1), 1}};
            m_s.m_nLanguagePos = m_s.m_nLanguageCode;
        }
        Wake();
    }

    // Display mode, then the two limits as 7-bit digit pairs.
    void ReadLimits(Bytes at)
    {
        m_s.m_nDisplayMode = at[0];
        // Masked 7-bit digits, high first: 0 and 60 give 60, 1 and 0 give 128.
        m_s.m_nBradycardia = (at[1] & 0x7F) * 128 + (at[2] & 0x7F);
        m_s.m_nTachycardia = (at[3] & 0x7F) * 128 + (at[4] & 0x7F);
    }

    // Compares this reply's settings, from r[3] in ReadSettingBytes' order, with the page state
    // and wakes only when all match; the analysis flag reaches the program state either way,
    // without the settings file.
    void WiredSettingsCheck(Bytes r)
    {
        const bool limits = VersionAtLeast(m_s.m_strFirmwareVersion, L"V1.40");
        // From firmware V1.40 on the whole report must pass CheckSum7 before anything is taken.
        if (limits && !CheckSum7(r + 1, 64)) {
            return;
        }
        const int analyze = Flag(r[9] == 0);
        TheApp().m_nAnalyze = analyze;
        m_s.m_bFdaMode = Flag(analyze == 0);
        bool same = r[3] == m_s.m_nLanguageCode && Flag(r[5] == 1) == m_s.m_bAntiAlias &&
                    r[7] == m_s.m_nSampleTime && r[4] == m_s.m_bUserMode &&
                    Flag(r[8] == 0) == m_s.m_bBeatSound && r[6] == m_s.m_nReservedSetting;
        if (limits) {
            same = same && r[50] == m_s.m_nDisplayMode &&
                   (r[51] & 0x7F) * 128 + (r[52] & 0x7F) == m_s.m_nBradycardia &&
                   (r[53] & 0x7F) * 128 + (r[54] & 0x7F) == m_s.m_nTachycardia;
        }
        if (same) {
            Wake();
        }
    }

    // The setting bytes start at r[2]; Dispatch wakes after this returns.
    void BleSettings(Bytes r)
    {
        m_s.m_languages.clear();
        WriteAnalyze(ReadSettingBytes(r + 2));
        for (int i = 0; i < 4; ++i) {
            for (int b = 0; b < 7; ++b) {
                // Four bytes r[9] to r[12] hold seven language bits each: bit b of byte i is code
                // 7 × i + b, e.g. bit 3 of r[10] is code 10, so the list comes in rising code
                // order.
                if ((r[9 + i] >> b) & 1) {
                    const int code = 7 * i + b;
                    m_s.m_languages.emplace_back(LanguageName(code), code);
                    SetLanguagePos(code);
                }
            }
        }
        if (VersionAtLeast(m_s.m_strFirmwareVersion, L"1.20")) {
            ReadLimits(r + 13);
        }
    }

    // The loading dialog follows the record under way (only during a download, whose counts
    // are set).
    void Progress()
    {
        if (m_s.m_nRecordCount <= 0 || m_s.m_nExpectedBytes <= 0) {
            return;
        }
        const double count = m_s.m_nRecordCount;
        // The percentage of the whole download: with 4 records, record index 1 and 300 of 600
        // bytes, 100 × 300 / 2400 = 12.5 plus 25 gives 37 after truncation.
        const int position = static_cast<int>(std::trunc(100.0 * m_s.m_nReceivedBytes / (count * m_s.m_nExpectedBytes) +
                                                         100.0 * m_s.m_nCurrentRecord / count));
        m_c.view.ShowProgress(position, FormatText(Text(L"IDC_TXT_0027"),
                                                     {m_s.m_nRecordCount, m_s.m_nCurrentRecord + 1, position}));
    }

    void WiredSamples(Bytes r)
    {
        if (!m_s.m_bDownloading) {
            return;
        }
        // Fifty data bytes give 25 samples, high byte first; each is converted and written low
        // byte first.
        const std::vector<uint8_t> data = Decode7Bit(r, 4, 12, 50);
        std::array<uint8_t, 50> converted{};
        for (size_t i = 0; i < 25; ++i) {
            const auto sample = static_cast<uint16_t>(ConvertSample(static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1])));
            converted[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            converted[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        // AppendToTmpDat stops at the expected bytes, so surplus samples are dropped; without a
        // buffer it returns -1 and the counts stay.
        const long long length = AppendToTmpDat(m_s.m_tmpDat, m_s.m_nExpectedBytes, converted);
        if (length < 0) {
            return;
        }
        m_s.m_nReceivedBytes = static_cast<int>(length);
        Progress();
        // Wakes when the file holds exactly the expected bytes.
        if (m_s.m_nReceivedBytes == m_s.m_nExpectedBytes) {
            Wake();
        }
    }

    void BleSamples(Bytes r)
    {
        if (!m_s.m_bDownloading) {
            return;
        }
        // The low four bits are the packet number, bit 6 marks the last packet.
        const int sequence = r[2] & 0x0F;
        const bool last = (r[2] & 0x40) != 0;
        // A packet out of turn is dropped and the expected number stays, so later ones are dropped
        // until that number arrives.
        if (sequence != m_s.m_nBleSequence) {
            return;
        }
        m_s.m_nBleSequence = (sequence + 1) % 10;
        if (!m_s.m_bBleStreamBroken) {
            StageBleSamples(r, last);
        } else if (last) {
            // The record cannot be complete: the download learns it now rather than at its
            // time-out.
            m_s.m_nBleSequence = 0;
            Wake();
        }
        // After packet 9 of a batch that is not the last, the continue report asks for more.
        if (sequence == 9 && !last) {
            m_c.link.SendReport(BuildBleStream(kBleStreamContinue));
        }
    }

    void StageBleSamples(Bytes r, bool last)
    {
        const std::vector<uint8_t> data = Decode7Bit(r, 3, 5, 12);
        std::array<uint8_t, 12> converted{};
        for (size_t i = 0; i < 6; ++i) {
            const auto sample = static_cast<uint16_t>(ConvertSample(static_cast<uint16_t>(data[2 * i + 1] << 8 | data[2 * i])));
            converted[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            converted[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        // Where the next bytes go in the staging: with 612 received, 2 × (306 % 300) = 12.
        const int offset = 2 * ((m_s.m_nReceivedBytes / 2) % (kBleStagingBytes / 2));
        // Never more than the record still lacks: with 8 bytes left only 8 of the 12 are copied.
        const int n = std::clamp(m_s.m_nExpectedBytes - m_s.m_nReceivedBytes, 0, 12);
        // A copy that would pass the staging's end breaks the stream instead of writing past it.
        if (offset + n > kBleStagingBytes) {
            Break(last);
            return;
        }
        std::copy_n(converted.begin(), n, m_s.m_bleStaging.begin() + offset);
        m_s.m_nReceivedBytes += n;
        Progress();
        if (!last && m_s.m_nReceivedBytes % kBleStagingBytes != 0) {
            return;
        }
        // What the staging holds: the bytes since the last multiple of its size.
        const int staged = m_s.m_nReceivedBytes % kBleStagingBytes == 0 && m_s.m_nReceivedBytes > 0
                               ? kBleStagingBytes
                               : m_s.m_nReceivedBytes % kBleStagingBytes;
        const long long have = m_s.m_tmpDat.Size();
        // The bytes not yet in the file: with 1200 received and 600 in the file, 600, exactly what
        // is staged; with an empty file 1200 would exceed it.
        const long long count = m_s.m_nReceivedBytes - have;
        if (have < 0 || count < 0 || count > staged) {
            // A write was missed (or there is no buffer): what is staged no longer meets the file.
            Break(last);
            return;
        }
        const long long length = AppendToTmpDat(
            m_s.m_tmpDat, m_s.m_nReceivedBytes,
            std::span<const uint8_t>(m_s.m_bleStaging.data(), static_cast<size_t>(count)));
        if (length != m_s.m_nReceivedBytes) {
            Break(last);
            return;
        }
        if (last && m_s.m_nReceivedBytes == m_s.m_nExpectedBytes) {
            m_s.m_nBleSequence = 0;
            Wake();
        }
    }

    // The stream of this record can no longer be stored whole: the counted bytes fall back to
    // those in the file, so that the download fails with its byte check.
    void Break(bool last)
    {
        m_s.m_bBleStreamBroken = true;
        const long long size = m_s.m_tmpDat.Size();
        m_s.m_nReceivedBytes = size < 0 ? 0 : static_cast<int>(std::min<long long>(size, 0x7FFFFFFF));
        if (m_s.m_nReceivedBytes == m_s.m_nExpectedBytes) {
            // Never complete after a break.
            m_s.m_nReceivedBytes = -1;
        }
        // The last packet wakes the download at once, so it fails its byte check without waiting.
        if (last) {
            m_s.m_nBleSequence = 0;
            Wake();
        }
    }

    DeviceContext& m_c;
    CDevicePageState& m_s;
};

} // namespace

void OnUsbData(DeviceContext& context, CUsbFilter& usb, WPARAM wParam, LPARAM lParam)
{
    const std::vector<uint8_t> bytes = usb.TakeReceived(lParam > 0 ? static_cast<size_t>(lParam) : 0);
    OnUsbData(context, wParam, bytes);
}

void OnUsbData(DeviceContext& context, WPARAM wParam, std::span<const uint8_t> bytes)
{
    // Bytes of another wParam or of a closed link are dropped, already taken off the filter.
    if (wParam != 0 || !context.link.IsOpen()) {
        return;
    }
    // One lock for the whole delivery: the command thread sees its reports applied together.
    std::lock_guard lock(context.stateLock);
    Receiver receiver(context);
    for (size_t offset = 0; offset + kReportSize <= bytes.size(); offset += kReportSize) {
        receiver.Dispatch(bytes.data() + offset);
    }
}

void BeginDownload(CDevicePageState& state, int recordCount)
{
    state.m_nRecordCount = recordCount;
    state.m_nCurrentRecord = 0;
    state.m_bDownloading = true;
}

void BeginRecord(CDevicePageState& state, int index, int expectedBytes, HeldFile buffer)
{
    state.m_nCurrentRecord = index;
    state.m_nExpectedBytes = expectedBytes;
    state.m_nReceivedBytes = 0;
    state.m_nBleSequence = 0;
    state.m_bleStaging.fill(0);
    state.m_bBleStreamBroken = false;
    state.m_tmpDat = std::move(buffer);
}

void EndDownload(CDevicePageState& state)
{
    state.m_bDownloading = false;
    state.m_tmpDat = HeldFile();
}

HeldFile CreateTmpDat(const std::wstring& dataDir, TmpDatRefusal* refused)
{
    // The data folder is made and held as a handle, so tmp.dat is created in that very folder
    // rather than found by path again.
    const FolderHandle data = MakeFoldersHeld(Paths::Resolve(dataDir));
    if (!data) {
        if (refused) {
            const int error = errno;
            std::filesystem::path folder = Paths::Resolve(dataDir);
            // A path ending in a separator, as data/, has an empty file name; its parent, data,
            // names the folder.
            if (folder.filename().empty()) {
                folder = folder.parent_path(); // the empty name after the trailing separator
            }
            // The folder is at fault, not the buffer that was never made in it.
            *refused = TmpDatRefusal{Below::RefusedName(folder, error), true};
            errno = error;
        }
        return HeldFile();
    }
    HeldFile buffer(Below::CreateFresh(data, kTmpDatName));
    if (!buffer.IsOpen() && refused) {
        const int error = errno;
        *refused = TmpDatRefusal{data.Path() / kTmpDatName, false};
        errno = error;
    }
    return buffer;
}

void RemoveTmpDat(const std::wstring& dataDir, const HeldFile& buffer)
{
    // Without the buffer's identity nothing is removed; with it, Remove gets the identity to
    // compare against whatever holds the name now.
    const std::optional<FileIdentity> identity = IdentityOf(buffer.Fd());
    const FolderHandle data = identity ? OpenDataFolder(dataDir) : FolderHandle();
    if (data) {
        Below::Remove(data, kTmpDatName, identity);
    }
}

long long AppendToTmpDat(const HeldFile& buffer, long long limit, std::span<const uint8_t> bytes)
{
    const long long length = buffer.Size();
    if (length < 0) {
        return -1;
    }
    // What fits below limit: with 590 in the file, limit 600 and 50 bytes, 10 are written and 600
    // returned; a file already at limit writes nothing and returns its length.
    const long long n = std::min<long long>(limit - length, static_cast<long long>(bytes.size()));
    if (n > 0 && !buffer.WriteAt(length, std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n)))) {
        // What a failed write left counts as it is: the buffer's length says it.
        const long long now = buffer.Size();
        return now < 0 ? -1 : now;
    }
    return length + std::max<long long>(n, 0);
}
