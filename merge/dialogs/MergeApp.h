// Merlix's application object: the command line (data folder and language file name), then
// the merge window, modally.
#pragma once

#include <string>
#include <vector>

// Reads the data folder and loads the language file; fewer than two parameters show the
// (English) error box and give false. Further parameters are ignored.
bool ParseMergeCommandLine(const std::vector<std::string>& arguments);

class CMergeApp {
public:
    // The process's arguments as main received them, before Qt took its own out.
    explicit CMergeApp(std::vector<std::string> arguments);

    // Runs the whole program; returns false, so the process ends when it returns.
    bool InitInstance();

private:
    std::vector<std::string> m_arguments;
};
