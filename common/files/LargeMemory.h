// Memory for buffers of megabytes (a large settings file and what it is parsed into), in huge
// pages where the system gives them: memory new to a process costs a page fault for every 4 KB
// page written, which on a busy machine costs more than the work done in that page, and a huge
// page is one fault for 2 MB. A fresh start reads its settings into memory new to it.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace LargeMemory {

// From this size on a buffer is mapped in huge pages; smaller ones come from the heap.
inline constexpr size_t kHugePageBytes = 2 * 1024 * 1024;

// Bytes of memory: from the heap below kHugePageBytes, else mapped on a huge page boundary in
// whole huge pages (under AddressSanitizer cut from a block of the heap, which the sanitizers
// watch for leaks and reads past the end). Throws std::bad_alloc when there is none.
void* Allocate(size_t bytes);
// What Allocate gave for that many bytes.
void Free(void* memory, size_t bytes) noexcept;

// Asks for huge pages in the whole huge pages that lie inside a buffer of the caller's own,
// before it is first written: for a buffer whose memory another allocator chose.
void AdviseHugePages(void* memory, size_t bytes) noexcept;

} // namespace LargeMemory

template <typename T>
class LargeAllocator {
public:
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(LargeMemory::Allocate(n * sizeof(T)));
    }
    void deallocate(T* memory, size_t n) noexcept { LargeMemory::Free(memory, n * sizeof(T)); }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

using LargeBytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;
using LargeWideText = std::basic_string<wchar_t, std::char_traits<wchar_t>, LargeAllocator<wchar_t>>;
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
