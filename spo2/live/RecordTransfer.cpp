/*
 * Applies the group-of-ten packet rule to a transfer cursor: NextTransferStep handles each data
 * packet and StallTransferStep a silence. Both change the cursor and return a step that tells the
 * caller what to append, keep or ask for; dropping and re-asking a group is shared in
 * AskForTheGroupAgain.
 */
#include "spo2/live/RecordTransfer.h"

#include <algorithm>

namespace {

// Drops the entries of the current group and asks for it again, or gives up once the
// limit is spent.
void AskForTheGroupAgain(RecordTransferCursor& cursor, RecordTransferStep& step, int resendLimit)
{
    const int group = 10 * cursor.perPacket;
    // Rounds held down to the start of its group: with 4 entries per packet a group is 40 entries,
    // so held 57 drops back to 40.
    const int groupStart = cursor.held - cursor.held % group;
    if (cursor.held > 0) {
        step.keep = groupStart;
        cursor.held = groupStart;
    }
    cursor.askedAgainAt = groupStart;
    ++cursor.reasks;
    // A negative limit counts as 0; with limit 3 the fourth re-ask without progress gives up.
    if (cursor.reasks > std::max(resendLimit, 0)) {
        step.giveUp = true;
        cursor.finished = true;
    } else {
        step.askAgain = true;
    }
}

} // namespace

RecordTransferStep NextTransferStep(RecordTransferCursor& cursor, int sequence, bool last, int resendLimit)
{
    RecordTransferStep step;
    if (cursor.finished || cursor.perPacket <= 0) {
        step.ignored = true;
        return step;
    }
    const int group = 10 * cursor.perPacket;
    // The packet digit the next entries need: held 28 with 4 per packet expects digit 7.
    const int expected = cursor.held / cursor.perPacket % 10;
    if (sequence == expected) {
        step.take = std::clamp(cursor.total - cursor.held, 0, cursor.perPacket);
        cursor.held += step.take;
        cursor.askedAgainAt = -1;
        if (cursor.held >= cursor.total || last) {
            step.complete = true;
            cursor.finished = true;
        } else if (expected == 9) {
            step.askNext = true;
        }
        if (cursor.held > cursor.mostHeld || step.complete) {
            step.advanced = true;
            cursor.mostHeld = std::max(cursor.mostHeld, cursor.held);
            cursor.reasks = 0;
        }
        return step;
    }
    // After a re-ask, held equals the group start stored in askedAgainAt, so further strays are
    // dropped until an in-sequence packet resets it to -1.
    if (cursor.askedAgainAt == cursor.held - cursor.held % group) {
        step.ignored = true;
        return step;
    }
    AskForTheGroupAgain(cursor, step, resendLimit);
    return step;
}

RecordTransferStep StallTransferStep(RecordTransferCursor& cursor, int resendLimit)
{
    RecordTransferStep step;
    if (cursor.finished || cursor.perPacket <= 0) {
        step.ignored = true;
        return step;
    }
    AskForTheGroupAgain(cursor, step, resendLimit);
    return step;
}
