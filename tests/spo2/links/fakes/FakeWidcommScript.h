// The script and the record of the fake Widcomm stack library: the devices that answer an
// inquiry, their service records and bonding, the stack's port associations, and every call.
// The notifications come from threads of the fake's own.
#pragma once

#include "spo2/links/WidcommApi.h"
#include "tests/spo2/links/fakes/FakeStackRecord.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeWidcommDevice {
    std::array<uint8_t, 6> address{};
    std::array<uint8_t, 3> deviceClass{0x00, 0x1F, 0x00};   // uncategorised
    std::string name;
    int answers = 1;                      // inquiry responses it gives
    std::vector<WidcommDiscoveryRecord> records;
    bool discoveryStarts = true;
    bool discoveryEnds = true;            // the end of its service discovery is notified
    bool bonded = false;
    int32_t bondResult = 0;
};

struct FakeWidcommScript : FakeStackRecord {
    // What the stack does.
    int32_t ready = 1;
    int32_t inquiryStarts = 1;
    bool inquiryCompletes = true;
    int inquiryDoneRepeats = 1;
    // Every device's answers are notified before StartInquiry returns (as from a stack that
    // had them at hand): a test that lets the inquiry run out need not race its answers.
    bool answersBeforeStartReturns = false;
    std::string stackVersion = "6.1.0.1506";
    std::string interfaceVersion = "6.1.0.1506";
    std::vector<FakeWidcommDevice> devices;
    std::vector<WidcommComPortAssociation> associations;
    uint16_t nextPort = 40;
    int32_t pinEventKind = 0;   // what bonding with a handler asks

    // What was asked of it.
    std::vector<std::string> bondPins;   // the PINs bonding was given
    std::vector<std::string> pinReplies;
    std::vector<int32_t> handlerResults;
    std::vector<std::thread::id> discoveryThreads;   // threads that started service discoveries

    const WidcommNotifications* notifications = nullptr;
    std::mutex notifyMutex;   // held while a notification runs

    void Reset()
    {
        JoinThreads();
        std::lock_guard<std::mutex> lock(mutex);
        ready = 1;
        inquiryStarts = 1;
        inquiryCompletes = true;
        inquiryDoneRepeats = 1;
        answersBeforeStartReturns = false;
        stackVersion = "6.1.0.1506";
        interfaceVersion = "6.1.0.1506";
        devices.clear();
        associations.clear();
        nextPort = 40;
        pinEventKind = 0;
        calls.clear();
        bondPins.clear();
        pinReplies.clear();
        handlerResults.clear();
        discoveryThreads.clear();
    }

    // An inquiry-complete notification from a thread of the stack's.
    void RaiseInquiryDone()
    {
        std::thread([this] {
            std::lock_guard<std::mutex> lock(notifyMutex);
            if (notifications != nullptr) {
                notifications->inquiryDone(notifications->context, 1, 0);
            }
        }).join();
    }
};

extern "C" FakeWidcommScript* FakeWidcomm_Script();
using FakeWidcomm_Script_t = FakeWidcommScript* (*)();
