// glibc hands freed heap back to the system between iterations and faults it in again in the
// next, which swamps the figures with page faults: a benchmark keeps the heap instead.
#pragma once

#include <malloc.h>

inline void KeepFreedHeap()
{
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
}
