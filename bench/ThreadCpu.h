// The CPU time of the calling thread: a pass's own work, without the time the machine gave to
// other programs; a pass timed by the wall clock and by it, and two passes timed side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <time.h>

inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall-clock and CPU time of one pass.
struct Pass {
    double ms = 0;
    double cpuMs = 0;
};

template <class Work>
Pass TimePass(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuMs();
    work();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), ThreadCpuMs() - cpu};
}

// Two pieces of work timed back to back in every iteration, so a busy machine slows both alike:
// "ratio" is the second's share of their wall time, "cpu_ratio" of the CPU time the thread
// spent on them (its own work, without the time the machine gave to others).
struct PairTimer {
    Pass total[2];

    template <typename First, typename Second>
    void Time(First&& first, Second&& second)
    {
        Time([] {}, first, [] {}, second);
    }
    // With untimed preparation before each.
    template <typename Before1, typename First, typename Before2, typename Second>
    void Time(Before1&& before1, First&& first, Before2&& before2, Second&& second)
    {
        before1();
        Add(0, TimePass(first));
        before2();
        Add(1, TimePass(second));
    }
    void Report(benchmark::State& state) const
    {
        state.counters["ratio"] = total[0].ms > 0 ? total[1].ms / total[0].ms : 0;
        state.counters["cpu_ratio"] = total[0].cpuMs > 0 ? total[1].cpuMs / total[0].cpuMs : 0;
    }

private:
    void Add(int which, const Pass& pass)
    {
        total[which].ms += pass.ms;
        total[which].cpuMs += pass.cpuMs;
    }
};
