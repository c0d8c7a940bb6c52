/*
 * Builds the checkers a command waits with: one goes into a CheckerSlot, each incoming packet is
 * offered to it through OfferToCheckerSlot, and the slot is emptied once the checker succeeds.
 * ReplyChecker follows the expected reply types either in order or as a set, and the Expect
 * helpers pair it through BoolOrFunction with a check for an acknowledge or not-supported reply.
 */
#include "spo2/device/Checkers.h"

#include <algorithm>

bool IsLiveDataPacketType(uint8_t type)
{
    return type == 0x01 || type == 0xEB;
}

ReplyChecker::ReplyChecker(std::vector<uint8_t> expected, bool ordered)
    : m_expected(std::move(expected)), m_ordered(ordered)
{
}

bool ReplyChecker::Expects(uint8_t type) const
{
    // An expected type of 0 matches any packet type.
    return std::any_of(m_expected.begin(), m_expected.end(), [type](uint8_t e) { return e == type || e == 0; });
}

bool ReplyChecker::operator()(const uint8_t* packet)
{
    if (!packet) {
        return false;
    }
    const int expectedCount = static_cast<int>(m_expected.size());
    const uint8_t type = packet[0];
    if (m_ordered) {
        if (m_next == expectedCount) {
            return true;
        }
        const uint8_t wanted = m_expected[static_cast<size_t>(m_next)];
        // Example: expecting {0x81, 0x82}, a 0x81 then a 0x82 returns true on the second; a 0x83
        // between them starts over, while a live data packet is passed over without losing
        // progress.
        if (type == wanted || wanted == 0) {
            ++m_next;
            return m_next == expectedCount;
        }
        if (!IsLiveDataPacketType(type)) {
            m_next = 0;
        }
        return false;
    }
    if (static_cast<int>(m_counts.size()) == expectedCount) {
        return true;
    }
    if (Expects(type)) {
        // Keys are the received types, so a 0 entry lets any type add a key; success needs as many
        // distinct keys as expected entries.
        ++m_counts[type];
        return static_cast<int>(m_counts.size()) == expectedCount;
    }
    if (!IsLiveDataPacketType(type)) {
        m_counts.clear();
    }
    return false;
}

bool ErrorChecker::operator()(const uint8_t* packet) const
{
    return packet && packet[0] == m_replyType && packet[2] == m_expectedByte2;
}

bool BleNoSupportChecker::operator()(const uint8_t* packet) const
{
    return packet && packet[0] == m_replyType && packet[1] == static_cast<uint8_t>(m_replyType - 0x80);
}

uint8_t OldFrameDataByte(const uint8_t* frame, int index)
{
    // Bit index - 2 of frame[1] holds the high bit of the byte at index, which carries only seven
    // bits; for index 2 that is bit 0.
    const bool high = (frame[1] >> (index - 2)) & 1;
    return static_cast<uint8_t>((frame[index] & 0x7F) | (high ? 0x80 : 0));
}

void ExpectReplyOrAck(CheckerSlot& slot, std::vector<uint8_t> expected, bool ordered, const uint8_t* frameAsSent)
{
    using Function = BoolOrFunction<const uint8_t*, ReplyChecker, ErrorChecker>;
    slot = std::make_shared<CommonChecker<const uint8_t*, Function>>(
        Function(ReplyChecker(std::move(expected), ordered), ErrorChecker(OldFrameDataByte(frameAsSent, 2), OldAckType)));
}

void ExpectEcho(CheckerSlot& slot, const uint8_t* frameAsSent, uint8_t replyType)
{
    slot = std::make_shared<CommonChecker<const uint8_t*, ErrorChecker>>(
        ErrorChecker(OldFrameDataByte(frameAsSent, 2), replyType));
}

void ExpectReplyOrNotSupported(CheckerSlot& slot, std::vector<uint8_t> expected, uint8_t commandType)
{
    using Function = BoolOrFunction<const uint8_t*, ReplyChecker, BleNoSupportChecker>;
    slot = std::make_shared<CommonChecker<const uint8_t*, Function>>(
        Function(ReplyChecker(std::move(expected), true), BleNoSupportChecker(commandType, NewBareReplyType)));
}

bool OfferToCheckerSlot(CheckerSlot& slot, const uint8_t* packet)
{
    // An empty slot waits for nothing, so every packet passes.
    if (!slot) {
        return true;
    }
    if (CallChecker(slot, packet)) {
        slot.reset();
        return true;
    }
    return false;
}
