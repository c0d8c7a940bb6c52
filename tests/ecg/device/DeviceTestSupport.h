// What the device core's tests share: a program folder with Settings.ini, the data folder and
// a language file of the texts the protocol looks up; a link that records what is sent and
// counts wakes; a link that plays a scripted recorder without threads or waiting; a view
// that keeps what it was told to show, the page's rows, messages and firmware file as the
// commands see them, the record a download fetches and the bytes its samples are kept as.
#pragma once

#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/device/ReceiveSide.h"
#include "ecg/device/RecorderLink.h"
#include "ecg/device/RecorderProtocol.h"
#include "ecg/device/WaitEvent.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ecg/FakeEcgRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The key every test recorder and program share unless a test says otherwise.
inline const char* const kTestKeyHex = "0102030405060708090a0b0c0d0e0f10";

class RecordingView : public IDevicePageView {
public:
    void ShowProgress(int position, const std::wstring& text) override { progress.emplace_back(position, text); }
    void ShowStateText(const std::wstring& text) override { stateTexts.push_back(text); }
    void ShowStatusText(const std::wstring& text) override { statusTexts.push_back(text); }

    std::vector<std::pair<int, std::wstring>> progress;
    std::vector<std::wstring> stateTexts;
    std::vector<std::wstring> statusTexts;
};

// Records sends and wakes; sends succeed unless told otherwise.
class ProbeLink : public IRecorderLink {
public:
    bool IsOpen() const override { return open; }
    bool SendReport(const Report& report) override
    {
        sent.push_back(report);
        return sendsSucceed;
    }
    void ResetReply() override { woken = false; }
    void Wake() override
    {
        woken = true;
        ++wakes;
    }
    bool WaitReply(int) override { return woken; }

    bool open = true;
    bool sendsSucceed = true;
    bool woken = false;
    int wakes = 0;
    std::vector<Report> sent;
};

// A link to a scripted recorder on the same thread: a send writes to the fake device, and a
// wait hands whatever the recorder has answered to the receive side until it wakes; when
// nothing more is there the wait has run out at once. Sends of one code can be made to fail.
class LoopLink : public IRecorderLink {
public:
    explicit LoopLink(FakeEcgRecorder& recorder)
    {
        FakeHidBackend backend;
        recorder.InstallIn(backend);
        m_handle = backend.Open(FakeEcgRecorder::kPath);
    }

    void Bind(DeviceContext& context) { m_context = &context; }
    // The `occurrence`-th send (from 1) of the code fails; 0: every one.
    void FailSend(uint8_t code, int occurrence = 0)
    {
        m_failCode = code;
        m_failOccurrence = occurrence;
    }

    bool IsOpen() const override { return open; }
    bool SendReport(const Report& report) override
    {
        if (m_failCode && report[1] == *m_failCode) {
            ++m_seen;
            if (m_failOccurrence == 0 || m_seen == m_failOccurrence) {
                return false;
            }
        }
        return m_handle && m_handle->Write(report.data(), report.size()) == static_cast<int>(report.size());
    }
    void ResetReply() override { m_woken = false; }
    void Wake() override { m_woken = true; }
    bool WaitReply(int) override
    {
        uint8_t buffer[kReportSize] = {};
        while (!m_woken && m_handle) {
            const int n = m_handle->Read(buffer + 1, kReportSize - 1, 0);
            if (n <= 0) {
                break;
            }
            OnUsbData(*m_context, 0, std::span<const uint8_t>(buffer, kReportSize));
        }
        return m_woken;
    }

    bool open = true;

private:
    std::unique_ptr<HidDevice> m_handle;
    DeviceContext* m_context = nullptr;
    bool m_woken = false;
    std::optional<uint8_t> m_failCode;
    int m_failOccurrence = 0;
    int m_seen = 0;
};

// The device page as the commands see it: the rows it lists, the firmware file chosen, and
// the messages it was told to show.
class RowsUi : public IDeviceCommandUi {
public:
    void ShowMessage(const std::wstring& text, CommandIcon) override { messages.push_back(text); }
    void ShowLoading(bool) override {}
    void SetLoadingText(const std::wstring&) override {}
    void SetLoadingPos(int) override {}
    std::vector<RecordRow> Rows(bool) override { return rows; }
    void ListChanged() override {}
    void ConnectEnded(const IdentifyResult&) override {}
    void Connected() override {}
    void ReadSettingsControls() override {}
    std::wstring LanguageText() override { return {}; }
    void ShowSettingsResult(const std::wstring&) override {}
    void ShowLinkState(const std::wstring&) override {}
    bool KeepCase() override { return keepCase; }
    std::wstring FirmwareFile() override { return firmware; }
    bool ForceUpgrade() override { return false; }
    void SearchWhenIdle() override {}

    std::vector<RecordRow> rows;
    bool keepCase = true;
    std::wstring firmware;
    std::vector<std::wstring> messages;
};

// The bytes tmp.dat and ecg.dat hold for the recorder's raw samples.
inline std::string Stored(const std::vector<uint16_t>& raw)
{
    std::string bytes;
    for (const uint16_t v : raw) {
        const auto s = static_cast<uint16_t>(ConvertSample(v));
        bytes += static_cast<char>(s & 0xFF);
        bytes += static_cast<char>(s >> 8);
    }
    return bytes;
}

// The record every test downloads: number 1, ten seconds, started on 2026-12-02.
inline FakeEcgRecorder::Record TheRecord()
{
    FakeEcgRecorder::Record record;
    record.number = 1;
    record.time = ReportTime{2026, 12, 2, 9, 30, 1};
    for (int i = 0; i < 2500; ++i) {
        record.samples.push_back(static_cast<uint16_t>(16384 + (i * 37) % 4000 - 2000));
    }
    return record;
}

// The device page's download of TheRecord, picked in the list, from a wired scripted recorder
// into the case store of the program folder `exeDir` with its data folder `dataDir`: what
// UploadSelected returns, and the boxes it shows (their texts) in `told`.
inline int DownloadTheRecord(const std::wstring& exeDir, const std::wstring& dataDir, std::vector<std::wstring>& told)
{
    FakeEcgRecorder recorder{FakeEcgRecorder::Kind::Wired};
    recorder.AddRecord(TheRecord());
    LoopLink link{recorder};
    CDevicePageState state;
    std::mutex lock;
    RecordingView view;
    DeviceContext context{state, lock, link, view};
    link.Bind(context);
    RowsUi ui;
    ui.rows = {RecordRow{L"0", L"2500", L"1", L"2026-12-02 09:30:01", L"60", L"Normal"}};
    std::atomic<bool> pending = false;
    CWaitEvent reconnected;
    DeviceCommandEnv env{context, ui, {}, exeDir, dataDir, pending, reconnected};
    const int result = UploadSelected(env);
    told.insert(told.end(), ui.messages.begin(), ui.messages.end());
    return result;
}

// A program folder as Talvix has it, with the application object over it.
class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring root = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strExeDir = root;
        m_app.m_strDataDir = root + L"data/";
        std::filesystem::create_directories(m_folder.Path() / "data");
        std::filesystem::create_directories(m_folder.Path() / "language");
        std::wstring texts = L";English\r\n";
        for (const auto& [key, text] : Texts()) {
            texts += key + L"=" + text + L"\r\n";
        }
        WriteFileBytes(m_folder.Path() / "language" / "English.ini", CodePage::WideToUtf16Le(texts));
        SetLanguageFolder(root + L"language");
        ScanLanguages();
        GetLanguageTable().Load(L"English");
        WriteSettings("[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kTestKeyHex) + "\r\n");
    }

    void TearDown() override { GetLanguageTable().Clear(); }

    static std::vector<std::pair<std::wstring, std::wstring>> Texts()
    {
        std::vector<std::pair<std::wstring, std::wstring>> texts = {
            {L"DIAGNOSE_0", L"Normal"},     {L"DIAGNOSE_1", L"Slow"},        {L"DIAGNOSE_2", L"Fast"},
            {L"DIAGNOSE_4", L"Irregular"},  {L"IDC_TXT_0027", L"%d/%d %d%%"},  {L"IDC_TXT_0016", L"No link"},
            {L"IDC_TXT_0017", L"Asking"},   {L"IDC_TXT_0019", L"Info "},     {L"IDC_TXT_0020", L"Setting"},
            {L"IDC_TXT_0021", L"Clock "},   {L"IDC_TXT_0022", L"Read "},     {L"IDC_TXT_0023", L"List "},
            {L"IDC_TXT_0024", L"Write "},   {L"IDC_TXT_0057", L"Too old"},   {L"IDC_TXT_0058", L"Same"},
            {L"IDC_TXT_0010", L"Record %s failed, code:"}, {L"CaseFolderRefused", L"The folder %s was not used: %s"},
            {L"FileRefused", L"The file %s was not used: %s"}, {L"IDC_TXT_0009", L"Upload finished."},
            {L"DayRecordsKept", L"Kept on the recorder: %d"}, {L"MoreDaysRefused", L"%d more days kept"},
            {L"LongRecordsKept", L"Longer than %d samples, kept on the recorder: %s"},
        };
        for (int code = 0; code < 64; ++code) {
            texts.emplace_back(L"LANGUAGE_" + std::to_wstring(code), L"L" + std::to_wstring(code));
        }
        return texts;
    }

    void WriteSettings(const std::string& text) { WriteFileBytes(m_folder / "Settings.ini", text); }
    std::filesystem::path TmpDat() const { return m_folder.Path() / "data" / "tmp.dat"; }

    TempFolder m_folder;
    CEcgAppState m_app;
    CDevicePageState m_state;
    std::mutex m_lock;
    RecordingView m_view;
};
