// Command completion reports: which device answers become WM_CMD_DONE, and the pairs.
#include "tests/spo2/live/LiveSessionFixture.h"

namespace {

// A command code and status as passed to ReportCommandResult.
struct Reply {
    uint8_t command;
    uint8_t status;
};

} // namespace

// Statuses 3 and 9 on 0xAE become 4, the failure. 0xB1, 0xB2, 0xB4 and 0xB5 report once per pair
// of replies: equal statuses report that status and differing ones report 255. A 3 then 3 pair
// reports nothing, and the next pair starts fresh. With their options set, 0xB3 and 0xB8 report 5
// whatever status comes in.
TEST_F(LiveSessionTest, CommandResultsAreReportedByTheRulesOfEachCommand)
{
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::vector<std::pair<int, int>> posted;   // (command, status)
        const wchar_t* option = nullptr;
    };
    const Case cases[] = {
        {"0x81 done", {{0x81, 0}}, {{0x81, 0}}},
        {"0x81 not supported", {{0x81, 5}}, {{0x81, 5}}},
        {"0x81 status 2", {{0x81, 2}}, {}},
        {"0x83 any status", {{0x83, 1}, {0x83, 7}}, {{0x83, 1}, {0x83, 7}}},
        {"0xA6 busy storing", {{0xA6, 3}, {0xA6, 0}}, {{0xA6, 3}}},
        {"0xAB never", {{0xAB, 0}}, {}},
        {"0xAE done, failed, not supported", {{0xAE, 0}, {0xAE, 4}, {0xAE, 5}}, {{0xAE, 0}, {0xAE, 4}, {0xAE, 5}}},
        // A deletion answered busy ends as a failure instead of waiting for ever.
        {"0xAE busy", {{0xAE, 3}}, {{0xAE, 4}}},
        {"0xAE unknown status", {{0xAE, 9}}, {{0xAE, 4}}},
        {"0xB7 done", {{0xB7, 0}}, {{0xB7, 0}}},
        {"0xB7 busy", {{0xB7, 3}}, {}},
        {"0xB1 5 then 5", {{0xB1, 5}, {0xB1, 5}}, {{0xB1, 5}}},
        {"0xB1 0 then 0", {{0xB1, 0}, {0xB1, 0}}, {{0xB1, 0}}},
        {"0xB1 5 then 0", {{0xB1, 5}, {0xB1, 0}}, {{0xB1, 255}}},
        {"0xB1 3 then 3, then a fresh pair", {{0xB1, 3}, {0xB1, 3}, {0xB4, 0}, {0xB4, 0}}, {{0xB4, 0}}},
        // The counter is shared: 0xB2 then 0xB1 complete one pair, reported for the second code.
        {"0xB2 then 0xB1", {{0xB2, 0}, {0xB1, 0}}, {{0xB1, 0}}},
        {"0xB5 one reply", {{0xB5, 0}}, {}},
        {"0xB3 without EnableSetDevUID", {{0xB3, 0}, {0xB3, 5}}, {}},
        {"0xB3 with EnableSetDevUID", {{0xB3, 0}}, {{0xB3, 5}}, L"EnableSetDevUID"},
        {"0xB8 without FD&DTCmd", {{0xB8, 0}}, {}},
        {"0xB8 with FD&DTCmd", {{0xB8, 1}}, {{0xB8, 5}}, L"FD&DTCmd"},
        {"another command", {{0xA0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropView();
        host.Clear();
        GetOptions().Clear();
        if (c.option) {
            // Each option is turned on by setting it to "true".
            GetOptions().Set(c.option, L"true");
        }
        ConnectDevice(5, false);
        View().ClearCalls();
        for (const Reply& reply : c.replies) {
            View().ReportCommandResult(reply.command, reply.status);
        }
        Pump();
        std::vector<std::pair<int, int>> posted;
        for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
            posted.emplace_back(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        }
        EXPECT_EQ(posted, c.posted);
        // The main window hands each back to the view.
        EXPECT_EQ(View().CallsNamed("OnCommandDone").size(), c.posted.size());
    }
}

TEST_F(LiveSessionTest, ANewSessionStartsWithoutHalfAPair)
{
    ConnectDevice(5, false);
    // The first half of a pair is reported in the session on port 5.
    View().ReportCommandResult(0xB2, 0);
    ConnectDevice(6, false);
    // The session on port 6 starts with no half-pair, so this 0xB1 opens a new pair and nothing is
    // reported.
    View().ReportCommandResult(0xB1, 0);
    Pump();
    EXPECT_TRUE(host.MessagesOf(WM_CMD_DONE).empty());
}
