// A fake Widcomm stack library: the entry table the binding drives, answering from the script,
// notifying from threads of its own and recording each call.

#include "tests/spo2/links/fakes/FakeWidcommScript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Gives the two entry points at the end C linkage and default visibility, so a loader can look
// them up by their plain names in the fake's shared library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one script behind every entry point, also handed to tests by FakeWidcomm_Script. Being a
// function-local static, it is built on first use, whoever comes first.
FakeWidcommScript& S()
{
    static FakeWidcommScript script;
    return script;
}

// Writes each byte as two uppercase hex digits with no separator, so a six-byte address becomes
// twelve characters in the call text. The part buffer holds two digits and the terminator.
std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string text;
    char part[4];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(part, sizeof part, "%02X", bytes[k]);
        text += part;
    }
    return text;
}

// Entry points call this before they take the script mutex themselves. std::mutex is not
// recursive, so recording while already holding it would deadlock.
void Call(const std::string& text)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.push_back(text);
}

// Under the lock.
FakeWidcommDevice* Find(const uint8_t* address)
{
    // Compares the six bytes at address with each scripted device in turn and returns the first
    // match. The pointer points into the devices vector, so it is used only before the lock is
    // released.
    for (FakeWidcommDevice& d : S().devices) {
        if (std::equal(d.address.begin(), d.address.end(), address)) {
            return &d;
        }
    }
    return nullptr;
}

template <typename Notify>
void Notify_(Notify notify)
{
    // notifyMutex is also taken by SetNotifications. Clearing the table therefore waits for any
    // notification in progress, and no notification reaches a table after it has been set to null.
    std::lock_guard<std::mutex> lock(S().notifyMutex);
    if (S().notifications != nullptr) {
        notify(*S().notifications);
    }
}

void SetNotifications(const WidcommNotifications* notifications)
{
    Call(notifications != nullptr ? "SetNotifications(set)" : "SetNotifications(null)");
    std::lock_guard<std::mutex> lock(S().notifyMutex);
    S().notifications = notifications;
}

int32_t IsStackReady()
{
    Call("IsStackReady");
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().ready;
}

int32_t StartInquiry()
{
    Call("StartInquiry");
    std::unique_lock<std::mutex> lock(S().mutex);
    // Any scripted value other than 1 is returned as the result, and no answers or completion are
    // sent.
    if (S().inquiryStarts != 1) {
        return S().inquiryStarts;
    }
    struct Answer {
        std::array<uint8_t, 6> address;
        std::array<uint8_t, 3> deviceClass;
        std::string name;
    };
    std::vector<Answer> answers;
    // Each device is repeated by its answers count. Devices with counts 2 and 0 give two
    // responses, and inquiryDone later reports 2.
    for (const FakeWidcommDevice& d : S().devices) {
        for (int k = 0; k < d.answers; ++k) {
            answers.push_back({d.address, d.deviceClass, d.name});
        }
    }
    // The flags are copied while the lock is held, so the notifying threads never read the script.
    const bool completes = S().inquiryCompletes;
    const int repeats = S().inquiryDoneRepeats;
    const auto answer = [answers] {
        for (const Answer& a : answers) {
            Notify_([&a](const WidcommNotifications& n) {
                n.inquiryResponse(n.context, a.address.data(), a.deviceClass.data(), a.name.c_str(), 0);
            });
        }
    };
    // When completes is false, nothing is sent. With repeats at 3, inquiryDone is sent three
    // times, each time with the same count.
    const auto complete = [count = static_cast<int32_t>(answers.size()), completes, repeats] {
        for (int k = 0; completes && k < repeats; ++k) {
            Notify_([count](const WidcommNotifications& n) { n.inquiryDone(n.context, 1, count); });
        }
    };
    // By default one stored thread sends the answers and then the completion, in that order. The
    // thread is joined later by JoinThreads.
    if (!S().answersBeforeStartReturns) {
        S().threads.emplace_back([answer, complete] {
            answer();
            complete();
        });
        return 1;
    }
    // Still from a thread of the stack's, but waited for; the binding may call the stack back
    // meanwhile, so the script is not held.
    lock.unlock();
    std::thread(answer).join();
    lock.lock();
    // Completion still comes from a stored thread that is not waited for here.
    S().threads.emplace_back(complete);
    return 1;
}

void StopInquiry()
{
    Call("StopInquiry");
}

int32_t StartDiscovery(const uint8_t* address, const uint8_t* serviceClass)
{
    Call("StartDiscovery(" + Hex(address, 6) + "," + Hex(serviceClass, 16) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    // The calling thread is recorded before the lookup, so every attempt is kept, even one for an
    // unknown device.
    S().discoveryThreads.push_back(std::this_thread::get_id());
    const FakeWidcommDevice* d = Find(address);
    // An unknown device, or one scripted not to start, returns 0 and sends nothing.
    if (d == nullptr || !d->discoveryStarts) {
        return 0;
    }
    if (d->discoveryEnds) {
        S().threads.emplace_back([] {
            Notify_([](const WidcommNotifications& n) { n.serviceDiscoveryDone(n.context); });
        });
    }
    return 1;
}

int32_t ReadDiscoveryRecords(const uint8_t* address, int32_t room, const uint8_t* serviceClass,
                             WidcommDiscoveryRecord* records)
{
    Call("ReadDiscoveryRecords(" + Hex(address, 6) + "," + std::to_string(room) + "," + Hex(serviceClass, 16) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeWidcommDevice* d = Find(address);
    if (d == nullptr) {
        return 0;
    }
    // Copies at most room records. With room 4 and six scripted records, four are copied and 4 is
    // returned.
    const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(d->records.size()));
    std::copy_n(d->records.begin(), n, records);
    return n;
}

int32_t IsBonded(const uint8_t* address)
{
    Call("IsBonded(" + Hex(address, 6) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeWidcommDevice* d = Find(address);
    return d != nullptr && d->bonded ? 1 : 0;
}

int32_t BondWithPin(const uint8_t* address, const char* pin16)
{
    Call("BondWithPin(" + Hex(address, 6) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    // strnlen stops at 16, so a PIN that fills all sixteen characters needs no terminator.
    S().bondPins.emplace_back(pin16, strnlen(pin16, 16));
    FakeWidcommDevice* d = Find(address);
    // An unknown device gives 1. For a known device the scripted result is returned, and the
    // device counts as bonded only when that result is 0.
    if (d == nullptr) {
        return 1;
    }
    d->bonded = d->bondResult == 0;
    return d->bondResult;
}

int32_t BondWithHandler(const uint8_t* address, WidcommPinEventHandler handler, void* context)
{
    Call("BondWithHandler(" + Hex(address, 6) + ")");
    int32_t kind = 0;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        kind = S().pinEventKind;
    }
    // The handler is called with the script unlocked, so it can call back into the stack, for
    // instance PinReply, without deadlocking. Its second argument is fixed.
    const int32_t accepted = handler(context, kind, 123456);
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handlerResults.push_back(accepted);
    FakeWidcommDevice* d = Find(address);
    if (d == nullptr) {
        return 1;
    }
    d->bonded = d->bondResult == 0;
    return d->bondResult;
}

void PinReply(int32_t first, int32_t second, const char* pin16)
{
    Call("PinReply(" + std::to_string(first) + "," + std::to_string(second) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    // The PIN is kept apart from the call text, which records only the two integers.
    S().pinReplies.emplace_back(pin16, strnlen(pin16, 16));
}

int32_t ReadComPortAssociations(WidcommComPortAssociation* records, int32_t room)
{
    Call("ReadComPortAssociations(" + std::to_string(room) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    // Copies at most room associations, including those made earlier by CreateComPortAssociation.
    const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(S().associations.size()));
    std::copy_n(S().associations.begin(), n, records);
    return n;
}

int32_t CreateComPortAssociation(const uint8_t* address, const uint8_t* serviceClass, const char* serviceName,
                                 int32_t a, int32_t b, int32_t c, int32_t d, uint16_t* comPort)
{
    Call("CreateComPortAssociation(" + Hex(address, 6) + "," + std::string(serviceName) + "," + std::to_string(a) +
         "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d) + ")");
    std::lock_guard<std::mutex> lock(S().mutex);
    WidcommComPortAssociation made{};
    std::copy_n(address, 6, made.address);
    std::copy_n(serviceClass, 16, made.serviceClass);
    // A name longer than the field is cut to its size.
    std::memcpy(made.serviceName, serviceName, std::min(sizeof made.serviceName, std::strlen(serviceName)));
    // Ports are handed out upward from nextPort, so 40, then 41, after a Reset. The call always
    // reports success.
    made.comPort = S().nextPort++;
    S().associations.push_back(made);
    *comPort = made.comPort;
    return 1;
}

void CopyText(const std::string& text, char* out, int32_t room)
{
    // snprintf writes at most room minus one characters plus a terminator, so a short buffer gets
    // a cut text. A room of 0 writes nothing.
    std::snprintf(out, static_cast<size_t>(room), "%s", text.c_str());
}

void StackVersion(char* text, int32_t room)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // The version queries are not added to the call record.
    CopyText(S().stackVersion, text, room);
}

void InterfaceVersion(char* text, int32_t room)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    CopyText(S().interfaceVersion, text, room);
}

// Aggregate initialisation is positional, so the order here must follow the declared members of
// WidcommStackApi, beginning with its size.
const WidcommStackApi g_api = {
    sizeof(WidcommStackApi), &SetNotifications, &IsStackReady, &StartInquiry, &StopInquiry, &StartDiscovery,
    &ReadDiscoveryRecords, &IsBonded, &BondWithPin, &BondWithHandler, &PinReply, &ReadComPortAssociations,
    &CreateComPortAssociation, &StackVersion, &InterfaceVersion,
};

} // namespace

FAKE_EXPORT FakeWidcommScript* FakeWidcomm_Script()
{
    // Tests that load the library reach the same script the entry points use through this
    // function.
    return &S();
}

FAKE_EXPORT const WidcommStackApi* WidcommGetStackApi()
{
    // Every caller gets the same static table, which lives as long as the library.
    return &g_api;
}
