#include "spo2/live/RecordTransfer.h"

#include <algorithm>

RecordTransferStep NextTransferStep(RecordTransferCursor& cursor, int sequence, bool last, int resendLimit)
{
    RecordTransferStep step;
    if (cursor.finished || cursor.perPacket <= 0) {
        step.ignored = true;
        return step;
    }
    const int group = 10 * cursor.perPacket;
    const int expected = cursor.held / cursor.perPacket % 10;
    if (sequence == expected) {
        step.take = std::clamp(cursor.total - cursor.held, 0, cursor.perPacket);
        cursor.held += step.take;
        cursor.reasks = 0;
        cursor.askedAgainAt = -1;
        if (cursor.held >= cursor.total || last) {
            step.complete = true;
            cursor.finished = true;
        } else if (expected == 9) {
            step.askNext = true;
        }
        return step;
    }
    const int groupStart = cursor.held - cursor.held % group;
    if (cursor.askedAgainAt == groupStart) {
        step.ignored = true;
        return step;
    }
    if (cursor.held > 0) {
        step.keep = groupStart;
        cursor.held = groupStart;
    }
    cursor.askedAgainAt = groupStart;
    ++cursor.reasks;
    if (cursor.reasks > std::max(resendLimit, 0)) {
        step.giveUp = true;
        cursor.finished = true;
    } else {
        step.askAgain = true;
    }
    return step;
}
