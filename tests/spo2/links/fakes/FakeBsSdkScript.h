// The script and the record of the fake IVT stack library: the devices it knows, the
// connections open on the machine, the results it gives, and every call made into it. A test
// opens the library itself, takes the script through FakeBsSdk_Script and fills it before
// the binding under test loads the same library.
#pragma once

#include "spo2/links/BsSdkApi.h"
#include "tests/spo2/links/fakes/FakeStackRecord.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeBtDevice {
    BtsdkHandle handle = 0;
    uint32_t deviceClass = 0x001F00;   // major class 31
    std::array<uint8_t, 6> address{};
    std::string name;
    bool stored = true;      // the stack knows it (stored-device enumeration)
    int inquiryAnswers = 1;  // how often it answers an inquiry
    std::vector<uint16_t> services;   // service classes
    bool servicesCached = true;       // false: only a browse finds them
    int pairResult = 0;
    bool asksPin = false;             // pairing asks the program for a PIN
    bool asksAuthorization = false;   // pairing asks the program to authorise service 7
};

struct FakeBtConnection {
    BtsdkHandle handle = 0;
    uint32_t role = 2;   // 2: client
    uint16_t serviceClass = BtsdkSerialPortClass;
    uint16_t port = 0;
    BtsdkHandle device = 0;
};

struct FakeBsSdkScript : FakeStackRecord {
    // What the stack does.
    int32_t serverConnected = 1;
    BtsdkResult initResult = 0;
    int32_t ready = 1;
    int32_t readyAfterStart = 1;
    BtsdkResult discoveryResult = 0;
    bool inquiryCompletes = true;
    bool storedLookupIgnoresClass = false;   // the stored-device look-up returns every device
    bool inquiryStores = true;               // devices that answer are kept by the stack
    std::vector<FakeBtDevice> devices;
    std::vector<FakeBtConnection> connections;   // open on the machine, other programs' too
    uint32_t nextSerial = 100;
    uint32_t nextPort = 20;
    BtsdkHandle nextConnection = 500;
    BtsdkResult connectResult = 0;
    BtsdkResult initCommResult = 0;

    // What was asked of it.
    std::map<uint16_t, void*> handlers;
    std::vector<std::pair<BtsdkHandle, std::string>> pinReplies;
    std::vector<std::array<uint32_t, 3>> authorizations;
    std::vector<std::thread::id> inquiryThreads;   // the threads the handlers ran on

    std::condition_variable changed;

    // Joins the stack's threads and empties script and record.
    void Reset()
    {
        JoinThreads();
        std::lock_guard<std::mutex> lock(mutex);
        serverConnected = 1;
        initResult = 0;
        ready = 1;
        readyAfterStart = 1;
        discoveryResult = 0;
        inquiryCompletes = true;
        storedLookupIgnoresClass = false;
        inquiryStores = true;
        devices.clear();
        connections.clear();
        nextSerial = 100;
        nextPort = 20;
        nextConnection = 500;
        connectResult = 0;
        initCommResult = 0;
        calls.clear();
        handlers.clear();
        pinReplies.clear();
        authorizations.clear();
        inquiryThreads.clear();
    }

    void* Handler(uint16_t type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = handlers.find(type);
        return found == handlers.end() ? nullptr : found->second;
    }

    int32_t RaisePinRequest(BtsdkHandle device)
    {
        const auto handler = reinterpret_cast<BtsdkPinRequestHandler>(Handler(0));
        int32_t result = -1;
        if (handler != nullptr) {
            std::thread([&] { result = handler(device); }).join();
        }
        return result;
    }

    int32_t RaiseAuthorization(BtsdkHandle service, BtsdkHandle device)
    {
        const auto handler = reinterpret_cast<BtsdkAuthorizationHandler>(Handler(6));
        int32_t result = -1;
        if (handler != nullptr) {
            std::thread([&] { result = handler(service, device); }).join();
        }
        return result;
    }

    // The replies come from threads of the binding's: thirty seconds are room for a loaded
    // machine, and a test that passes never waits them out.
    bool WaitForPinReplies(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return pinReplies.size() >= n; });
    }

    bool WaitForAuthorizations(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return authorizations.size() >= n; });
    }
};

extern "C" FakeBsSdkScript* FakeBsSdk_Script();
using FakeBsSdk_Script_t = FakeBsSdkScript* (*)();
