// The live view's calls into the parts that handle packets, downloads, the dongle, drawing
// and the command results. The session spine calls them at the documented moments; what they
// do is added with those parts.
#include "spo2/live/DlgManager.h"

void CDlgManager::HandleOldPacket(int) {}
void CDlgManager::HandleNewPacket(int) {}
void CDlgManager::HandleStreamPacket(int) {}
void CDlgManager::ParseAtReply(int, const std::string&) {}
void CDlgManager::SendAtCommand(int) {}
void CDlgManager::StartRealTime() {}
void CDlgManager::StopRealTime() {}
void CDlgManager::StopDownload() {}
void CDlgManager::StartStreamDownload() {}
void CDlgManager::RequestDeviceIdentity() {}
void CDlgManager::OnCommandDone(WPARAM, LPARAM) {}
void CDlgManager::DrawTick() {}
void CDlgManager::DrawRecordIndicator() {}
void CDlgManager::ApplyTrendColorsAndSizes() {}
