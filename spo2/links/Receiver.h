// The data sinks of the connections: what a connection's worker reads, and every change of
// the link's state, turned into messages posted to a window.
#pragma once

#include "platform/WindowMessage.h"

#include <cstdint>
#include <memory>
#include <string>

class LockedByteRing;

// Called on the connections' worker threads, for a HID connection from two at once; an
// implementation never waits for the user-interface thread.
class Receiver {
public:
    Receiver() = default;
    virtual ~Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // bytes are valid during the call only.
    virtual void onData(const uint8_t* bytes, unsigned count) = 0;
    // code: one of LinkStatus; text: always "error" from the connections.
    virtual void onStatus(int code, const std::wstring& text) = 0;
};

// The probing dialog's receiver: one message per byte, so one window can listen to many
// candidate links at once. wParam is the tag (the candidate's index); lParam below 256 is a
// byte, ScanStatusUp and ScanStatusDown are link states.
class ScanReceiver : public Receiver {
public:
    static constexpr LPARAM ScanStatusUp = 256;
    static constexpr LPARAM ScanStatusDown = 257;

    ScanReceiver(std::shared_ptr<WindowToken> window, unsigned message, int tag);

    void onData(const uint8_t* bytes, unsigned count) override;
    void onStatus(int code, const std::wstring& text) override;

private:
    std::shared_ptr<WindowToken> m_window;
    unsigned m_message;
    int m_tag;
};

// The live session's receiver: stores each chunk in the session's receive ring and announces
// it with a data-waiting message (0, chunk size), posted coalesced: while one waits for the
// window, it stands for the chunks stored after it too (the window drains the whole ring).
// Status codes arrive as (0, code), each posted. A full ring is drained by the window on
// (0, 1) (coalesced likewise) and grown to 2n + 1 (up to 65599 bytes), at most 100 tries per
// chunk; what still does not fit is dropped and logged.
class SpO2Receiver : public Receiver {
public:
    static constexpr int MaxStoreAttempts = 100;

    SpO2Receiver(std::shared_ptr<WindowToken> window, unsigned message, std::shared_ptr<LockedByteRing> ring);

    void onData(const uint8_t* bytes, unsigned count) override;
    void onStatus(int code, const std::wstring& text) override;

private:
    bool IsWindow() const;

    std::shared_ptr<WindowToken> m_window;
    unsigned m_message;
    std::shared_ptr<LockedByteRing> m_ring;
};
