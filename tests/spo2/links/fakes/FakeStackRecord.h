// What the fake Bluetooth stack libraries share: the record of the calls made into them and
// the threads they start for their notifications.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeStackRecord {
    std::vector<std::string> calls;
    std::mutex mutex;
    std::vector<std::thread> threads;

    void JoinThreads()
    {
        std::vector<std::thread> ending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending.swap(threads);
        }
        for (std::thread& thread : ending) {
            thread.join();
        }
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    int Count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& call : calls) {
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};
