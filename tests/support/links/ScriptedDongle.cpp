/*
 * Simulates an AT-command dongle. Receive appends bytes to m_input, and Process splits them into
 * commands by their known lengths, logs each one and queues text replies in m_output. Transmit
 * hands out that output, plus the connected FakeDevice's output once notifications are on.
 * SEND_DATA packets are logged per device and passed to that device's FakeDevice. Public calls
 * lock m_mutex. ScriptedDongleOnFd hands the dongle and a descriptor to ServeOnFd on its own
 * thread until the destructor sets m_stop.
 */
#include "tests/support/links/ScriptedDongle.h"

#include "spo2/device/NewPacketProtocol.h"
#include "tests/support/ServeOnFd.h"

// 56-character frame lines around service and characteristic reports; the equals line frames
// errors and the not-connected reply.
const std::string ScriptedDongle::StarLine(56, '*');
const std::string ScriptedDongle::EqualsLine(56, '=');

namespace {

constexpr std::string_view SendData = "AT+SEND_DATA";

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

int ScriptedDongle::Add(Device device)
{
    std::lock_guard lock(m_mutex);
    m_devices.push_back(std::move(device));
    // One packet list per device, kept at the same index as m_devices; the returned index is what
    // Packets takes and Connected reports.
    m_packets.emplace_back();
    return static_cast<int>(m_devices.size()) - 1;
}

void ScriptedDongle::Receive(const uint8_t* bytes, size_t count, int nowMs)
{
    std::lock_guard lock(m_mutex);
    m_input.append(reinterpret_cast<const char*>(bytes), count);
    Process(nowMs);
}

ScriptedDongle::Bytes ScriptedDongle::Transmit(int nowMs)
{
    std::lock_guard lock(m_mutex);
    // The device's Transmit is called only while a device is connected and notifying, so at other
    // times nothing is drawn from it.
    if (m_connected >= 0 && m_notifying) {
        if (FakeDevice* device = m_devices[static_cast<size_t>(m_connected)].device) {
            const Bytes out = device->Transmit(nowMs);
            m_output.insert(m_output.end(), out.begin(), out.end());
        }
    }
    Bytes out;
    // The swap empties m_output, so each byte is handed out only once.
    out.swap(m_output);
    return out;
}

std::vector<std::string> ScriptedDongle::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<ScriptedDongle::Bytes> ScriptedDongle::Packets(int device) const
{
    std::lock_guard lock(m_mutex);
    return m_packets.at(static_cast<size_t>(device));
}

int ScriptedDongle::Connected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

void ScriptedDongle::Reply(const std::string& text)
{
    // Called only from Process, which runs under m_mutex.
    m_output.insert(m_output.end(), text.begin(), text.end());
}

int ScriptedDongle::FindDevice(const std::string& addressText) const
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        // Compares the address-type character followed by the address, the same text that follows
        // AT+CO; with duplicates, the first match wins.
        if (addressText == std::string(1, m_devices[i].addressType) + m_devices[i].address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string ScriptedDongle::TakeCommand()
{
    // Commands come without line ends; their lengths tell where each ends.
    size_t length = 0;
    if (StartsWith(m_input, SendData)) {
        size_t at = SendData.size();
        // After AT+SEND_DATA come an optional WN or WR, then a four-character handle, so with WN
        // the packet starts at 12 + 2 + 4 = 18.
        if (m_input.compare(at, 2, "WN") == 0 || m_input.compare(at, 2, "WR") == 0) {
            at += 2;
        }
        at += 4;   // the handle
        // Waits until at least one packet byte is present.
        if (m_input.size() <= at) {
            return {};
        }
        const int packet = NewPacketLength(reinterpret_cast<const uint8_t*>(m_input.data() + at),
                                           static_cast<int>(m_input.size() - at));
        // A non-positive NewPacketLength result takes just the first packet byte as the packet.
        length = packet > 0 ? at + static_cast<size_t>(packet) : at + 1;
    } else if (StartsWith(m_input, "AT+CO")) {
        // AT+CO plus 13 characters: the address-type character and the address that FindDevice
        // matches.
        length = 5 + 13;
    } else if (StartsWith(m_input, "AT+NOTIFY_ON")) {
        // AT+NOTIFY_ON plus a four-character handle.
        length = 12 + 4;
    } else {
        for (const std::string_view whole : {"AT+DISC?", "AT+FINDSERVICES?", "AT+FINDALLCHARS?"}) {
            if (StartsWith(m_input, whole)) {
                length = whole.size();
            }
        }
        // A bare AT takes two bytes. For example, "ATAT+DISC?" splits into "AT" and "AT+DISC?". An
        // input of exactly "AT" is taken as bare AT even if "+..." arrives in a later read.
        if (length == 0 && StartsWith(m_input, "AT") && (m_input.size() == 2 || m_input[2] != '+')) {
            length = 2;
        } else if (length == 0 && m_input.size() > 0 && !StartsWith(m_input, "AT+") && m_input != "A") {
            length = 1;   // not a command: dropped
        }
    }
    // An incomplete command leaves m_input as it is for the next Receive.
    if (length == 0 || m_input.size() < length) {
        return {};
    }
    std::string command = m_input.substr(0, length);
    m_input.erase(0, length);
    return command;
}

void ScriptedDongle::Process(int nowMs)
{
    // Dropped single bytes come back as commands too, so they are logged but get no reply.
    for (std::string command = TakeCommand(); !command.empty(); command = TakeCommand()) {
        m_commands.push_back(command);
        if (command == "AT") {
            // AT also disconnects, answering OK+LOST only if something was connected.
            Reply(m_connected >= 0 ? "OK+LOST" : "OK");
            m_connected = -1;
            m_notifying = false;
        } else if (command == "AT+DISC?") {
            std::string report = "OK+DISCS";
            // Only devices with inReport are listed, each as an address line and a name line
            // between OK+DISCS and OK+DISCE.
            for (const Device& device : m_devices) {
                if (device.inReport) {
                    report += "OK+DIS" + std::string(1, device.addressType) + ":" + device.address + "\r\n";
                    report += "OK+NAME:" + device.name + "\r\n";
                }
            }
            Reply(report + "OK+DISCE");
        } else if (StartsWith(command, "AT+CO")) {
            const int device = FindDevice(command.substr(5));
            if (device >= 0 && m_devices[static_cast<size_t>(device)].connects) {
                m_connected = device;
                Reply("OK+CO00AOK+CONN");
            } else {
                // A failed AT+CO leaves any earlier connection in place.
                Reply("OK+CONNFOK+LOST");
            }
        } else if (command == "AT+FINDSERVICES?" || command == "AT+FINDALLCHARS?") {
            if (m_connected < 0) {
                Reply(EqualsLine + "\r\nNOT CONNECTED\r\n" + EqualsLine + "\r\n");
                continue;
            }
            const Device& device = m_devices[static_cast<size_t>(m_connected)];
            const bool services = command == "AT+FINDSERVICES?";
            const bool error = services ? device.servicesError : device.charsError;
            const std::string& body = services ? device.servicesBody : device.charsBody;
            const std::string& line = error ? EqualsLine : StarLine;
            // On error the body is replaced by ERROR inside equals lines; otherwise the body is
            // wrapped in star lines.
            Reply(line + "\r\n" + (error ? std::string("ERROR\r\n") : body) + line + "\r\n");
        } else if (StartsWith(command, "AT+NOTIFY_ON")) {
            const std::string reply = m_connected >= 0 ? m_devices[static_cast<size_t>(m_connected)].notifyReply : "OK+DATA-ER";
            // Notifying turns on only when the reply is exactly OK+DATA-OK. Without a connection
            // the reply is OK+DATA-ER, which turns notifying off.
            m_notifying = reply == "OK+DATA-OK";
            Reply(reply);
        } else if (StartsWith(command, SendData) && m_connected >= 0) {
            size_t at = SendData.size();
            if (command.compare(at, 2, "WN") == 0 || command.compare(at, 2, "WR") == 0) {
                at += 2;
            }
            at += 4;
            // The packet is everything after the prefix and handle.
            const Bytes packet(command.begin() + static_cast<std::ptrdiff_t>(at), command.end());
            m_packets[static_cast<size_t>(m_connected)].push_back(packet);
            if (FakeDevice* device = m_devices[static_cast<size_t>(m_connected)].device) {
                device->Receive(packet, nowMs);
            }
        }
    }
}

ScriptedDongleOnFd::ScriptedDongleOnFd(ScriptedDongle& dongle, int fd)
    : m_dongle(dongle), m_fd(fd), m_thread([this] { Loop(); })
{
}

ScriptedDongleOnFd::~ScriptedDongleOnFd()
{
    // ServeOnFd receives m_stop, and join waits until the thread has ended.
    m_stop = true;
    m_thread.join();
}

void ScriptedDongleOnFd::Loop()
{
    ServeOnFd(m_fd, m_stop, m_dongle);
}
