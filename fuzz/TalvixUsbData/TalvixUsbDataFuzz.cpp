// Feeds arbitrary reports to the device page's receive side, as the wired or the Bluetooth LE
// recorder, inside or outside a download, and checks what it keeps: tmp.dat never beyond the
// record's length, the counts in step with the file, the language list within the report.
//
// Input: byte 0 chooses the kind (bit 0), a download (bit 1) and a new firmware (bit 2);
// bytes 1 and 2 the record's length in bytes (little-endian); the rest are the reports, 65
// bytes each, the last one filled with zeros.
#include "../FuzzScratch.h"
#include "ecg/device/ReceiveSide.h"
#include "ecg/shell/AppState.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kTarget = "TalvixUsbData";

class QuietLink : public IRecorderLink {
public:
    bool IsOpen() const override { return true; }
    bool SendReport(const Report&) override { return true; }
    void ResetReply() override {}
    void Wake() override {}
    bool WaitReply(int) override { return false; }
};

class QuietView : public IDevicePageView {
public:
    void ShowProgress(int, const std::wstring&) override {}
    void ShowStateText(const std::wstring&) override {}
    void ShowStatusText(const std::wstring&) override {}
};

struct Setup {
    FuzzScratch::Folder folder{kTarget};
    CEcgAppState app;

    Setup()
    {
        std::filesystem::create_directories(folder / "data");
        app.m_strExeDir = (folder / "data").parent_path().wstring() + L"/";
        app.m_strDataDir = (folder / "data").wstring() + L"/";
        // A language count far past the report's end.
        FuzzScratch::WriteBytes(folder / "Settings.ini", "[PAMA]\r\nLANGUAGENUM=1000\r\n");
    }
};

void Require(bool condition, const char* what)
{
    if (!condition) {
        FuzzScratch::Fail(kTarget, what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 3) {
        return 0;
    }
    const HeldFile tmpDat = CreateTmpDat(setup.app.m_strDataDir);
    Require(tmpDat.IsOpen(), "no download buffer");

    CDevicePageState state;
    std::mutex lock;
    QuietLink link;
    QuietView view;
    DeviceContext context{state, lock, link, view};
    const bool ble = (data[0] & 1) != 0;
    if (ble) {
        state.m_szDeviceName = "HX37BLE";
    }
    state.m_strFirmwareVersion = (data[0] & 4) ? (ble ? L"1.20" : L"V1.40") : (ble ? L"1.00" : L"V0.90");
    const int expected = data[1] | data[2] << 8;
    if (data[0] & 2) {
        BeginDownload(state, 1 + (data[0] >> 4));
        BeginRecord(state, data[0] >> 4, expected, tmpDat);
    }

    std::vector<uint8_t> reports(data + 3, data + size);
    reports.resize((reports.size() + kReportSize - 1) / kReportSize * kReportSize, 0);
    OnUsbData(context, 0, reports);

    const long long length = tmpDat.Size();
    Require(length >= 0, "tmp.dat went");
    Require(length <= expected, "tmp.dat beyond the record");
    Require((data[0] & 2) || length == 0, "samples written outside a download");
    Require(state.m_nReceivedBytes <= expected, "more bytes counted than the record has");
    Require(state.m_languages.size() <= 55, "languages read past the report");
    Require(state.m_nBleSequence >= 0 && state.m_nBleSequence < 10, "packet number out of range");
    if (!ble && state.m_nReceivedBytes > 0) {
        Require(state.m_nReceivedBytes == length, "wired count differs from the file");
    }
    return 0;
}
