// The live view's calls into the parts that download stored data, transfer records and
// delete them, and into the command results. The session spine and the live packets call
// them at the documented moments; what they do is added with those parts.
#include "spo2/live/DlgManager.h"

void CDlgManager::StopDownload() {}
void CDlgManager::StartStreamDownload() {}
void CDlgManager::HandleOldStoredPacket(int) {}
void CDlgManager::HandleStreamStoredFrame(int) {}
void CDlgManager::HandleNewStoredPacket(int) {}
void CDlgManager::ReceiveStoredDataMenu() {}
void CDlgManager::ReceiveStoredData() {}
void CDlgManager::StartSegmentDownload() {}
void CDlgManager::ContinueSelectedRecords() {}
void CDlgManager::CloseIfStoredDataOnly() {}
void CDlgManager::WriteRecordingFile() {}
bool CDlgManager::StopAndSaveRecording() { return true; }
std::wstring CDlgManager::SaveRecording(bool) { return {}; }
