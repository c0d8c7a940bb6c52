/*
 * Connects RFCOMM stream sockets made by a pluggable factory, guards the connected socket with a
 * mutex, and searches for, pairs and binds serial ports to devices through a Bluetooth back-end.
 * Connect gets the socket and peer address from the factory and runs the attempt outside the lock,
 * either blocking or non-blocking with a poll-based deadline and an optional stop descriptor. Only
 * once connected is the descriptor published under m_mutex. Send, SendAvailable and Receive each
 * hold that mutex, and failures in SendAvailable and Receive (except an interrupted receive) close
 * the socket so IsOpen later reports it gone. A process-wide flag keeps the "no Bluetooth" notice
 * to one log line until it is reset.
 */
#include "spo2/links/BthConnect.h"

#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "platform/BlueZBackEnd.h"
#include "platform/BluetoothAddress.h"
#include "spo2/links/SocketConnect.h"
#include "spo2/links/SocketIo.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

class BlueZRfcommFactory : public RfcommSocketFactory {
public:
    int CreateSocket() override
    {
        // SOCK_CLOEXEC keeps the descriptor from leaking into child processes started by exec.
        const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
        if (fd < 0) {
            return -1;
        }
        // With Bluetooth in the kernel but no adapter the connect would only fail later
        // with an unclear error: say so now.
        if (::hci_get_route(nullptr) < 0) {
            ::close(fd);
            // ENODEV is one of the errors IsNoBluetoothError accepts, so Connect logs the
            // once-only "no Bluetooth" notice for a missing adapter.
            errno = ENODEV;
            return -1;
        }
        return fd;
    }

    socklen_t PeerAddress(std::uint64_t address, int channel, sockaddr_storage& peer) override
    {
        // Zeroing the whole storage leaves every byte past the sockaddr_rc fields at zero.
        peer = {};
        auto* rc = reinterpret_cast<sockaddr_rc*>(&peer);
        rc->rc_family = AF_BLUETOOTH;
        rc->rc_bdaddr = BdAddrFromValue(address);
        // Channel numbers above 255 would wrap in this cast; Connect always passes kChannel (1).
        rc->rc_channel = static_cast<uint8_t>(channel);
        // connect must get the size of the RFCOMM address, not of the whole sockaddr_storage.
        return sizeof(sockaddr_rc);
    }
};

bool IsNoBluetoothError(int error)
{
    return error == ENODEV || error == EAFNOSUPPORT || error == EPROTONOSUPPORT;
}

bool SetNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    // Only O_NONBLOCK is switched; every other status flag read at 64 is written back unchanged.
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

bool ConnectFinished(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of a non-blocking connect: 0 means it succeeded, anything else is
    // the error that ended it.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Waits for a connect in progress: up to timeoutMs (negative: no limit), or until stopFd
// is readable.
bool WaitForConnect(int fd, int timeoutMs, int stopFd)
{
    using Clock = std::chrono::steady_clock;
    // With a negative timeout the deadline is just "now" and is never consulted, because wait
    // stays -1 (block without limit).
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounding up keeps a fraction of a millisecond from becoming a zero wait: 1500.4 ms
            // left polls for 1501 ms, while 0 or less left gives up.
            wait = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (wait <= 0) {
                return false;
            }
        }
        pollfd entries[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        // Without a stop descriptor only the socket entry is polled.
        const int ready = ::poll(entries, stopFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR) {
            // A signal restarts the loop, which recomputes the remaining time from the fixed
            // deadline, so interruptions never stretch the total wait.
            continue;
        }
        // A timeout (0) or poll error fails, as does any event on stopFd, even when the socket
        // became writable in the same poll.
        if (ready <= 0 || (stopFd >= 0 && entries[1].revents != 0)) {
            return false;
        }
        // POLLOUT, POLLERR or POLLHUP: the attempt is over; SO_ERROR says how.
        return ConnectFinished(fd);
    }
}

bool ConnectWithTimeout(int fd, const sockaddr_storage& peer, socklen_t size, int timeoutMs, int stopFd)
{
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    if (timeoutMs <= 0) {
        if (::connect(fd, address, size) == 0) {
            return true;
        }
        // An interrupted blocking connect goes on in the background.
        return errno == EINTR && WaitForConnect(fd, -1, -1);
    }
    if (!SetNonBlocking(fd, true)) {
        return false;
    }
    bool connected = ::connect(fd, address, size) == 0;
    // EINPROGRESS is the usual non-blocking reply; EAGAIN and EINTR are treated the same and
    // waited on.
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN || errno == EINTR)) {
        connected = WaitForConnect(fd, timeoutMs, stopFd);
    }
    // Blocking mode is restored even after a failed attempt; if restoring fails the call reports
    // failure although the connect may have worked.
    return SetNonBlocking(fd, false) && connected;
}

} // namespace

std::shared_ptr<RfcommSocketFactory> BlueZSocketFactory()
{
    // A function-local static: created once on first use and shared by every caller.
    static const std::shared_ptr<RfcommSocketFactory> factory = std::make_shared<BlueZRfcommFactory>();
    return factory;
}

BluetoothBackEnd& GetBluetoothBackEnd()
{
    // One back-end for the whole process, built on first call; its log callback forwards to
    // WriteLog.
    static BlueZBackEnd backEnd([](const std::wstring& text) { WriteLog(text); });
    return backEnd;
}

namespace {
std::atomic<bool> g_toldNoBluetooth{false};
} // namespace

void LogNoBluetooth()
{
    // exchange returns the previous value, so only the first caller since the last reset writes
    // the line, even when threads race.
    if (!g_toldNoBluetooth.exchange(true)) {
        WriteLog(L"no Bluetooth");
    }
}

void ResetNoBluetoothNotice()
{
    g_toldNoBluetooth = false;
}

BthConnect::BthConnect(int pollMicroseconds, std::shared_ptr<RfcommSocketFactory> factory)
    : m_pollMicroseconds(pollMicroseconds), m_factory(factory ? std::move(factory) : BlueZSocketFactory())
{
    // BthConnect depends on InitWinsockOnce having run; the constructor calls it on every
    // construction.
    InitWinsockOnce();
}

BthConnect::~BthConnect()
{
    Close();
}

bool BthConnect::Connect(const std::uint64_t* address, int timeoutMs, int stopFd)
{
    // Any earlier socket is closed first, so a failed attempt leaves the object closed rather than
    // on the old link.
    Close();
    if (!address) {
        return false;
    }
    // The address is stored before the attempt and kept even when it fails, so Address reports the
    // last device tried.
    m_address = *address;
    // The attempt runs without the lock (it may take seconds); the socket is published
    // only once connected.
    int fd = m_factory->CreateSocket();
    if (fd < 0) {
        if (IsNoBluetoothError(errno)) {
            LogNoBluetooth();
        }
        return false;
    }
    sockaddr_storage peer{};
    const socklen_t size = m_factory->PeerAddress(*address, kChannel, peer);
    if (!ConnectWithTimeout(fd, peer, size, timeoutMs, stopFd)) {
        // The unpublished descriptor is closed here because no other member ever saw it.
        SocketIo::CloseSocket(fd);
        return false;
    }
    // Locking only here keeps IsOpen, Send and Close from blocking behind a slow connect.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_socket = fd;
    return true;
}

void BthConnect::Close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    CloseLocked();
}

void BthConnect::CloseLocked()
{
    SocketIo::CloseSocket(m_socket);
}

bool BthConnect::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_socket >= 0;
}

int BthConnect::Socket() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_socket;
}

bool BthConnect::Send(const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!data || length <= 0 || m_socket < 0) {
        return false;
    }
    // A failed send leaves the socket open, unlike SendAvailable and Receive.
    return SocketIo::SendAll(m_socket, data, length);
}

int BthConnect::SendAvailable(const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_socket < 0) {
        return -1;
    }
    const int sent = SocketIo::SendAvailable(m_socket, data, length);
    if (sent < 0) {
        CloseLocked();
    }
    return sent;
}

bool BthConnect::Receive(uint8_t* buffer, int* length, int polls)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!buffer || !length || *length <= 0 || m_socket < 0) {
        return false;
    }
    int error = 0;
    switch (SocketIo::ReceivePolled(m_socket, buffer, *length, polls, m_pollMicroseconds, error)) {
    case SocketIo::Received::Data:
    case SocketIo::Received::Nothing:
        return true;
    // An interrupted wait keeps the socket open; only the call fails.
    case SocketIo::Received::Interrupted:
        return false;
    case SocketIo::Received::PeerClosed:
    case SocketIo::Received::Error:
        // A link that failed stays failed: close it, so the worker reports it lost.
        CloseLocked();
        return false;
    }
    // Reached only for a value outside the listed cases.
    return false;
}

bool BthConnect::SearchDevice(const std::wstring& name, std::vector<std::uint64_t>& addresses, bool authenticate,
                              const std::wstring& passkey, int majorClass)
{
    // Uses the process-wide BlueZ back-end; the overload below takes any back-end.
    return SearchDevice(GetBluetoothBackEnd(), name, addresses, authenticate, passkey, majorClass);
}

bool BthConnect::SearchDevice(BluetoothBackEnd& backEnd, const std::wstring& name,
                              std::vector<std::uint64_t>& addresses, bool authenticate, const std::wstring& passkey,
                              int majorClass)
{
    std::vector<BluetoothDeviceRecord> devices;
    // An inquiry of 3 × 1.28 s.
    const BluetoothSearchResult searched = backEnd.FindDevices(3, devices);
    WriteLog(L"BthConnect::SearchDevice   BluetoothFindFirstDevice");
    if (searched == BluetoothSearchResult::NoAdapter) {
        LogNoBluetooth();
        // addresses is only appended to, so the result reflects whatever the caller passed in.
        return !addresses.empty();
    }
    if (searched != BluetoothSearchResult::Done) {
        return !addresses.empty();
    }

    // The byte limit is checked on the UTF-8 form: 16 ASCII characters fit, while 9 characters of
    // two bytes each make 18 bytes and do not.
    std::string pin = CodePage::WideToUtf8(passkey);
    const bool pinFits = pin.size() <= kMaxBluetoothPinBytes;
    bool toldLongPin = false;
    // Node name to bound device address; a device is known to have a port when any value equals
    // its address.
    std::map<std::string, std::uint64_t> bound = backEnd.BoundSerialPorts();
    for (const BluetoothDeviceRecord& device : devices) {
        if (!name.empty() && device.name != name) {
            continue;
        }
        if (majorClass != -1 && MajorClassOf(device.classOfDevice) != majorClass) {
            continue;
        }
        // Devices that are already paired, or all devices when authenticate is false, skip pairing
        // and are listed straight away.
        if (!device.paired && authenticate) {
            if (!pinFits) {
                // Pairing carries at most 16 bytes; a longer PIN would be cut, never match.
                if (!toldLongPin) {
                    WriteLog(L"BthConnect::SearchDevice   the Bluetooth PIN is longer than 16 bytes, no pairing");
                    toldLongPin = true;
                }
                continue;
            }
            const int outcome = backEnd.PairDevice(device.address, pin);
            // A pairing that fails for any other reason drops only this device; the search goes on
            // with the next one.
            if (outcome != PairOutcome::Succeeded && outcome != PairOutcome::AlreadyPaired) {
                continue;
            }
        }
        addresses.push_back(device.address);

        // One serial port per device: a device that has one keeps it.
        const bool hasPort = std::any_of(bound.begin(), bound.end(),
                                         [&](const auto& entry) { return entry.second == device.address; });
        if (!hasPort) {
            const std::string node = backEnd.BindSerialPort(device.address);
            if (!node.empty()) {
                // Recording the new node means a device that appears twice in devices is bound
                // only once.
                bound[node] = device.address;
            }
        }
    }
    // The PIN bytes are overwritten before the string is destroyed.
    std::fill(pin.begin(), pin.end(), '\0');
    return !addresses.empty();
}
