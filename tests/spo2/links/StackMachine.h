// The scan's machine with the program's own stack bindings over the fake stack libraries.
// Header only (the tests and the benchmark share it).
#pragma once

#include "spo2/links/BsSdk.h"
#include "spo2/links/WidcommBt.h"
#include "tests/support/links/FakeScan.h"

#include <cstring>
#include <string>
#include <vector>

inline std::wstring Wide(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

class StackMachine : public FakeScanMachine {
public:
    StackMachine()
        : ivtStack(Wide(FAKE_BSSDK_PATH),
                   [this](std::vector<int>& ports) {
                       ports = presentPorts;
                       return !ports.empty();
                   }),
          widcommStack(Wide(FAKE_WIDCOMM_PATH))
    {
    }
    IvtStack& Ivt() override { return ivtStack; }
    WidcommStack& Widcomm() override { return widcommStack; }

    BsSdkStack ivtStack;
    CWidcommBt widcommStack;
};
