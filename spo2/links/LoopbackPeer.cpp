/*
 * Finds the user who owns the client end of an accepted TCP connection. It first sends one
 * sock_diag netlink request keyed by both ends, then reads /proc/net/tcp and /proc/net/tcp6 line
 * by line, stopping at the first source that answers. Every source is checked against both ports
 * and both addresses, which match either directly or as IPv4-mapped IPv6 words.
 */
#include "spo2/links/LoopbackPeer.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The words an IPv4 address shows as: itself, or ::ffff:a.b.c.d in IPv6.
bool SameAddress(const std::array<uint32_t, 4>& words, bool ipv6, in_addr_t address)
{
    if (!ipv6) {
        return words[0] == address;
    }
    // The mapped form ::ffff:a.b.c.d holds two zero words, then the bytes 00 00 FF FF, then the
    // IPv4 address; htonl gives that third word the same byte order as the kernel's.
    return words[0] == 0 && words[1] == 0 && words[2] == htonl(0x0000FFFFU) && words[3] == address;
}

// One exact lookup through sock_diag: the kernel finds the socket by both ends and reports
// its owner.
std::optional<uid_t> UidFromSocketDiag(const sockaddr_in& local, const sockaddr_in& peer)
{
    // If no netlink socket can be made, nothing is returned and the caller falls back to the /proc
    // tables.
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // No NLM_F_DUMP flag, so this asks for one socket; all state bits set accept that socket in
    // any TCP state.
    message.request.idiag_states = ~0U;
    // "src" is the end of the socket looked for: the peer's.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // With no cookie given, no cookie has to match.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> uid;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        pollfd entry{fd, POLLIN, 0};
        alignas(nlmsghdr) std::array<char, 8192> buffer{};
        ssize_t received = -1;
        // The answer gets at most one second; if none comes, received stays -1 and nothing is
        // found.
        if (::poll(&entry, 1, 1000) == 1) {
            do {
                received = ::recv(fd, buffer.data(), buffer.size(), 0);
            } while (received < 0 && errno == EINTR);
        }
        // One exact lookup has one answer (or an error message, which holds no socket).
        constexpr size_t headerSize = NLMSG_ALIGN(sizeof(nlmsghdr));
        constexpr size_t answerSize = headerSize + sizeof(inet_diag_msg);
        // An error reply that echoes the request can reach this size too; the type check below
        // rejects it.
        if (received >= static_cast<ssize_t>(answerSize)) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data(), sizeof header);
            inet_diag_msg found{};
            std::memcpy(&found, buffer.data() + headerSize, sizeof found);
            // A client on an IPv6 socket is reported with mapped addresses.
            const bool ipv6 = found.idiag_family == AF_INET6;
            const std::array<uint32_t, 4> src{found.id.idiag_src[0], found.id.idiag_src[1], found.id.idiag_src[2],
                                              found.id.idiag_src[3]};
            const std::array<uint32_t, 4> dst{found.id.idiag_dst[0], found.id.idiag_dst[1], found.id.idiag_dst[2],
                                              found.id.idiag_dst[3]};
            // The answer is taken only when its type, length, family and both ends all match the
            // request.
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && header.nlmsg_len >= answerSize &&
                (ipv6 || found.idiag_family == AF_INET) && found.id.idiag_sport == peer.sin_port &&
                found.id.idiag_dport == local.sin_port && SameAddress(src, ipv6, peer.sin_addr.s_addr) &&
                SameAddress(dst, ipv6, local.sin_addr.s_addr)) {
                uid = found.idiag_uid;
            }
        }
    }
    ::close(fd);
    return uid;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6): the address words as the
// kernel holds them, the port in host order.
bool ParseEnd(std::string_view text, bool ipv6, std::array<uint32_t, 4>& words, uint16_t& port)
{
    const size_t colon = text.find(':');
    const size_t digits = ipv6 ? 32 : 8;
    // The colon must sit right after the 8 or 32 address digits, and a port must follow it.
    if (colon != digits || text.size() <= colon + 1) {
        return false;
    }
    for (size_t w = 0; w < digits / 8; ++w) {
        const char* first = text.data() + w * 8;
        uint32_t value = 0;
        // The kernel prints each 32-bit address word as its raw value in hex, so parsing it back
        // gives the value s_addr holds; "0100007F:1F90" gives 0x0100007F and port 8080.
        const auto parsed = std::from_chars(first, first + 8, value, 16);
        if (parsed.ec != std::errc{} || parsed.ptr != first + 8) {
            return false;
        }
        words[w] = value;
    }
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    // The port must fill the rest of the field; a value above 0xFFFF overflows uint16_t and is
    // refused.
    const auto parsed = std::from_chars(first, last, port, 16);
    return parsed.ec == std::errc{} && parsed.ptr == last;
}

std::string ReadWhole(const char* path)
{
    // An unreadable file gives an empty string, in which no socket is found.
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

bool IsLoopbackAddress(in_addr_t address)
{
    return (ntohl(address) >> 24) == 127;
}

std::optional<uid_t> PeerUidFromTcpTable(std::string_view table, bool ipv6, const sockaddr_in& local,
                                         const sockaddr_in& peer)
{
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, own, far, state, queues, timer, retransmits, owner;
        // Reads the eight leading columns, up to the owner's uid; a line with fewer is skipped.
        if (!(fields >> slot >> own >> far >> state >> queues >> timer >> retransmits >> owner)) {
            continue;
        }
        std::array<uint32_t, 4> ownWords{}, farWords{};
        uint16_t ownPort = 0, farPort = 0;
        if (!ParseEnd(own, ipv6, ownWords, ownPort) || !ParseEnd(far, ipv6, farWords, farPort)) {
            continue;
        }
        // The wanted socket is the client's: its own end is the peer and its far end the server's
        // address. The server's accepted socket has these ends reversed and is passed over.
        if (ownPort != ntohs(peer.sin_port) || farPort != ntohs(local.sin_port) ||
            !SameAddress(ownWords, ipv6, peer.sin_addr.s_addr) || !SameAddress(farWords, ipv6, local.sin_addr.s_addr)) {
            continue;
        }
        uid_t uid = 0;
        // The uid column is decimal and must be read whole.
        const auto parsed = std::from_chars(owner.data(), owner.data() + owner.size(), uid);
        if (parsed.ec == std::errc{} && parsed.ptr == owner.data() + owner.size()) {
            return uid;
        }
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackPeerUid(const sockaddr_in& local, const sockaddr_in& peer)
{
    if (const auto uid = UidFromSocketDiag(local, peer)) {
        return uid;
    }
    if (const auto uid = PeerUidFromTcpTable(ReadWhole("/proc/net/tcp"), false, local, peer)) {
        return uid;
    }
    // tcp6 is read last, for a client whose IPv6 socket reached the server by a mapped address.
    return PeerUidFromTcpTable(ReadWhole("/proc/net/tcp6"), true, local, peer);
}
