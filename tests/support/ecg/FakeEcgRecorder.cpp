#include "tests/support/ecg/FakeEcgRecorder.h"

struct FakeEcgRecorder::State {
    std::mutex mutex;
    Kind kind = Kind::Wired;
};

FakeEcgRecorder::FakeEcgRecorder(Kind kind, std::shared_ptr<FakeHidDevice> device)
    : m_device(device ? std::move(device) : std::make_shared<FakeHidDevice>()), m_state(std::make_shared<State>())
{
    m_state->kind = kind;
}

FakeEcgRecorder::~FakeEcgRecorder() = default;

void FakeEcgRecorder::InstallIn(FakeHidBackend&) {}
void FakeEcgRecorder::SetVersion(int, int, int) {}
void FakeEcgRecorder::SetKey(QByteArray) {}
void FakeEcgRecorder::SetSettings(const Settings&) {}
FakeEcgRecorder::Settings FakeEcgRecorder::CurrentSettings() const { return {}; }
void FakeEcgRecorder::AddRecord(Record) {}
std::vector<FakeEcgRecorder::Record> FakeEcgRecorder::Records() const { return {}; }
void FakeEcgRecorder::SetSilent(bool) {}
void FakeEcgRecorder::SetBadSums(bool) {}
void FakeEcgRecorder::SetEndlessSendAgain(bool) {}
void FakeEcgRecorder::SendStray(const Report&) {}
void FakeEcgRecorder::SkipBlePacket(int) {}
void FakeEcgRecorder::Unplug() {}
void FakeEcgRecorder::Replug() {}
std::vector<Report> FakeEcgRecorder::Received() const { return {}; }
std::vector<uint8_t> FakeEcgRecorder::FirmwareBytes() const { return {}; }
std::string FakeEcgRecorder::BluetoothName() const { return {}; }
void FakeEcgRecorder::OnWrite(const FakeHidDevice::Report&) {}
void FakeEcgRecorder::Reply(Report) {}
