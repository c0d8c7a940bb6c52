// Qt's raster fills and aliased lines leave the upper halves of the AVX registers in use and
// never clear them. Until something does, every plain SSE instruction after them (all of this
// program's floating-point arithmetic, and the recording analysis) runs slower on processors
// that track that state: the analysis by a third on some. Clearing it is one instruction.
#pragma once

inline void ClearUpperVectorState() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
#endif
}
