// SpO2's application object: the start-up sequence, then the main window, modally.
#pragma once

#include <string>
#include <vector>

class CSpO2App {
public:
    // The process's arguments as main received them, before Qt took its own out.
    explicit CSpO2App(std::vector<std::string> arguments);

    // Runs the whole program; returns false like every dialog application's start hook,
    // so the process ends when it returns.
    bool InitInstance();

private:
    std::vector<std::string> m_arguments;
};
