// The sequences of the command thread that only exchange reports: the connect sequence, the
// time challenge, the acknowledgement and the record listing. They change no widget; the
// page turns their results into its views.
#pragma once

#include "ecg/device/RecorderLink.h"

#include <string>

// How the connect sequence ended.
struct IdentifyResult {
    bool ok = false;
    // The failure text's key ("IDC_TXT_0016" alone, else with a step digit); empty when an
    // acknowledgement failed, which ends the sequence without a new text.
    std::wstring failureKey;
    int digit = 0; // 0: the key alone
};
// The link state text of a failure: the key's language text followed by the digit.
std::wstring FailureText(const IdentifyResult& result);

// Identifies the recorder, runs the challenge when its version asks for one, sets its clock,
// reads (and outside production mode writes back) its settings and lists its records.
IdentifyResult IdentifyDevice(DeviceContext& context, int forceUserMode);
// True when the recorder answers the challenge under the handshake key of Settings.ini.
bool TimeChallenge(DeviceContext& context);
// The wired recorder's acknowledgement (0xFE); true without sending for the Bluetooth LE one.
bool AckReply(DeviceContext& context);
// Asks for the record count and every header into m_records: 0 when all arrived, else the
// failing step: 1 count not sent, 2 no count, 3 header request (or the wired recorder's final
// acknowledgement, sent when finalAck) not sent, 4 no header.
int ListRecords(DeviceContext& context, bool finalAck = true);
