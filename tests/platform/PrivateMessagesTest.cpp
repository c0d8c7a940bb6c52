/*
 * Pins the fixed table of private message ids: the live view's 21 messages run from WM_USER+18 to
 * +38 in a set order, the two older connect-dialog ids sit at +16 and +17, the scan dialog's four
 * at +39 to +42, and the two notify messages at +3 and +4. NextPrivateMessageId then counts upward
 * beyond the table.
 */
#include "platform/PrivateMessages.h"

#include <gtest/gtest.h>

#include <set>

TEST(PrivateMessages, TheLiveViewTakesWmUser18To38InItsOrder)
{
    const unsigned live[] = {
        WM_RECEIVER_DATA, WM_PARSE_INPUT,       WM_TREND_REFRESH,     WM_DRAW_TICK,        WM_DOWNLOAD_DONE,
        WM_FLUSH_RECORDING, WM_DOWNLOAD_PROGRESS, WM_SESSION_ENDED,   WM_ASK_USER_INFO,    WM_TRANSFER_PROGRESS,
        WM_STORED_INFO_DONE, WM_CMD_DONE,         WM_SET_DEV_TYPE,    WM_CLOSE_VIEW,       WM_ALARM_PAUSE_CHANGED,
        WM_ALARM_RESET,     WM_OPEN_STORED_DATA,  WM_EXIT_APP,        WM_DEVICE_CLOCK,     WM_COMMAND_FAILED,
        WM_STORE_RECORDS,
    };
    for (unsigned i = 0; i < std::size(live); ++i) {
        // The i-th message must be WM_USER+18+i, so inserting or reordering one shifts all that
        // follow.
        EXPECT_EQ(live[i], WM_USER + 18 + i) << "message " << i + 1 << " of the live view";
    }
    EXPECT_EQ(PrivateMessageId(PrivateMessage::OlderConnectDialog1), WM_USER + 16);
    EXPECT_EQ(PrivateMessageId(PrivateMessage::OlderConnectDialog2), WM_USER + 17);
    const unsigned scan[] = {WM_SCAN_PROBE_DATA, WM_SCAN_PROBE_RESULT, WM_SCAN_REFRESH, WM_SCAN_DONGLE_DATA};
    for (unsigned i = 0; i < std::size(scan); ++i) {
        EXPECT_EQ(scan[i], WM_USER + 39 + i) << "message " << i + 1 << " of the Connect Device dialog";
    }
    EXPECT_EQ(WM_LIVE_NOTIFY, WM_USER + 3);
    EXPECT_EQ(WM_REVIEW_NOTIFY, WM_USER + 4);
}

TEST(PrivateMessages, TheCounterGoesOnAfterTheTableWithDistinctIds)
{
    std::set<unsigned> taken;
    for (unsigned m = 0; m < static_cast<unsigned>(PrivateMessage::Count); ++m) {
        taken.insert(PrivateMessageId(static_cast<PrivateMessage>(m)));
    }
    const unsigned first = NextPrivateMessageId();
    // At least +43, one past the last scan message at +42, and outside every id in the enum.
    EXPECT_GE(first, WM_USER + 43);
    EXPECT_FALSE(taken.count(first));
    // The counter is shared state: each call advances it by one, so this holds only with no other
    // caller in between.
    EXPECT_EQ(NextPrivateMessageId(), first + 1);
}
