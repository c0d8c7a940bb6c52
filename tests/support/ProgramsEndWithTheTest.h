// The programs a test runs from a folder of its own end with the test, however it ends.
// ctest ends a test that runs out of time by stopping it and killing it with every process it
// finds below it by parent ids: a copy a program starts detached (as Talvix restarts itself)
// is nobody's child by then and would run on, and so would everything after a test killed by
// hand. A watcher process outside the test's tree waits for the test's end on a pipe (the
// system closes it however the process ends) and then kills every process that runs a program
// of the folder.
#pragma once

#include <cstddef>
#include <filesystem>

// How many processes run a program right inside the folder (as /proc names it: links
// resolved).
size_t ProgramsRunningFrom(const std::filesystem::path& folder);

// Kills every process that runs a program right inside the folder: those a test started, and
// what they started themselves, a restarted copy or a fork still on its way to it. Each is held
// by a process descriptor before its program is looked at, so that an id given to another
// process meanwhile is never signalled. How many were running. Makes only system calls, so
// that the watcher, a fork of a process with threads, may call it.
size_t KillProgramsRunningFrom(const std::filesystem::path& folder);

class ProgramsEndWithTheTest {
public:
    // The folder as the programs' paths name it (links resolved).
    explicit ProgramsEndWithTheTest(const std::filesystem::path& folder);
    // Ends the programs and waits until the watcher has.
    ~ProgramsEndWithTheTest();
    ProgramsEndWithTheTest(const ProgramsEndWithTheTest&) = delete;
    ProgramsEndWithTheTest& operator=(const ProgramsEndWithTheTest&) = delete;

    // Whether the watcher runs.
    bool Watching() const { return m_toWatcher >= 0; }

private:
    int m_toWatcher = -1;   // the watcher wakes when this end closes
    int m_fromWatcher = -1; // reads the end of the file once the watcher has done and left
};
