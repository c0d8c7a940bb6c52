// The desktop's opener as it is on a machine without a browser: an xdg-open, in a folder of
// its own for the PATH, that notes the file it is asked to open, waits at a gate until the test
// lets it go on, then says it has no method for opening the file and ends with 3. While it
// waits the test sees whether the program that started it goes on without it.
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>

class FailingOpener {
public:
    FailingOpener();
    // Lets an opener still waiting go on.
    ~FailingOpener();
    FailingOpener(const FailingOpener&) = delete;
    FailingOpener& operator=(const FailingOpener&) = delete;

    // The folder that holds xdg-open alone.
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    // True once an opener waits at the gate; the caller polls it, with its own patience.
    bool Waiting();
    // Lets the waiting opener go on to fail; false when none waits.
    bool Release();
    // The files it was asked to open, one a line.
    std::string Asked() const;

private:
    TempFolder m_folder;
    int m_gate = -1; // open for writing while an opener waits
};
