// The stored records of a variant wrist device as its record transfers hand them out: it
// answers each transfer command (0x90-0x96) with the packets the device sends, in groups of
// ten, sends a group again or the next one when asked, and notes what the PC acknowledged. As a
// finger device whose stored data are spot checks, it also answers the live values' start and
// stop (0x9B).
// Can be told to lose packets or to fall silent.
#pragma once

#include "tests/support/NewPacketBuilder.h"

#include <array>
#include <map>
#include <set>
#include <vector>

class RecordDevice {
public:
    using Bytes = std::vector<uint8_t>;
    using DateTime = NewPackets::DateTime;

    struct SpotCheck {
        DateTime when;
        int spo2 = 0;
        int pulse = 0;
    };
    struct StepDay {
        DateTime day;
        int steps = 0;
        int calories = 0;
    };
    struct StepDetail {
        DateTime start;
        std::vector<std::array<int, 2>> pairs;   // {steps, calories}
    };
    struct Strip {
        DateTime start;
        int heartRate = 0;
        std::array<int, 6> findings{};
        std::vector<int> raw;                     // 16-bit values as the device sends them
    };

    std::vector<SpotCheck> spotChecks;
    std::vector<StepDay> stepDays;
    std::vector<StepDetail> stepDetails;
    std::vector<Strip> strips;

    // Data packets (counted from 0 across the whole run) that are lost the first time.
    std::set<int> lostOnce;
    // After this many data packets the device answers nothing more (-1: never).
    int silentAfter = -1;
    // Packets, by their place in their transfer, that are lost every time they are sent: the
    // group that holds them never comes whole.
    std::set<int> lostEveryTime;

    // The packets the device sends for one command from the PC (empty for none).
    std::vector<Bytes> Answer(const Bytes& command);

    // The counts a summary (0x90) reports per kind.
    int CountOf(int kind) const;
    // The acknowledgements (sub-type 127) received, as (command, record index) pairs.
    const std::vector<std::pair<int, int>>& Acknowledged() const { return m_acknowledged; }
    int DataPacketsSent() const { return m_sent; }
    // How often the PC asked for a group of that transfer command again (sub-type 2).
    int AskedAgain(int command) const
    {
        const auto found = m_askedAgain.find(command);
        return found == m_askedAgain.end() ? 0 : found->second;
    }

private:
    struct Transfer {
        int command = 0;
        int entries = 0;
        int perPacket = 1;
        int group = 0;
    };
    std::vector<Bytes> SendGroup(Transfer& transfer);
    Bytes Entry(int command, int packet, bool last) const;
    bool Emit(std::vector<Bytes>& out, Bytes packet);

    Transfer m_transfer;
    int m_detail = -1;
    int m_strip = -1;
    int m_sent = 0;
    std::set<int> m_lost;
    std::vector<std::pair<int, int>> m_acknowledged;
    std::map<int, int> m_askedAgain;
};
