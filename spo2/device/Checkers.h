// Reply checkers of the command queue, and the validator interface they share with input fields.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A predicate over one value: a received packet (its first byte) or a text typed by the user.
template <class T>
class Checker_base {
public:
    virtual ~Checker_base() = default;
    // Not const: a checker may collect state over the packets it is offered.
    virtual bool check(const T& value) = 0;
};

// A checker that asks a function object.
template <class T, class F>
class CommonChecker : public Checker_base<T> {
public:
    explicit CommonChecker(F function) : m_function(std::move(function)) {}
    bool check(const T& value) override { return m_function(value); }

private:
    F m_function;
};

// False without a checker; otherwise the checker's answer.
template <class T>
bool CallChecker(const std::shared_ptr<Checker_base<T>>& checker, const T& value)
{
    return checker ? checker->check(value) : false;
}

// A restored packet, given by its type byte; the packet is complete when it is offered.
using PacketChecker = Checker_base<const uint8_t*>;
// The one checker of the packet in flight; empty when nothing waits for an answer.
using CheckerSlot = std::shared_ptr<PacketChecker>;

// Live data (old type 0x01, new type 0xEB) flows unasked throughout a session; it answers a
// command only when the command expects it and otherwise never disturbs a pending answer.
bool IsLiveDataPacketType(uint8_t type);

// A(x) or, only when that is false, B(x).
template <class T, class A, class B>
class BoolOrFunction {
public:
    BoolOrFunction(A first, B second) : m_first(std::move(first)), m_second(std::move(second)) {}
    bool operator()(const T& value) { return m_first(value) || m_second(value); }

private:
    A m_first;
    B m_second;
};

// Accepts once the expected reply types have arrived: in the listed order (ordered), or each
// of them in any order. An expected type 0 stands for any packet. An unexpected packet
// restarts the collection, except live data, which is passed over.
class ReplyChecker {
public:
    ReplyChecker(std::vector<uint8_t> expected, bool ordered);
    bool operator()(const uint8_t* packet);

private:
    bool Expects(uint8_t type) const;

    std::map<int, int> m_counts;
    std::vector<uint8_t> m_expected;
    bool m_ordered;
    int m_next = 0;
};

// Accepts a packet of the reply type whose byte 2 is the expected byte: the old protocol's
// acknowledgement (0x0B) of a command, or the device's name packet (0x02) for a name half.
class ErrorChecker {
public:
    ErrorChecker(uint8_t expectedByte2, uint8_t replyType) : m_expectedByte2(expectedByte2), m_replyType(replyType) {}
    bool operator()(const uint8_t* packet) const;

private:
    uint8_t m_expectedByte2;
    uint8_t m_replyType;
};

// Accepts the bare reply (type, type - 0x80) of a BLE device that does not support a command.
class BleNoSupportChecker {
public:
    BleNoSupportChecker(uint8_t commandType, uint8_t replyType) : m_commandType(commandType), m_replyType(replyType) {}
    bool operator()(const uint8_t* packet) const;
    // Kept for the record (a failure report names it); never compared.
    uint8_t GetCommandType() const { return m_commandType; }

private:
    uint8_t m_commandType;
    uint8_t m_replyType;
};

inline constexpr uint8_t OldAckType = 0x0B;
inline constexpr uint8_t OldNameType = 0x02;
inline constexpr uint8_t NewBareReplyType = 0xF0;

// Data byte `index` (2..8) of an old-protocol frame as the device sees it once restored: bit 7
// comes from byte 1. The same value for a frame as sent and for one already restored.
uint8_t OldFrameDataByte(const uint8_t* frame, int index);

// The checkers the command queue installs for the packet it sends. The old-protocol forms take
// the frame as written; they compare its byte 2 as restored, which is how replies arrive.

// Old protocol: the expected replies, or the acknowledgement 0x0B naming byte 2 of the frame.
void ExpectReplyOrAck(CheckerSlot& slot, std::vector<uint8_t> expected, bool ordered, const uint8_t* frameAsSent);
// Old protocol: a packet of the reply type that repeats byte 2 of the frame (a name half).
void ExpectEcho(CheckerSlot& slot, const uint8_t* frameAsSent, uint8_t replyType);
// New protocol: the expected replies in order, or the bare 0xF0 reply of a BLE device.
void ExpectReplyOrNotSupported(CheckerSlot& slot, std::vector<uint8_t> expected, uint8_t commandType);

// Offers a received packet to the slot: true when the packet in flight is answered (the slot
// was empty, or its checker accepted and the slot is now empty).
bool OfferToCheckerSlot(CheckerSlot& slot, const uint8_t* packet);
