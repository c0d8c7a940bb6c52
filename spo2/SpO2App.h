// SpO2's application object: the start-up sequence, then the main window, modally.
#pragma once

#include "platform/SingleInstance.h"

#include <optional>
#include <string>
#include <vector>

class CSpO2App {
public:
    // The process's arguments as main received them, before Qt took its own out.
    explicit CSpO2App(std::vector<std::string> arguments);

    // One copy per user: takes the claim (once; later calls answer from the first) and
    // holds it for the object's life. False when another copy holds it, or when the user
    // has no private runtime folder to take it in. InitInstance takes it first thing; the
    // program takes it even before Qt starts, so that a second copy leaves at once, having
    // started nothing.
    bool ClaimInstance();
    // True when the claim failed for want of a private runtime folder: the user is to be
    // told (InitInstance does, in a box and on the standard error) and the program ends
    // with status 1. A second copy leaves quietly instead.
    bool LacksPrivateFolder() const;

    // Runs the whole program; returns false like every dialog application's start hook,
    // so the process ends when it returns.
    bool InitInstance();

private:
    std::vector<std::string> m_arguments;
    std::optional<InstanceClaim> m_claim;
};
