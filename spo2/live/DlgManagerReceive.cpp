// The live view's receive path: bytes and link states from the receiver, and the decode pass
// that frames packets for the protocol in use, restarts the data waits, answers the command
// in flight and hands every packet to its handler.
#include "spo2/live/DlgManager.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/links/Connection.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>

const std::vector<DataWaitRule>& DataWaitRules()
{
    static const std::vector<DataWaitRule> rules = {
        // Live and stored data keep the session alive.
        {SessionProtocol::Old, OldLiveData, {}, 10000, 0},
        {SessionProtocol::Old, OldStoredSample, {}, 10000, 2000},
        {SessionProtocol::Old, OldStoredSampleTriple, {}, 10000, 2000},
        {SessionProtocol::New, NewRealTimeData, {}, 10000, 0},
        {SessionProtocol::New, NewStoredSpO2Block, {}, 10000, 0},
        {SessionProtocol::New, NewStoredPulseBlock, {}, 10000, 0},
        {SessionProtocol::New, NewStoredPIBlock, {}, 10000, 0},
        {SessionProtocol::New, NewStoredBlock, {1, 3, 4}, 10000, 0},
        {SessionProtocol::Stream, -1, {}, 10000, 0},
    };
    return rules;
}

void CDlgManager::ApplyDataWaitRules(SessionProtocol protocol, int type, const uint8_t* packet, size_t available)
{
    for (const DataWaitRule& rule : DataWaitRules()) {
        if (rule.protocol != protocol || (rule.type >= 0 && rule.type != type)) {
            continue;
        }
        if (!rule.subTypes.empty() &&
            (available < 2 || std::find(rule.subTypes.begin(), rule.subTypes.end(), packet[1]) == rule.subTypes.end())) {
            continue;
        }
        if (rule.dataWaitMs > 0) {
            RestartTimer(LiveTimer::DataWait, rule.dataWaitMs);
        }
        if (rule.downloadCheckMs > 0) {
            RestartTimer(LiveTimer::DownloadCheck, rule.downloadCheckMs);
        }
    }
}

LRESULT CDlgManager::OnReceiverData(WPARAM wParam, LPARAM lParam)
{
    if (!IsSessionActive()) {
        return 0;
    }
    if (wParam == 0 && lParam == LinkStatus::Lost) {
        StopSession();
        SendToSelf(WM_SESSION_ENDED, 0, 0);
        m_endMark = 2;
        return 0;
    }
    if (wParam == 0 && lParam == LinkStatus::OpenFailed) {
        StopSession();
        ShowMessage(GetLngText(STR_DeviceConnectFailed), GetLngText(STR_Venmora), MB_ICONERROR);
        PostToParent(m_notifyMessage, 0, 0);
        m_endMark = 2;
        return 0;
    }
    if (wParam == 0 && lParam == LinkStatus::Up) {
        return 0;
    }
    if (wParam == 0 && lParam > 0) {
        RequestParse();
        return 0;
    }
    // Up to seven bytes carried in the message itself: the count in the low byte of wParam,
    // bytes 0-2 above it, bytes 3-6 in lParam.
    const int count = std::min(static_cast<int>(wParam & 0xFF), 7);
    uint8_t bytes[7];
    const uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(lParam));
    for (int i = 0; i < count; ++i) {
        bytes[i] = i < 3 ? static_cast<uint8_t>(wParam >> (8 * i + 8)) : static_cast<uint8_t>(high >> (8 * (i - 3)));
    }
    m_receiveRing->Write(bytes, count);
    RequestParse();
    return 0;
}

void CDlgManager::RequestParse()
{
    // One request on its way is enough: it takes everything the ring holds when it arrives.
    if (!m_parseRequested) {
        m_parseRequested = PostToSelf(WM_PARSE_INPUT, 0, 0);
    }
}

LRESULT CDlgManager::OnParseInput(WPARAM, LPARAM)
{
    m_parseRequested = false;
    if (m_parsing) {
        // A handler of the running pass let messages through (a message box); the bytes wait
        // for the next pass.
        m_parseAgain = true;
        return 0;
    }
    const int waiting = m_receiveRing->Size();
    if (waiting <= 0 || !IsSessionActive()) {
        return 0;
    }
    const size_t kept = m_parseBuffer.size();
    m_parseBuffer.resize(kept + static_cast<size_t>(waiting));
    const int taken = m_receiveRing->Read(m_parseBuffer.data() + kept, waiting, true);
    m_parseBuffer.resize(kept + static_cast<size_t>(std::max(taken, 0)));
    if (m_parseBuffer.empty()) {
        return 0;
    }

    m_parsing = true;
    const uint64_t serial = m_sessionSerial;
    size_t consumed = 0;
    if (*IsOldProtocolDevice() != 0 && m_connectCode != ConnectCode::Demo) {
        consumed = DecodeStream(serial);
    } else if (IsNewProtocol()) {
        consumed = DecodeNew(serial);
    } else {
        consumed = DecodeOld(serial);
    }
    m_parsing = false;
    // A handler that ended the session has emptied the buffer already.
    if (serial == m_sessionSerial) {
        m_parseBuffer.erase(m_parseBuffer.begin(),
                            m_parseBuffer.begin() + static_cast<std::ptrdiff_t>(std::min(consumed, m_parseBuffer.size())));
    }
    if (m_parseAgain) {
        m_parseAgain = false;
        RequestParse();
    }
    return 0;
}

size_t CDlgManager::DecodeStream(uint64_t serial)
{
    std::vector<uint8_t>& buffer = m_parseBuffer;
    const size_t size = buffer.size();
    // The live-frame decoder runs in both modes; in stored mode the stored-frame answer counts.
    auto decode = [&](size_t at) {
        int result = m_packInfo.ParseStreamLive(buffer.data() + at, size - at);
        if (m_streamStoredMode) {
            result = m_packInfo.ParseStreamStored(buffer.data() + at, size - at);
        }
        return result;
    };
    size_t pos = 0;
    int result = decode(pos);
    while (result != 0) {
        if (result > 0) {
            ApplyDataWaitRules(SessionProtocol::Stream, result, buffer.data() + pos, size - pos);
            pos += m_streamStoredMode ? StreamStoredFrameLength : StreamLiveFrameLength;
            HandleStreamPacket(result);
            if (serial != m_sessionSerial) {
                return pos;
            }
        } else {
            ++pos;
            // Live frames while stored data are awaited: the device has finished or was
            // never asked; the wait for the stream is longer then.
            if (m_streamStoredMode && CheckStreamLiveFrame(buffer.data(), size) == 1) {
                RestartTimer(LiveTimer::DataWait, 60000);
            }
        }
        if (pos >= size) {
            break;
        }
        result = decode(pos);
    }
    return pos;
}

size_t CDlgManager::DecodeNew(uint64_t serial)
{
    std::vector<uint8_t>& buffer = m_parseBuffer;
    const size_t size = buffer.size();
    size_t pos = 0;
    int result = m_packInfoNew.ParsePacket(buffer.data() + pos, static_cast<int>(size - pos));
    while (result != 0) {
        if (result > 0) {
            ApplyDataWaitRules(SessionProtocol::New, result, buffer.data() + pos, size - pos);
            OfferToReplyChecker(pos);
            const int length = NewPacketLength(buffer.data() + pos, static_cast<int>(size - pos));
            pos += static_cast<size_t>(std::max(length, 1));
            HandleNewPacket(result);
        } else {
            if (IsDongle()) {
                // The dongle's own text replies travel between the packets.
                m_dongleText.push_back(static_cast<char>(buffer[pos]));
                ParseAtReply(m_atStep, m_dongleText);
            }
            ++pos;
        }
        if (serial != m_sessionSerial) {
            return pos;
        }
        if (pos >= size) {
            break;
        }
        result = m_packInfoNew.ParsePacket(buffer.data() + pos, static_cast<int>(size - pos));
    }
    return pos;
}

size_t CDlgManager::DecodeOld(uint64_t serial)
{
    std::vector<uint8_t>& buffer = m_parseBuffer;
    const size_t size = buffer.size();
    size_t pos = 0;
    int result = m_packInfo.Parse(buffer.data() + pos, size - pos);
    while (result != 0) {
        if (result > 0) {
            ApplyDataWaitRules(SessionProtocol::Old, result, buffer.data() + pos, size - pos);
            OfferToReplyChecker(pos);
            pos += static_cast<size_t>(std::max(OldPacketLength(static_cast<uint8_t>(result)), 1));
            HandleOldPacket(result);
            if (serial != m_sessionSerial) {
                return pos;
            }
        } else {
            ++pos;
        }
        if (pos >= size) {
            break;
        }
        result = m_packInfo.Parse(buffer.data() + pos, size - pos);
    }
    return pos;
}
