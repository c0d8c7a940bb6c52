#include "common/files/LargeMemory.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_MEMORY_FROM_THE_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LARGE_MEMORY_FROM_THE_HEAP 1
#endif

#ifdef LARGE_MEMORY_FROM_THE_HEAP
#include <sanitizer/asan_interface.h>
#endif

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

#ifdef LARGE_MEMORY_FROM_THE_HEAP
// Under AddressSanitizer a buffer is a part of a block of the heap, so that the sanitizers
// watch it as any other: a block lost is a leak, and the bytes around the buffer are poisoned,
// so a read past its end is reported. The buffer still starts on a huge page boundary, past
// the first page of the block (which the allocator fills as it hands it out, so that page is
// mapped small before the advice), and the huge pages it takes are advised as in the mapping
// below. The block's start is kept just before the buffer.
constexpr size_t kFilledBytes = 4096;

void* AllocateFromTheHeap(size_t bytes, size_t length)
{
    const size_t blockBytes = length + kHugePageBytes + kFilledBytes;
    if (blockBytes < length) {
        throw std::bad_alloc();
    }
    char* const block = static_cast<char*>(::operator new(blockBytes));
    const auto start = reinterpret_cast<uintptr_t>(block);
    char* const buffer = reinterpret_cast<char*>(RoundUp(start + kFilledBytes));
    std::memcpy(buffer - sizeof block, &block, sizeof block);
    ::madvise(buffer, length, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(block, static_cast<size_t>(buffer - block));
    ASAN_POISON_MEMORY_REGION(buffer + bytes, blockBytes - static_cast<size_t>(buffer - block) - bytes);
    return buffer;
}

void FreeToTheHeap(void* memory)
{
    char* const buffer = static_cast<char*>(memory);
    char* block = nullptr;
    ASAN_UNPOISON_MEMORY_REGION(buffer - sizeof block, sizeof block);
    std::memcpy(&block, buffer - sizeof block, sizeof block);
    ::operator delete(block);
}
#endif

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
#ifdef LARGE_MEMORY_FROM_THE_HEAP
    return AllocateFromTheHeap(bytes, length);
#else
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
#endif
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
#ifdef LARGE_MEMORY_FROM_THE_HEAP
    FreeToTheHeap(memory);
#else
    ::munmap(memory, RoundUp(bytes));
#endif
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
