/*
 * Maps baud numbers to termios speeds, builds raw serial settings, and drives one serial port
 * descriptor under the object's lock. Open resolves the port number to a device node through the
 * port table and opens it non-blocking and exclusive inside a guard that closes it on any failure.
 * It then saves the old settings, applies the new ones and waits for the adapter to settle before
 * publishing the descriptor. Write loops with poll until a deadline, Read takes only what FIONREAD
 * reports, and errors that mean the device vanished set m_gone. Close restores the saved settings,
 * settles, drops exclusivity and closes.
 */
#include "spo2/links/ComConnection.h"

#include "platform/PortTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct BaudRate {
    int rate;
    speed_t speed;
};

// Only rates listed here are accepted, so 115200 maps to B115200 while 14400 makes
// MakeSerialSettings fail.
constexpr BaudRate kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOf(int baud, speed_t& speed)
{
    // A linear search on exact equality; the first match wins.
    for (const BaudRate& b : kBaudRates) {
        if (b.rate == baud) {
            speed = b.speed;
            return true;
        }
    }
    return false;
}

// Owns a freshly opened descriptor until the open has succeeded; gives up the exclusive hold
// when it took one.
class DescriptorGuard {
public:
    explicit DescriptorGuard(int fd) : m_fd(fd) {}
    ~DescriptorGuard()
    {
        if (m_fd >= 0) {
            // The exclusive hold is dropped only if MakeExclusive actually took it.
            if (m_exclusive) {
                ::ioctl(m_fd, TIOCNXCL);
            }
            ::close(m_fd);
        }
    }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
    int Get() const { return m_fd; }
    bool MakeExclusive()
    {
        m_exclusive = ::ioctl(m_fd, TIOCEXCL) == 0;
        return m_exclusive;
    }
    // After Release the destructor does nothing, so the descriptor and its exclusive hold pass to
    // the caller.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
    bool m_exclusive = false;
};

void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ComConnection::SettleMs));
}

} // namespace

bool IsPortGoneError(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

bool MakeSerialSettings(const termios& current, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits,
                        termios& settings)
{
    speed_t speed = 0;
    // stopBits 1 (one and a half) and any value above 2 are refused, as are parity above 2 and
    // byte sizes outside 5-8.
    if (!SpeedOf(baud, speed) || byteSize < 5 || byteSize > 8 || parity > 2 || (stopBits != 0 && stopBits != 2)) {
        return false;
    }
    settings = current;
    // cfmakeraw clears line editing, echo and character translation; the lines after it clear
    // flow-control, parity and size bits it leaves set.
    cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    settings.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // byteSize was checked to be 5-8, so the index is 0-3: byteSize 8 selects CS8.
    settings.c_cflag |= kSizes[byteSize - 5];
    if (parity != 0) {
        // parity 1 sets PARODD (odd); parity 2 leaves it clear, which is even parity.
        settings.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
        settings.c_iflag |= INPCK;
    }
    if (stopBits == 2) {
        settings.c_cflag |= CSTOPB;
    }
    // VMIN 0 with VTIME 0 makes read return at once with whatever is queued, even nothing.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return true;
}

ComConnection::ComConnection() = default;

ComConnection::ComConnection(int port, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits)
{
    Open(port, baud, byteSize, parity, stopBits);
}

ComConnection::~ComConnection()
{
    Close();
}

void ComConnection::SetTrace(Trace trace)
{
    CSLockGuard guard(m_lock);
    m_trace = std::move(trace);
}

void ComConnection::NoteError(int error)
{
    if (IsPortGoneError(error)) {
        m_gone = true;
    }
}

bool ComConnection::Open(int port, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits)
{
    CSLockGuard guard(m_lock);
    if (IsOpen()) {
        // Open already holds m_lock when it calls Close, which takes the same lock again.
        Close();
    }
    const std::string node = GetPortTable().NodeOf(port);
    if (node.empty()) {
        return false;
    }
    DescriptorGuard owner(::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int descriptor = owner.Get();
    // A node that opens but is not a terminal is refused; the guard closes it.
    if (descriptor < 0 || !::isatty(descriptor)) {
        return false;
    }
    // Nobody else may open the port while we hold it, as on the system the programs came from.
    termios saved{};
    termios settings{};
    // Exclusivity is taken before flushing, and the settings are saved before new ones are
    // applied, so Close can restore exactly what was found.
    if (!owner.MakeExclusive() || ::tcflush(descriptor, TCIOFLUSH) != 0 || ::tcgetattr(descriptor, &saved) != 0
        || !MakeSerialSettings(saved, baud, byteSize, parity, stopBits, settings)
        || ::tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        return false;
    }
    Settle();
    // m_saved and m_gone change only after every step succeeded, so a failed Open keeps nothing
    // from the attempt.
    m_saved = saved;
    m_gone = false;
    m_fd = owner.Release();
    return true;
}

void ComConnection::Close()
{
    CSLockGuard guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0) {
        return;
    }
    // A device that has gone refuses these; its descriptor is closed all the same.
    ::tcsetattr(fd, TCSANOW, &m_saved);
    // The settle delay lets the restored settings take effect before the descriptor is released.
    Settle();
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    m_fd = -1;
}

int ComConnection::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0) {
        return 0;
    }
    CSLockGuard guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0) {
        return 0;
    }
    // One deadline covers the whole call, however many partial writes and waits it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs.load());
    int written = 0;
    while (written < length) {
        const ssize_t put = ::write(fd, data + written, static_cast<size_t>(length - written));
        if (put > 0) {
            written += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // Any error other than EAGAIN ends the write; NoteError marks the port gone when the error
        // says so.
        if (put < 0 && errno != EAGAIN) {
            NoteError(errno);
            break;
        }
        // The port takes nothing now: wait for room until the write time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd descriptor{fd, POLLOUT, 0};
        // A zero-byte write also comes here; after room appears or the poll times out, the loop
        // tries the write again.
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // A hang-up, error or invalid descriptor reported by poll means the device has gone.
        if (ready > 0 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            m_gone = true;
            break;
        }
    }
    // The trace sees only the bytes that actually went out, in one call.
    if (written > 0 && m_trace) {
        m_trace(true, data, written);
    }
    return written;
}

int ComConnection::Read(uint8_t* buffer, int length)
{
    if (!buffer || length <= 0) {
        return 0;
    }
    CSLockGuard guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0) {
        return 0;
    }
    int queued = 0;
    // Asking the queue length first means read never has to wait.
    if (::ioctl(fd, FIONREAD, &queued) != 0) {
        NoteError(errno);
        return 0;
    }
    if (queued <= 0) {
        return 0;
    }
    // At most the queued count is read: a 64-byte buffer with 10 bytes queued reads 10.
    const ssize_t got = ::read(fd, buffer, static_cast<size_t>(std::min(length, queued)));
    if (got < 0) {
        NoteError(errno);
        return 0;
    }
    if (got > 0 && m_trace) {
        m_trace(false, buffer, static_cast<int>(got));
    }
    return static_cast<int>(got);
}

int ComConnection::BytesQueued()
{
    CSLockGuard guard(m_lock);
    const int fd = m_fd.load();
    int queued = 0;
    if (fd < 0) {
        return 0;
    }
    if (::ioctl(fd, FIONREAD, &queued) != 0) {
        NoteError(errno);
        return 0;
    }
    return queued;
}
