// The record transfers of a variant device (spot checks, step days, step detail records and
// ECG strips): the lists they fill and the rule that takes their data packets in groups of
// ten, asks for a group again or for the next one, and says when a transfer is complete.
#pragma once

#include "common/files/RecordFile.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include <array>
#include <cstdint>
#include <vector>

// Where a transfer stands: entries held of the expected total, entries per packet.
struct RecordTransferCursor {
    int held = 0;
    int total = 0;
    int perPacket = 1;
    // Complete or given up: later packets are ignored.
    bool finished = true;
    // The most entries held so far: entries taken again after a group was dropped are no
    // progress until they pass it.
    int mostHeld = 0;
    // Groups asked for again since the transfer last passed mostHeld.
    int reasks = 0;
    // Where the group was last asked for again, until entries arrive; -1 none. The packets
    // still on their way from before are not the group sent again, and asking again for
    // each of them would bring the group several times over, the later copies taken for
    // the groups that follow.
    int askedAgainAt = -1;

    void Start(int expected, int entriesPerPacket)
    {
        held = 0;
        total = expected < 0 ? 0 : expected;
        perPacket = entriesPerPacket;
        finished = false;
        mostHeld = 0;
        reasks = 0;
        askedAgainAt = -1;
    }
};

// What to do with one data packet.
struct RecordTransferStep {
    bool ignored = false;
    // Entries of this packet to append.
    int take = 0;
    // Entries to keep before the group is asked for again; -1 keeps them all.
    int keep = -1;
    bool askAgain = false;   // sub-type 2
    bool askNext = false;    // sub-type 1
    bool complete = false;
    // Entries beyond any held before, or the end: the device is getting on with it.
    bool advanced = false;
    // The group would be asked for again once more than the limit allows: the transfer
    // has failed.
    bool giveUp = false;
};

// One packet with its sequence digit (0-9) and last bit. A packet in sequence brings its
// entries (never beyond the total); the tenth packet of a group without the last bit asks
// for the next group; one out of sequence drops the current group and asks for it again
// once (further strays are ignored until the group comes). The transfer is complete when
// the total is held or an in-sequence packet carries the last bit. A group is asked for
// again at most resendLimit times before the transfer passes its farthest point; the next
// time gives up.
RecordTransferStep NextTransferStep(RecordTransferCursor& cursor, int sequence, bool last, int resendLimit);

// Nothing came for a while: drops the current group and asks for it again, within the same
// limit.
RecordTransferStep StallTransferStep(RecordTransferCursor& cursor, int resendLimit);

// A step detail record (kind 2): its header and its five-minute values, steps in the low
// and calories in the high 16 bits.
struct StepDetailRecord {
    SpO2DateTime start;
    int count = 0;
    std::vector<int32_t> values;
};

// An ECG strip (kind 3): header and samples (2048 is the zero line).
struct EcgRecord {
    SpO2DateTime start;
    int heartRate = 0;
    std::array<uint8_t, 6> findings{};
    int count = 0;
    std::vector<int16_t> samples;
};

// The records a run has fetched, and the transfer in progress.
struct RecordLists {
    std::vector<NewSpotCheckRecord> spotChecks;
    std::vector<NewDailyRecord> stepDays;
    std::vector<StepDetailRecord> stepDetails;
    std::vector<EcgRecord> ecg;

    RecordTransferCursor cursor;
    // The command whose data the transfer takes (0x91, 0x92, 0x94, 0x96); 0 none.
    int command = 0;
    // A transfer or a delete waits on the device; timer 7 watches it.
    bool watching = false;
    // The step kind failed in its daily totals or a detail record.
    bool stepKindFailed = false;
    // A spot-check delete waits for the summary that shows whether it took.
    bool spotCheckDeleteCheck = false;
};

// The int32 value of a step detail pair as the step file holds it.
inline int32_t StepDetailValue(const NewValuePair& pair)
{
    return static_cast<int32_t>(static_cast<uint32_t>(pair.first) | (static_cast<uint32_t>(pair.second) << 16));
}
