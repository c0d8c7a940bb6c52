// The pages of memory new to a process that a piece of work writes (its page faults), counted
// in a child forked for the work, as at a program's start: nothing this process freed before
// serves it. Huge pages can be turned off in the child, to count 4 KB pages as a machine
// without them would.
//
// Under AddressSanitizer the sanitizer's own memory faults too: its shadow (a byte for every
// eight the work touches, a page of it for every 32 KB, and more where it marks memory it hands
// out or takes back) and its books (the call stacks of allocations, the allocator's lists).
// Those pages are not the work's. The system tells each fault with its address (a software
// event sampled at every fault), and the sanitizer tells what an address is: a fault in its
// shadow, or in memory of no file that is no block of the heap, no stack and no variable of the
// program, is the sanitizer's and not counted. So a count means the same in every build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHILD_PAGES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CHILD_PAGES_SANITIZED 1
#endif

#ifdef CHILD_PAGES_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

enum class HugePages { On, Off };

#ifdef CHILD_PAGES_SANITIZED
// The faults of this thread in the sanitizer's own memory while it is alive.
class SanitizerFaults {
public:
    SanitizerFaults()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_PAGE_FAULTS_MIN;
        attr.sample_period = 1;
        attr.sample_type = PERF_SAMPLE_ADDR;
        attr.disabled = 1;
        // The sanitizer's memory is not written by the system on the process's behalf.
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_event = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
        if (m_event < 0) {
            return;
        }
        // Mapped before the work, so that its pages are none of the work's.
        m_ring = ::mmap(nullptr, kRingBytes + kPage, PROT_READ | PROT_WRITE, MAP_SHARED, m_event, 0);
        if (m_ring == MAP_FAILED) {
            m_ring = nullptr;
            return;
        }
        ::ioctl(m_event, PERF_EVENT_IOC_RESET, 0);
        ::ioctl(m_event, PERF_EVENT_IOC_ENABLE, 0);
    }
    ~SanitizerFaults()
    {
        if (m_ring) {
            ::munmap(m_ring, kRingBytes + kPage);
        }
        if (m_event >= 0) {
            ::close(m_event);
        }
    }
    SanitizerFaults(const SanitizerFaults&) = delete;
    SanitizerFaults& operator=(const SanitizerFaults&) = delete;

    // Stops counting; the faults in the sanitizer's memory, or -1 when the faults could not
    // all be told.
    long Stop()
    {
        if (!m_ring) {
            return -1;
        }
        ::ioctl(m_event, PERF_EVENT_IOC_DISABLE, 0);
        uint64_t faults = 0;
        if (::read(m_event, &faults, sizeof faults) != static_cast<ssize_t>(sizeof faults)) {
            return -1;
        }
        const auto* page = static_cast<const perf_event_mmap_page*>(m_ring);
        const uint64_t head = __atomic_load_n(&page->data_head, __ATOMIC_ACQUIRE);
        const auto* data = static_cast<const unsigned char*>(m_ring) + kPage;
        // Nothing is read off the ring meanwhile: it fills from its start and stops when full.
        std::vector<uintptr_t> addresses;
        for (uint64_t at = 0; at + sizeof(perf_event_header) <= head && head <= kRingBytes;) {
            perf_event_header header{};
            std::memcpy(&header, data + at, sizeof header);
            if (header.size == 0) {
                return -1;
            }
            if (header.type == PERF_RECORD_SAMPLE) {
                uint64_t address = 0;
                std::memcpy(&address, data + at + sizeof header, sizeof address);
                addresses.push_back(static_cast<uintptr_t>(address));
            }
            at += header.size;
        }
        // Every fault told, none lost for want of room.
        if (addresses.size() != faults) {
            return -1;
        }
        const std::vector<Mapping> files = FileMappings();
        long sanitizers = 0;
        for (const uintptr_t address : addresses) {
            sanitizers += IsTheSanitizers(address, files) ? 1 : 0;
        }
        return sanitizers;
    }

private:
    struct Mapping {
        uintptr_t begin = 0;
        uintptr_t end = 0;
    };

    // The memory mapped from files: code, and the data programs and libraries start with.
    static std::vector<Mapping> FileMappings()
    {
        std::vector<Mapping> files;
        FILE* maps = std::fopen("/proc/self/maps", "r");
        if (!maps) {
            return files;
        }
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long begin = 0;
            unsigned long end = 0;
            unsigned long inode = 0;
            if (std::sscanf(line, "%lx-%lx %*s %*s %*s %lu", &begin, &end, &inode) == 3 && inode != 0) {
                files.push_back({begin, end});
            }
        }
        std::fclose(maps);
        return files;
    }

    static bool IsTheSanitizers(uintptr_t address, const std::vector<Mapping>& files)
    {
        size_t scale = 0;
        size_t offset = 0;
        __asan_get_shadow_mapping(&scale, &offset);
        // The shadow of every address a process may use.
        if (address >= offset && address < (static_cast<uintptr_t>(1) << 47 >> scale) + offset) {
            return true;
        }
        char name[1] = {};
        void* region = nullptr;
        size_t size = 0;
        const std::string kind =
            __asan_locate_address(reinterpret_cast<void*>(address), name, sizeof name, &region, &size);
        if (kind == "heap" || kind == "stack" || kind == "stack-fake" || kind == "global") {
            return false;
        }
        for (const Mapping& file : files) {
            if (address >= file.begin && address < file.end) {
                return false;
            }
        }
        return true;
    }

    static constexpr size_t kPage = 4096;
    static constexpr size_t kRingBytes = 256 * kPage; // a record of 16 bytes per fault
    int m_event = -1;
    void* m_ring = nullptr;
};
#endif

// The pages of memory new to this process that the work writes on this thread; -1 when the
// work failed (or the sanitizer's share could not be told apart).
inline long PagesWrittenBy(const std::function<bool()>& work)
{
#ifdef CHILD_PAGES_SANITIZED
    SanitizerFaults sanitizers;
#endif
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const bool done = work();
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    if (!done) {
        return -1;
    }
    long pages = after.ru_minflt - before.ru_minflt;
#ifdef CHILD_PAGES_SANITIZED
    const long theirs = sanitizers.Stop();
    if (theirs < 0) {
        return -1;
    }
    pages -= theirs;
#endif
    return pages;
}

// The pages written, or -1 when the work failed (or the child could not tell).
inline long PagesFaultedInAChild(const std::function<bool()>& work, HugePages hugePages)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return -1;
    }
    if (child == 0) {
        if (hugePages == HugePages::Off) {
            ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
        }
        const long pages = PagesWrittenBy(work);
        const bool told = ::write(pipe[1], &pages, sizeof pages) == static_cast<ssize_t>(sizeof pages);
        ::_exit(told ? 0 : 1);
    }
    ::close(pipe[1]);
    long pages = -1;
    if (::read(pipe[0], &pages, sizeof pages) != static_cast<ssize_t>(sizeof pages)) {
        pages = -1;
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return pages;
}

// Whether this machine gives huge pages to memory that asks for them.
inline bool HugePagesGiven()
{
    char mode[64] = {};
    FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!file) {
        return false;
    }
    const size_t n = std::fread(mode, 1, sizeof mode - 1, file);
    std::fclose(file);
    const std::string text(mode, n);
    return text.find("[never]") == std::string::npos;
}
