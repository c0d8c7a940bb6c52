/*
 * Answer is the entry point: it reads the command type and sub-type, answers summaries, live
 * values and record headers directly, and for the four transfer commands starts or advances
 * m_transfer and lets SendGroup build up to ten packets through Entry. Every data packet goes
 * through Emit, which numbers it, drops it once if lostOnce lists it, and stops output once
 * silentAfter is reached. m_detail and m_strip select the step detail and ECG strip that 0x94 and
 * 0x96 read, so the matching header command (0x93, 0x95) has to come first.
 */
#include "tests/support/live/RecordDevice.h"

#include <algorithm>

namespace {

constexpr int GroupPackets = 10;

} // namespace

// Kinds 0 to 3 are spot checks, step days, step details and strips; any other kind counts zero.
int RecordDevice::CountOf(int kind) const
{
    switch (kind) {
    case 0:
        return static_cast<int>(spotChecks.size());
    case 1:
        return static_cast<int>(stepDays.size());
    case 2:
        return static_cast<int>(stepDetails.size());
    case 3:
        return static_cast<int>(strips.size());
    default:
        return 0;
    }
}

bool RecordDevice::Emit(std::vector<Bytes>& out, Bytes packet)
{
    // Once m_sent reaches silentAfter nothing more goes out, and false tells SendGroup to stop the
    // group; silentAfter 3 lets packets 0 to 2 out.
    if (silentAfter >= 0 && m_sent >= silentAfter) {
        return false;
    }
    // The number is taken even for a lost packet, so the same packet sent again gets a new number
    // and lostOnce hits only its first sending.
    const int number = m_sent++;
    // A lost packet still returns true, so the group goes on as if it had been sent.
    if (lostOnce.count(number) != 0 && m_lost.insert(number).second) {
        return true;
    }
    out.push_back(std::move(packet));
    return true;
}

RecordDevice::Bytes RecordDevice::Entry(int command, int packet, bool last) const
{
    // The sequence restarts every ten packets: packet 13 carries sequence 3.
    const int sequence = packet % GroupPackets;
    switch (command) {
    case 0x91: {
        const SpotCheck& s = spotChecks[static_cast<size_t>(packet)];
        return NewPackets::SpotCheck(sequence, last, s.when, s.spo2, s.pulse);
    }
    case 0x92: {
        const StepDay& d = stepDays[static_cast<size_t>(packet)];
        return NewPackets::Daily(sequence, last, d.day, d.steps, d.calories);
    }
    case 0x94: {
        const auto& pairs = stepDetails[static_cast<size_t>(m_detail)].pairs;
        std::array<std::array<int, 2>, 3> three{};
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = static_cast<size_t>(packet) * 3 + k;
            // Each 0x94 packet holds three pairs, with slots past the end filled by 0xFFFF pairs;
            // 7 pairs give 3 packets, the last one holding one real pair and two fillers.
            three[k] = at < pairs.size() ? pairs[at] : std::array<int, 2>{0xFFFF, 0xFFFF};
        }
        return NewPackets::ValuePairs(sequence, last, three);
    }
    case 0x96: {
        const auto& raw = strips[static_cast<size_t>(m_strip)].raw;
        std::array<int, 6> six{};
        for (size_t k = 0; k < 6; ++k) {
            const size_t at = static_cast<size_t>(packet) * 6 + k;
            // Each 0x96 packet holds six samples, with the tail past the end filled by 0x4000.
            six[k] = at < raw.size() ? raw[at] : 0x4000;
        }
        return NewPackets::EcgSamples(sequence, last, six);
    }
    default:
        return {};
    }
}

std::vector<RecordDevice::Bytes> RecordDevice::SendGroup(Transfer& transfer)
{
    std::vector<Bytes> out;
    // The packet count rounds up: 7 entries at 3 per packet give (7 + 2) / 3 = 3 packets.
    const int packets = (transfer.entries + transfer.perPacket - 1) / transfer.perPacket;
    // Group g covers packets 10g to 10g+9, cut off at the last packet; with 25 packets, group 2
    // covers 20 to 24, and packet 24 is flagged last.
    const int first = transfer.group * GroupPackets;
    for (int p = first; p < std::min(first + GroupPackets, packets); ++p) {
        // Packets in lostEveryTime are skipped before Emit, so they never count toward m_sent.
        if (lostEveryTime.count(p) != 0) {
            continue;
        }
        if (!Emit(out, Entry(transfer.command, p, p == packets - 1))) {
            break;
        }
    }
    return out;
}

std::vector<RecordDevice::Bytes> RecordDevice::Answer(const Bytes& command)
{
    // A command shorter than two bytes gets no answer.
    if (command.size() < 2) {
        return {};
    }
    const int type = command[0];
    const int sub = command[1];
    std::vector<Bytes> out;
    if (type == 0x90) {
        const int count = CountOf(sub);
        // The summary's flag is 1 when the kind has records; it goes through Emit, so it counts as
        // a data packet and can be lost or silenced.
        Emit(out, NewPackets::StoredSummary(sub, count > 0 ? 1 : 0, count));
        return out;
    }
    if (type == 0x9B) {
        // The live values of a device without the variant flag, started and stopped.
        out.push_back(sub == 0   ? NewPackets::RealTimeStatus(5, false, false, 64, 3, false, false)
                      : sub == 1 ? NewPackets::RealTimeValues(false, 64, 97, 30)
                                 : NewPackets::RealTimeStopped());
        return out;
    }
    // Sub-type 127 on any command records an acknowledgement and sends nothing. The index is the
    // current detail for 0x94, the current strip for 0x96, and -1 otherwise.
    if (sub == 127) {
        const int index = type == 0x94 ? m_detail : type == 0x96 ? m_strip : -1;
        m_acknowledged.emplace_back(type, index);
        return out;
    }
    switch (type) {
    case 0x93:
        // m_detail starts at -1, so a first 0x93 with sub-type 0 sends nothing, while sub-type 1
        // moves to record 0; an index past the end also sends no header.
        if (sub == 1) {
            ++m_detail;
        }
        if (m_detail >= 0 && m_detail < static_cast<int>(stepDetails.size())) {
            const StepDetail& d = stepDetails[static_cast<size_t>(m_detail)];
            Emit(out, NewPackets::RecordHeader(d.start, static_cast<int>(d.pairs.size())));
        }
        return out;
    case 0x95:
        if (sub == 1) {
            // Strips step the same way as step details: sub-type 1 moves on, and an index out of
            // range sends no header.
            ++m_strip;
        }
        if (m_strip >= 0 && m_strip < static_cast<int>(strips.size())) {
            const Strip& s = strips[static_cast<size_t>(m_strip)];
            Emit(out, NewPackets::EcgHeader(s.start, s.heartRate, s.findings, static_cast<int>(s.raw.size())));
        }
        return out;
    case 0x91:
    case 0x92:
    case 0x94:
    case 0x96:
        break;
    default:
        return out;
    }
    // Sub-type 2 counts a repeat request and sends the current group again unchanged.
    if (sub == 2) {
        ++m_askedAgain[type];
    }
    // Sub-type 0 restarts the transfer at group 0 with its record count, where 0x94 and 0x96 use
    // the record chosen by the last header; sub-type 1 moves to the next group, and any other
    // sub-type gets no answer.
    if (sub == 0) {
        m_transfer.command = type;
        m_transfer.group = 0;
        m_transfer.perPacket = type == 0x94 ? 3 : type == 0x96 ? 6 : 1;
        m_transfer.entries = type == 0x91   ? static_cast<int>(spotChecks.size())
                             : type == 0x92 ? static_cast<int>(stepDays.size())
                             : type == 0x94 ? static_cast<int>(stepDetails[static_cast<size_t>(m_detail)].pairs.size())
                                            : static_cast<int>(strips[static_cast<size_t>(m_strip)].raw.size());
    } else if (sub == 1) {
        // The group count has no upper bound; past the last group SendGroup emits nothing, because
        // first is then at or beyond packets.
        ++m_transfer.group;
    } else if (sub != 2) {
        return out;
    }
    return SendGroup(m_transfer);
}
