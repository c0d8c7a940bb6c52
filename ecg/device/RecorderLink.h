// What the protocol code reaches of the page: the link to the recorder with its reply event,
// and the few things it shows. The page implements the view; CUsbRecorderLink is the link
// over the USB filter.
#pragma once

#include "ecg/device/DevicePageState.h"
#include "ecg/device/RecorderProtocol.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>

class CUsbFilter;

// The link as the sequences use it. Sending and the reply event are safe from any thread.
class IRecorderLink {
public:
    virtual ~IRecorderLink() = default;
    // True while a recorder is open.
    virtual bool IsOpen() const = 0;
    // True only when the whole report was sent.
    virtual bool SendReport(const Report& report) = 0;
    // The reply event: the command thread resets it before each request and waits on it; the
    // receive side wakes it when the awaited reply is complete.
    virtual void ResetReply() = 0;
    virtual void Wake() = 0;
    // True when woken within the time; false when the time ran out or the wait was ended.
    virtual bool WaitReply(int timeoutMs) = 0;
};

// What the page shows for the protocol code. ShowProgress and ShowStateText come from the
// receive side on the user-interface thread; ShowStatusText from the command thread, which
// the page carries over to its own thread.
class IDevicePageView {
public:
    virtual ~IDevicePageView() = default;
    // The loading dialog's progress bar and text.
    virtual void ShowProgress(int position, const std::wstring& text) = 0;
    // The link state text (1511).
    virtual void ShowStateText(const std::wstring& text) = 0;
    // The status text (1512), then a repaint.
    virtual void ShowStatusText(const std::wstring& text) = 0;
};

// Everything the receive side and the sequences work on, with the lock that guards the state.
struct DeviceContext {
    CDevicePageState& state;
    std::mutex& stateLock;
    IRecorderLink& link;
    IDevicePageView& view;
};

// The link over the USB filter, with the reply event as a flag under a condition variable. A
// wait also ends when the bound stop token is asked to stop (the page is closing).
class CUsbRecorderLink : public IRecorderLink {
public:
    explicit CUsbRecorderLink(CUsbFilter& usb);

    void BindStop(std::stop_token stop);

    bool IsOpen() const override;
    bool SendReport(const Report& report) override;
    void ResetReply() override;
    void Wake() override;
    bool WaitReply(int timeoutMs) override;

private:
    CUsbFilter& m_usb;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_bReplied = false;
    std::stop_token m_stop;
};
