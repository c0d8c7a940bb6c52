#include "common/files/LargeMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace LargeMemory {
namespace {

uintptr_t RoundUp(uintptr_t value)
{
    return (value + kHugePageBytes - 1) & ~static_cast<uintptr_t>(kHugePageBytes - 1);
}

uintptr_t RoundDown(uintptr_t value)
{
    return value & ~static_cast<uintptr_t>(kHugePageBytes - 1);
}

} // namespace

void* Allocate(size_t bytes)
{
    if (bytes < kHugePageBytes) {
        return ::operator new(bytes);
    }
    const size_t length = RoundUp(bytes);
    if (length < bytes || length + kHugePageBytes < length) {
        throw std::bad_alloc();
    }
    // One huge page more than needed, so that a boundary lies within the first; the rest is
    // given back.
    void* const mapped = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                                -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = RoundUp(start);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const uintptr_t end = start + length + kHugePageBytes;
    if (end > aligned + length) {
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    // Only advice: without huge pages the memory is ordinary memory.
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void Free(void* memory, size_t bytes) noexcept
{
    if (!memory) {
        return;
    }
    if (bytes < kHugePageBytes) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, RoundUp(bytes));
}

void AdviseHugePages(void* memory, size_t bytes) noexcept
{
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = RoundUp(start);
    const uintptr_t last = RoundDown(start + bytes);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    // The whole buffer mapped in one call: the small pages at its ends (most of a huge page
    // each) would otherwise cost a fault apiece, dear in a virtual machine. Where the system
    // cannot, the writes fault the pages in as before.
    const uintptr_t pageStart = start & ~static_cast<uintptr_t>(4095);
    ::madvise(reinterpret_cast<void*>(pageStart), start + bytes - pageStart, MADV_POPULATE_WRITE);
}

} // namespace LargeMemory
