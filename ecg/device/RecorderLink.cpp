/*
 * Adapts the USB filter to the recorder link. Reports go straight to the filter. The reply event
 * is a flag under m_mutex: ResetReply clears it, Wake sets it and notifies, and WaitReply waits on
 * it.
 */
#include "ecg/device/RecorderLink.h"

#include "platform/UsbFilter.h"

#include <chrono>

CUsbRecorderLink::CUsbRecorderLink(CUsbFilter& usb) : m_usb(usb) {}

void CUsbRecorderLink::BindStop(std::stop_token stop)
{
    std::lock_guard lock(m_mutex);
    m_stop = std::move(stop);
}

bool CUsbRecorderLink::IsOpen() const
{
    return m_usb.IsOpen() != 0;
}

bool CUsbRecorderLink::SendReport(const Report& report)
{
    return m_usb.SendToUsb(report.data(), report.size()) == 1;
}

void CUsbRecorderLink::ResetReply()
{
    std::lock_guard lock(m_mutex);
    m_bReplied = false;
}

void CUsbRecorderLink::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_bReplied = true;
    }
    m_changed.notify_all();
}

bool CUsbRecorderLink::WaitReply(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The token is copied under the lock, so a later BindStop cannot swap it during the wait.
    const std::stop_token stop = m_stop;
    m_changed.wait_for(lock, stop, std::chrono::milliseconds(timeoutMs), [this] { return m_bReplied; });
    // A reply that arrives as the stop is requested still counts as none, so a closing page never
    // goes on with it.
    return m_bReplied && !stop.stop_requested();
}
