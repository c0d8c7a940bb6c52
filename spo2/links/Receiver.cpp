/*
 * Turns a connection's bytes and state changes into window messages for two kinds of listener.
 * ScanReceiver posts one tagged message per byte, so many candidate links can share one window,
 * while SpO2Receiver stores whole chunks in a shared ring and posts a coalesced notice for the
 * window to drain it. Both drop their input once the window is gone.
 */
#include "spo2/links/Receiver.h"

#include "common/files/Log.h"
#include "spo2/device/ByteRing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

ScanReceiver::ScanReceiver(std::shared_ptr<WindowToken> window, unsigned message, int tag)
    : m_window(std::move(window)), m_message(message), m_tag(tag)
{
}

void ScanReceiver::onData(const uint8_t* bytes, unsigned count)
{
    if (!bytes || count == 0 || !m_window || !m_window->IsWindow()) {
        return;
    }
    // Each byte goes out as its own lParam (0..255), which never collides with the status values
    // 256 and 257.
    for (unsigned i = 0; i < count; ++i) {
        m_window->Post(m_message, static_cast<WPARAM>(m_tag), bytes[i]);
    }
}

void ScanReceiver::onStatus(int code, const std::wstring&)
{
    if (!m_window || !m_window->IsWindow()) {
        return;
    }
    // Only code 0 counts as up; every other code is reported as down.
    m_window->Post(m_message, static_cast<WPARAM>(m_tag), code == 0 ? ScanStatusUp : ScanStatusDown);
}

SpO2Receiver::SpO2Receiver(std::shared_ptr<WindowToken> window, unsigned message, std::shared_ptr<LockedByteRing> ring)
    : m_window(std::move(window)), m_message(message), m_ring(std::move(ring))
{
}

bool SpO2Receiver::IsWindow() const
{
    return m_window && m_window->IsWindow();
}

void SpO2Receiver::onData(const uint8_t* bytes, unsigned count)
{
    if (!bytes || count == 0 || !m_ring || !IsWindow()) {
        return;
    }
    unsigned stored = 0;
    int attempts = MaxStoreAttempts;
    do {
        // Write takes an int, so a delivery larger than INT_MAX is offered in slices across the
        // attempts.
        const int offered = static_cast<int>(std::min<unsigned>(count - stored, INT_MAX));
        stored += static_cast<unsigned>(m_ring->Write(bytes + stored, offered));
        if (stored < count) {
            // Full: ask the window to drain, give it a moment, and grow while still small.
            const int capacity = m_ring->Capacity();
            m_window->PostCoalesced(m_message, 0, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Growth stops once the capacity reaches the limit; from there the remaining attempts
            // only wait for the window to drain.
            if (capacity < ReceiveRingGrowthLimit) {
                m_ring->SetCapacity(GrownRingCapacity(capacity));
            }
        }
    } while (stored < count && --attempts > 0);

    if (stored < count) {
        WriteLog(L"Receive ring full: " + std::to_wstring(count - stored) + L" of " + std::to_wstring(count)
                 + L" received bytes dropped");
    }
    // One message stands for every chunk stored until the window takes it: a fast link
    // wakes the window once per delivery, not once per chunk.
    m_window->PostCoalesced(m_message, 0, static_cast<LPARAM>(count));
}

void SpO2Receiver::onStatus(int code, const std::wstring&)
{
    if (!IsWindow()) {
        return;
    }
    m_window->Post(m_message, 0, code);
}
