// Runs a helper program (no shell) and collects what it prints, for tests that check files
// with outside tools such as the sqlite3 command-line program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string output; // standard output and standard error, interleaved
};

// The program's path when an executable of that name is on PATH; empty otherwise.
std::filesystem::path FindProgram(const std::string& name);

// extraEnvironment holds "NAME=value" entries added to this process's environment, each in
// place of the inherited entry of the same name.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {});
