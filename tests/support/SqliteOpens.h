// The moment just before SQLite opens a file: a step run there once, as another user could act
// between whatever was looked at before and SQLite's own open. It sits in SQLite's own table of
// system calls, over the programs' checks, so it runs in the real open paths of the stores.
#pragma once

#include <functional>
#include <string>

class BeforeSqliteOpens {
public:
    // The step runs (on the opening thread) the first time SQLite opens a file whose path ends
    // in the name, while the object lives.
    BeforeSqliteOpens(std::string name, std::function<void()> step);
    ~BeforeSqliteOpens();
    BeforeSqliteOpens(const BeforeSqliteOpens&) = delete;
    BeforeSqliteOpens& operator=(const BeforeSqliteOpens&) = delete;

    // Whether the step has run.
    bool Ran() const;
};
