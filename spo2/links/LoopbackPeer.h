// Who is at the other end of a TCP connection on this machine. For TCP the system offers no
// peer credentials as it does for local sockets, so the peer's own socket is looked up in
// the kernel's socket table by its two addresses, and its owner read from there.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

// True for an address in 127.0.0.0/8 (network byte order).
bool IsLoopbackAddress(in_addr_t address);

// The owner of the socket whose own end is `peer` and whose far end is `local` (the two
// ends of an accepted connection as seen from its server); nothing when no such socket
// can be found. Asks the socket diagnostics of the kernel, then reads /proc/net/tcp and
// /proc/net/tcp6 (a client on an IPv6 socket reaches an IPv4 server by a mapped address).
std::optional<uid_t> LoopbackPeerUid(const sockaddr_in& local, const sockaddr_in& peer);

// The same search in the text of /proc/net/tcp (ipv6 false) or /proc/net/tcp6 (true).
std::optional<uid_t> PeerUidFromTcpTable(std::string_view table, bool ipv6, const sockaddr_in& local,
                                         const sockaddr_in& peer);
