// The live view's command queue: the two command builders, the reply tables, the checker of
// the packet in flight, the 10 ms service tick with its time-out and resend, the failure
// report of unanswered new-protocol commands, the idle steps and the keep-alive.
#include "spo2/live/DlgManager.h"

#include "common/base/Clock.h"
#include "spo2/links/Connection.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <array>

namespace {

// Reply wait in milliseconds for a packet that installs a reply checker; ServiceCommandQueue
// copies it into m_replyTimeout each time a checker is installed, so m_replyTimeout keeps its last
// value while no checker is set.
inline constexpr int ReplyTimeoutMs = 2000;

} // namespace

// Both tables are cleared and refilled. In the new protocol each command type from 0x80 to 0xBF
// with a non-negative NewReplyTypeFor maps to a one-byte reply list in m_firstByteTable, and
// m_oldCommandTable stays empty. In the old protocol command codes 0x80 to 0xFF go into
// m_oldCommandTable and the other frame types 0 to 0x7F into m_firstByteTable; InstallChecker
// chooses the table from the packet's first byte.
void CDlgManager::BuildReplyTables(bool newProtocol)
{
    m_oldCommandTable.clear();
    m_firstByteTable.clear();
    if (newProtocol) {
        for (int command = 0x80; command <= 0xBF; ++command) {
            const int reply = NewReplyTypeFor(static_cast<uint8_t>(command));
            if (reply >= 0) {
                m_firstByteTable[static_cast<uint8_t>(command)] = {static_cast<uint8_t>(reply)};
            }
        }
        return;
    }
    for (int code = 0x80; code <= 0xFF; ++code) {
        std::vector<uint8_t> replies = OldCommandReplies(static_cast<uint8_t>(code));
        if (!replies.empty()) {
            m_oldCommandTable[static_cast<uint8_t>(code)] = std::move(replies);
        }
    }
    // Frames other than command frames are looked up by their type.
    for (int type = 0; type < 0x80; ++type) {
        if (type == OldCommandFrame) {
            continue;
        }
        // Probe frame holding the type byte and 0x80 with the rest zero, so OldExpectedReplies can
        // read it as a frame of that type.
        std::array<uint8_t, OldFrameLength> frame{static_cast<uint8_t>(type), 0x80};
        std::vector<uint8_t> replies = OldExpectedReplies(frame.data());
        if (!replies.empty()) {
            m_firstByteTable[static_cast<uint8_t>(type)] = std::move(replies);
        }
    }
}

bool CDlgManager::MayQueue() const
{
    // Nothing is queued for a session that does not exist, nor in the demo.
    return IsSessionActive() && m_sessionState != SessionState::Demo;
}

void CDlgManager::QueuePacket(std::vector<uint8_t> packet)
{
    m_sendQueue.push_back(std::move(packet));
}

void CDlgManager::SendOldCommand(uint8_t code, int p1, int p2)
{
    if (!MayQueue()) {
        return;
    }
    // Real-time start is dropped silently during a download or when only stored data is wanted.
    if (code == OldCommand::StartRealTime &&
        (m_sessionState == SessionState::Download || m_storedDataOnly)) {
        return;
    }
    // Parameters start at byte 3 after frame type, 0x80 and code; bytes a command does not use
    // stay zero.
    std::array<uint8_t, OldFrameLength> frame{OldCommandFrame, 0x80, code};
    uint8_t* data = frame.data() + 3;
    switch (code) {
    case OldCommand::AskSegmentCount:
    case OldCommand::AskUserName:
        data[0] = static_cast<uint8_t>(p1);
        break;
    case OldCommand::AskSegmentLength:
    case OldCommand::AskSegmentStart:
    case OldCommand::SendSegment:
    case OldCommand::DeleteStoredData:
    case OldCommand::AskSegmentFormat:
        data[0] = static_cast<uint8_t>(p1);
        data[1] = static_cast<uint8_t>(p2);
        break;
    case OldCommand::SetTime: {
        const std::tm now = Clock::LocalTime(Clock::Now());
        data[0] = static_cast<uint8_t>(now.tm_hour);
        data[1] = static_cast<uint8_t>(now.tm_min);
        data[2] = static_cast<uint8_t>(now.tm_sec);
        break;
    }
    case OldCommand::SetDate: {
        const std::tm now = Clock::LocalTime(Clock::Now());
        // tm_year counts from 1900, so it is added back before the year is split into hundreds and
        // remainder.
        const int year = now.tm_year + 1900;
        data[0] = static_cast<uint8_t>(year / 100);
        data[1] = static_cast<uint8_t>(year % 100);
        data[2] = static_cast<uint8_t>(now.tm_mon + 1);
        data[3] = static_cast<uint8_t>(now.tm_mday);
        data[4] = static_cast<uint8_t>(now.tm_wday);   // 0 = Sunday
        break;
    }
    default:
        break;
    }
    // A frame that EncodeOldPacket rejects with 0 or less is not queued.
    if (EncodeOldPacket(frame.data()) > 0) {
        QueuePacket(std::vector<uint8_t>(frame.begin(), frame.end()));
    }
}

// The frame starts with the type and zeros; put stores the low 8 bits of a value at an index. Wide
// values are split into 7-bit pieces, low piece first, so each data byte keeps its top bit clear:
// a2 = 300 gives 44 and 2.
void CDlgManager::SendNewCommand(uint8_t type, int a1, int a2, int subType, int a4, int a5)
{
    if (!MayQueue()) {
        return;
    }
    std::array<uint8_t, NewCommandFrameSize> frame{type};
    auto put = [&frame](int index, int value) { frame[static_cast<size_t>(index)] = static_cast<uint8_t>(value); };
    switch (type) {
    case NewCmdSetClock: {
        const Clock::TimePoint nowPoint = Clock::Now();
        const std::tm now = Clock::LocalTime(nowPoint);
        // Millisecond part of the current time, 0 to 999, sent as two 7-bit pieces: 999 gives 103
        // and 7.
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nowPoint.time_since_epoch()).count() % 1000);
        put(1, now.tm_year + 1900 - 2000);
        put(2, now.tm_mon + 1);
        put(3, now.tm_mday);
        put(4, now.tm_hour);
        put(5, now.tm_min);
        put(6, now.tm_sec);
        put(7, ms & 0x7F);
        put(8, (ms >> 7) & 0x7F);
        break;
    }
    case NewCmdGetDeviceItem:
    case NewCmdRecords1:
    case NewCmdRecords2:
    case NewCmdRecords3:
    case NewCmdRecords4:
    case NewCmdRecords5:
    case NewCmdRecords6:
        put(1, subType);
        break;
    case NewCmdSetDeviceItem:
        put(1, subType);
        put(2, a1);
        break;
    case NewCmdGetStoredSummary:
    case NewCmdRealTime:
    case NewCmd9C:
    case NewCmdGetStoredList:
    case NewCmdA1:
    case NewCmdA7:
    case 0xBB:
        put(1, a1);
        break;
    case NewCmdStoredTransfer:
        put(1, subType);
        put(2, a1);
        put(3, a4);
        put(4, a5);
        put(5, a2 & 0x7F);
        put(6, (a2 >> 7) & 0x7F);
        // Subtypes 3 and 4 carry a third 7-bit piece of a2, so a2 may use 21 bits there instead of
        // 14.
        if (subType == 3 || subType == 4) {
            put(7, (a2 >> 14) & 0x7F);
        }
        break;
    case NewCmdStoredPulse:
    case NewCmdStoredSpO2:
    case NewCmdStoredPI:
        put(1, subType);
        put(2, a2 & 0x7F);
        put(3, (a2 >> 7) & 0x7F);
        break;
    case NewCmdBridgeConnect:
        put(1, a1);
        put(2, a2 & 0xFF);
        break;
    default:
        break;
    }
    // The result is ignored, so a frame that BuildNewPacket rejects is simply not sent.
    QueueNewFrame(frame);
}

// BuildNewPacket completes the frame in place and returns the length to send; 0 or less queues
// nothing. On a dongle, frames whose first byte has the top bit set are preceded by
// m_dongleSendPrefix.
bool CDlgManager::QueueNewFrame(std::array<uint8_t, NewCommandFrameSize>& frame)
{
    const int length = BuildNewPacket(frame.data());
    if (length <= 0) {
        return false;
    }
    std::vector<uint8_t> packet;
    if (IsDongle() && (frame[0] & 0x80) != 0) {
        packet.assign(m_dongleSendPrefix.begin(), m_dongleSendPrefix.end());
    }
    packet.insert(packet.end(), frame.begin(), frame.begin() + length);
    QueuePacket(std::move(packet));
    return true;
}

// A null or short frame is ignored; only the first OldFrameLength bytes are copied and encoded, so
// the caller's buffer is left unchanged.
void CDlgManager::QueueOldFrame(const uint8_t* frame, int length)
{
    if (!frame || length < OldFrameLength || !MayQueue()) {
        return;
    }
    std::array<uint8_t, OldFrameLength> copy;
    std::copy(frame, frame + OldFrameLength, copy.begin());
    const int encoded = EncodeOldPacket(copy.data());
    if (encoded > 0) {
        QueuePacket(std::vector<uint8_t>(copy.begin(), copy.begin() + encoded));
    }
}

// Count of leading bytes to skip when reading a queued packet: the prefix size only in the new
// protocol on a dongle and when the packet is longer than the prefix, else 0.
size_t CDlgManager::PrefixLengthFor(const std::vector<uint8_t>& packet) const
{
    const size_t prefix = m_dongleSendPrefix.size();
    return IsNewProtocol() && IsDongle() && packet.size() > prefix ? prefix : 0;
}

bool CDlgManager::ExpectsReply(const std::vector<uint8_t>& packet) const
{
    const size_t off = PrefixLengthFor(packet);
    // Packets with fewer than two bytes after the prefix count as expecting a reply.
    if (packet.size() < off + 2) {
        return true;
    }
    return NewCommandExpectsReply(packet.data() + off, static_cast<int>(packet.size() - off));
}

// Sets m_pendingChecker for the packet just written. Old packets are decoded on a copy, because
// the queued bytes are encoded. A command frame longer than two bytes is looked up by its code in
// byte 2, any other by byte 0. With no table entry, no checker is set except for the name half,
// and the next tick then drops the packet as done.
void CDlgManager::InstallChecker(const std::vector<uint8_t>& packet)
{
    const bool newProtocol = IsNewProtocol();
    const size_t off = PrefixLengthFor(packet);
    if (packet.size() <= off) {
        return;
    }
    std::vector<uint8_t> restored = packet;
    if (!newProtocol) {
        RestoreOldPacket(restored.data() + off, restored.size() - off);
    }
    const uint8_t* q = restored.data() + off;
    const size_t count = restored.size() - off;

    const ReplyTable* table = &m_firstByteTable;
    uint8_t key = q[0];
    if (q[0] == OldCommandFrame && count > 2) {
        table = &m_oldCommandTable;
        key = q[2];
    }
    const auto found = table->find(key);
    const std::vector<uint8_t> expected = found != table->end() ? found->second : std::vector<uint8_t>{};

    if (expected.empty()) {
        // A name half is answered by the name packet that repeats its byte 2.
        if (packet[0] == OldFrame7C) {
            ExpectEcho(m_pendingChecker, packet.data(), OldNameType);
        }
        return;
    }
    // Segment-date lists and other old-protocol lists both use ExpectReplyOrAck and differ only in
    // the flag. New-protocol commands that expect a reply also keep their bytes after the prefix
    // in m_commandInFlight; one that expects none gets no checker.
    if (expected.front() == OldSegmentDate) {
        ExpectReplyOrAck(m_pendingChecker, expected, false, packet.data() + off);
    } else if (!newProtocol) {
        ExpectReplyOrAck(m_pendingChecker, expected, true, packet.data() + off);
    } else if (ExpectsReply(packet)) {
        ExpectReplyOrNotSupported(m_pendingChecker, expected, packet[off]);
        m_commandInFlight.assign(packet.begin() + static_cast<std::ptrdiff_t>(off), packet.end());
    }
}

void CDlgManager::OfferToReplyChecker(size_t offset)
{
    // Nothing happens without a checker or when the offset lies past the parse buffer.
    if (m_pendingChecker && offset < m_parseBuffer.size()) {
        OfferToCheckerSlot(m_pendingChecker, m_parseBuffer.data() + offset);
    }
}

void CDlgManager::WriteToConnection(const std::vector<uint8_t>& packet)
{
    if (m_connection) {
        m_connection->Write(packet.data(), static_cast<int>(packet.size()), false);
    }
}

// When m_sendTick is set, a packet was written on an earlier tick. With no checker left, the front
// packet is removed and the tries are reset. With a checker, it waits until the timeout passes,
// then takes one try away. In the old protocol the same packet is then written again, so with
// m_triesLeft at 3 it is sent three times before the session is stopped. In the new protocol a
// WM_COMMAND_FAILED is posted, the packet is dropped and the tries are reset.
void CDlgManager::ServiceCommandQueue()
{
    if (m_sendTick) {
        const bool expired = Clock::TickMs() - *m_sendTick > static_cast<uint64_t>(m_replyTimeout);
        if (!m_pendingChecker) {
            if (!m_sendQueue.empty()) {
                m_sendQueue.pop_front();
            }
            m_triesLeft = m_resendCount;
        } else if (!expired) {
            return;
        } else {
            --m_triesLeft;
            if (m_triesLeft < 1) {
                // The packet given up on is kept (empty if the queue is empty) before the session
                // ends with the 2, 2 code.
                m_unansweredPacket = m_sendQueue.empty() ? std::vector<uint8_t>{} : m_sendQueue.front();
                StopSession();
                PostToSelf(WM_SESSION_ENDED, 2, 2);
                return;
            }
            if (IsNewProtocol()) {
                if (!m_sendQueue.empty()) {
                    const std::vector<uint8_t>& front = m_sendQueue.front();
                    const size_t off = PrefixLengthFor(front);
                    // Type and byte 1 are read after the dongle prefix and fall back to 0 if the
                    // packet is too short.
                    const WPARAM type = off < front.size() ? front[off] : 0;
                    const LPARAM byte1 = off + 1 < front.size() ? front[off + 1] : 0;
                    PostToSelf(WM_COMMAND_FAILED, type, byte1);
                    m_unansweredPacket = front;
                    m_sendQueue.pop_front();
                }
                m_triesLeft = m_resendCount;
            }
            // Old protocol: the same packet goes out again below.
        }
    }
    // Both are cleared before the next write, so a late reply to the earlier packet reaches no
    // checker.
    m_sendTick.reset();
    m_pendingChecker.reset();

    // Idle steps run only on ticks where nothing is queued, so queued commands always go first.
    if (m_sendQueue.empty()) {
        RunFirstStep(m_idleSteps);
        return;
    }
    if (!m_connection) {
        return;
    }
    const std::vector<uint8_t>& packet = m_sendQueue.front();
    WriteToConnection(packet);
    InstallChecker(packet);
    // Without a checker the timeout is left as it was, and the next tick removes the packet
    // whatever time has passed.
    if (m_pendingChecker) {
        m_replyTimeout = ReplyTimeoutMs;
    }
    m_sendTick = Clock::TickMs();
}

// Handles the WM_COMMAND_FAILED posted by ServiceCommandQueue; type and byte1 are the first two
// bytes after the prefix. m_packInfoNew is told first, and a true result from
// OnExchangeCommandFailed ends the handling. For A7, byte1 1 asks for the stored pulse series
// next, while 0 without PI series or 4 with them ends the download at 100 of 100.
LRESULT CDlgManager::OnCommandFailed(WPARAM type, LPARAM byte1)
{
    // An item write that was given up is no longer awaited.
    const uint8_t dropped[2] = {static_cast<uint8_t>(type), static_cast<uint8_t>(byte1)};
    m_packInfoNew.CommandDropped(dropped, 2);
    if (OnExchangeCommandFailed(static_cast<int>(type), static_cast<int>(byte1))) {
        return 0;
    }
    switch (type) {
    case NewCmdRecords3:
    case NewCmdRecords5:
    case NewCmdRealTime:
        StopSession();
        PostToSelf(WM_SESSION_ENDED, 2, 2);
        break;
    case NewCmdA7:
        MarkStoredSeriesFinished();
        if (byte1 == 1) {
            SendNewCommand(NewCmdStoredPulse, 0, 0, 0);
        } else if ((byte1 == 0 && !RecordingsCarryPISeries()) || (byte1 == 4 && RecordingsCarryPISeries())) {
            PostToSelf(WM_DOWNLOAD_DONE, 0, 0);
            PostToSelf(WM_DOWNLOAD_PROGRESS, 100, 100);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Both helpers add steps to m_idleSteps, which ServiceCommandQueue passes to RunFirstStep on each
// tick with an empty queue.
void CDlgManager::PostWhenIdle(WindowToken* window, unsigned message)
{
    ::PostWhenIdle(m_idleSteps, &CDlgManager::PostMessageStep, window, static_cast<int>(message));
}

void CDlgManager::RunWhenIdle(void (*step)(CDlgManager*))
{
    ::RunWhenIdle(m_idleSteps, step, this);
}

void CDlgManager::PostMessageStep(const std::pair<WindowToken*, int>& target)
{
    // A null window is skipped; the message is posted with zero parameters.
    if (target.first) {
        target.first->Post(static_cast<unsigned>(target.second), 0, 0);
    }
}

void CDlgManager::StartRealTimeStep(CDlgManager* view)
{
    view->StartRealTime();
}

void CDlgManager::ArmDataWaitStep(CDlgManager* view)
{
    // Restarts the data-wait timer with a 10000 ms period.
    view->RestartTimer(LiveTimer::DataWait, 10000);
}

void CDlgManager::DisarmDataWaitStep(CDlgManager* view)
{
    view->m_timers->Kill(LiveTimer::DataWait);
}
