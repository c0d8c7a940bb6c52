/*
 * Tests the public wrappers of the connection base class and the Flush helper. A stub counts calls
 * to the virtual operations, and a table of cases shows which writes are refused before reaching
 * the transport. A second table drives Flush over a locked byte ring through a send callback. It
 * checks the piece sizes offered, the bytes carried, and that the bytes not carried stay queued in
 * order.
 */
#include "spo2/links/Connection.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Counts what reaches the virtual operations.
class StubConnection : public MyConnection::Connection {
public:
    bool isConnected() override { return true; }
    int queuedBytes() override { return 7; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t*, int length, bool waitSent) override
    {
        ++writes;
        lastWaitSent = waitSent;
        // Returning one less than the length lets the tests tell that Write passes back what the
        // operation returned, not the length it was given.
        return length - 1;
    }
    int writes = 0;
    bool lastWaitSent = false;
};

struct WriteCase {
    std::string name;
    bool withData;
    int length;
    int expected;
    int writes;
};

// Test names print the case name, not the bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectionWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConnectionWrite, GuardsTheQueueingOperation)
{
    StubConnection connection;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const WriteCase& c = GetParam();
    EXPECT_EQ(connection.Write(c.withData ? bytes : nullptr, c.length, true), c.expected);
    EXPECT_EQ(connection.writes, c.writes);
    // lastWaitSent starts false, so it can be true only when the operation ran and received the
    // caller's true.
    EXPECT_EQ(connection.lastWaitSent, c.writes != 0);
}

// Null data and a zero or negative length all return 0 without a call to the operation. Four bytes
// reach it once and come back as 3 from the stub.
INSTANTIATE_TEST_SUITE_P(Table, ConnectionWrite,
                         ::testing::Values(WriteCase{"NullData", false, 4, 0, 0}, WriteCase{"ZeroLength", true, 0, 0, 0},
                                           WriteCase{"NegativeLength", true, -1, 0, 0},
                                           WriteCase{"DataIsQueued", true, 4, 3, 1}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(Connection, PublicFaceCallsTheOperations)
{
    StubConnection connection;
    EXPECT_TRUE(connection.IsConnected());
    // Sending returns the stub's queuedBytes value, 7.
    EXPECT_EQ(connection.Sending(), 7);
}

std::vector<uint8_t> Counting(int count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// Reads out everything left in the ring, which also empties it.
std::vector<uint8_t> Contents(LockedByteRing& ring)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(ring.Size()));
    ring.Read(bytes.data(), static_cast<int>(bytes.size()), false);
    return bytes;
}

struct FlushCase {
    std::string name;
    int queued;
    int maximum;
    int piece;
    int acceptPerPiece;            // what the transport takes of each piece (-1: all)
    std::vector<int> pieces;       // sizes offered to the transport, in order
    int sent;
};

void PrintTo(const FlushCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlushPass : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FlushPass, SendsFromTheFrontAndKeepsWhatWasNotCarried)
{
    const FlushCase& c = GetParam();
    LockedByteRing ring(1024);
    const std::vector<uint8_t> queued = Counting(c.queued);
    ring.Write(queued.data(), c.queued);

    std::vector<int> offered;
    std::vector<uint8_t> carried;
    const int sent = Flush(ring, c.maximum, c.piece, [&](const uint8_t* bytes, int count) {
        offered.push_back(count);
        // With acceptPerPiece at -1 the transport takes whole pieces; otherwise it takes at most
        // that many bytes of each piece.
        const int taken = c.acceptPerPiece < 0 ? count : std::min(count, c.acceptPerPiece);
        carried.insert(carried.end(), bytes, bytes + taken);
        return taken;
    });

    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(offered, c.pieces);
    // The carried bytes must be the front of the queue, and the ring must keep exactly the rest in
    // the same order.
    EXPECT_EQ(carried, std::vector<uint8_t>(queued.begin(), queued.begin() + sent));
    EXPECT_EQ(Contents(ring), std::vector<uint8_t>(queued.begin() + sent, queued.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlushPass,
    ::testing::Values(FlushCase{"EmptyRingOffersNothing", 0, 0, 0, -1, {}, 0},
                      FlushCase{"ZeroMaximumSendsAll", 300, 0, 0, -1, {300}, 300},
                      FlushCase{"MaximumLimitsThePass", 300, 128, 0, -1, {128}, 128},
                      FlushCase{"MaximumAboveTheSizeSendsAll", 44, 128, 0, -1, {44}, 44},
                      FlushCase{"PartialWriteKeepsTheRestAtTheFront", 300, 128, 0, 100, {128}, 100},
                      FlushCase{"ReportsOfAtMost64", 150, 0, 64, -1, {64, 64, 22}, 150},
                      FlushCase{"ReportsStopWhenOneCarriesNothing", 150, 0, 64, 0, {64}, 0}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return info.param.name; });

} // namespace
