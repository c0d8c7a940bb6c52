// The live view's calls into the parts that download stored data, transfer records and
// delete them, and into the command results. The session spine and the live packets call
// them at the documented moments; what they do is added with those parts.
#include "spo2/live/DlgManager.h"

void CDlgManager::OnCommandDone(WPARAM, LPARAM) {}
void CDlgManager::HandleRecordTransferPacket(int) {}
void CDlgManager::HandleDeleteResultPacket(int) {}
void CDlgManager::RequestNextRecordKind() {}
void CDlgManager::DeleteSelectedRecord() {}
void CDlgManager::DeleteSelectedUser() {}
void CDlgManager::DeleteAllStoredData() {}
