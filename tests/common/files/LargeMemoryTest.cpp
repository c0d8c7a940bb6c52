// Buffers of megabytes under the sanitizers: a read past one and one lost are reported as for
// any other memory. Each case runs in a child process of its own, whose report is read.
#include "common/files/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WATCHED_BY_SANITIZERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WATCHED_BY_SANITIZERS 1
#endif

constexpr size_t kMiB = 1024 * 1024;

struct Overrun {
    const char* name;
    size_t bytes;
    std::ptrdiff_t at; // from the start; the buffer's size added when positive
};

void PrintTo(const Overrun& c, std::ostream* os)
{
    *os << c.name;
}

class LargeMemoryOverrun : public ::testing::TestWithParam<Overrun> {};

TEST_P(LargeMemoryOverrun, IsReported)
{
#ifndef WATCHED_BY_SANITIZERS
    GTEST_SKIP() << "only a sanitizer build watches memory";
#else
    const Overrun& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* const buffer = static_cast<volatile char*>(LargeMemory::Allocate(c.bytes));
            // Its own bytes are the buffer's to use, first and last.
            buffer[0] = 1;
            buffer[c.bytes - 1] = 1;
            const std::ptrdiff_t at = c.at >= 0 ? static_cast<std::ptrdiff_t>(c.bytes) + c.at : c.at;
            std::exit(buffer[at] == 42 ? 3 : 4);
        },
        "ERROR: AddressSanitizer: [a-z-]+ on address.*READ of size 1.*LargeMemory");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Reads, LargeMemoryOverrun,
    ::testing::Values(Overrun{"JustPastThreeMiB", 3 * kMiB, 0}, Overrun{"FarPastThreeMiB", 3 * kMiB, 100000},
                      Overrun{"PastAnOddSize", 3 * kMiB + 5, 0}, Overrun{"PastOneHugePage", 2 * kMiB, 0},
                      Overrun{"BeforeTheStart", 3 * kMiB, -1}),
    [](const ::testing::TestParamInfo<Overrun>& info) { return std::string(info.param.name); });

// A buffer no pointer leads to any more is a leak, told at the end of the process.
TEST(LargeMemory, ALostBufferIsReported)
{
#ifndef WATCHED_BY_SANITIZERS
    GTEST_SKIP() << "only a sanitizer build watches memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Lost on a thread that has ended: no stack the leak check reads still holds it.
            std::thread([] {
                auto* const buffer = static_cast<volatile char*>(LargeMemory::Allocate(3 * kMiB));
                buffer[0] = 1;
            }).join();
            std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "LeakSanitizer: detected memory leaks.*in LargeMemory::");
#endif
}

} // namespace
