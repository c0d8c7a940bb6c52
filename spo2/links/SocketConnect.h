// The TCP transport of the BLE socket bridge: a server that listens on one port, accepts
// exactly one client and exchanges bytes with it.
#pragma once

#include <netinet/in.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Sockets need no process-wide start-up here; kept as the one place that would do it.
void InitWinsockOnce();

// SpO2.ini [BLE Socket] "Listen Address": the IPv4 address the bridge's server listens on.
// Loopback unless the setting names another address ("0.0.0.0" for every interface), since
// a client can feed a live session. A value that is not an address is logged and ignored.
inline constexpr const wchar_t* kListenAddressKey = L"Listen Address";
in_addr_t ListenAddressFromSettings();

class SocketConnect {
public:
    // pollMicroseconds: how long one receive poll waits.
    explicit SocketConnect(int pollMicroseconds);
    virtual ~SocketConnect();
    SocketConnect(const SocketConnect&) = delete;
    SocketConnect& operator=(const SocketConnect&) = delete;

    // Listens on the port (backlog 1) at the listen address; false, with nothing left
    // open, when the port cannot be had.
    bool Open(int port);
    // Accepts one waiting client; true when one is held afterwards. On a loopback listen
    // address only a client of this program's own user is kept: any local user can reach
    // the port, and a client feeds the live session. Others are closed, with a log line.
    bool Accept();
    bool HasClient() const;
    // Closes the client and the listener; wakes a wait for a client.
    void Close();

    // Sends every byte to the client; false when there is none or a send fails.
    bool Send(const uint8_t* data, int length);
    // Polls up to `polls` times for the client to have bytes, then reads up to *length.
    // True with *length 0 when nothing came; false on failure. A reset or the client's
    // close ends the client and the listener.
    bool Receive(uint8_t* buffer, int* length, int polls);

    // Where a client may come from: network byte order, loopback until changed; takes
    // effect at the next Open.
    void SetListenAddress(in_addr_t address) { m_listenAddress = address; }
    // The address and port the listener is bound to, while listening.
    std::optional<sockaddr_in> ListenerAddress() const;

    // Tells who owns the client's end of a loopback connection (server end, client end);
    // LoopbackPeerUid unless replaced.
    using PeerUidLookup = std::function<std::optional<uid_t>(const sockaddr_in&, const sockaddr_in&)>;
    void SetPeerUidLookup(PeerUidLookup lookup);

    enum class WaitResult { Incoming, Woken, TimedOut, Failed };
    // Waits up to timeoutMs for a client to knock or for WakeAcceptWait.
    WaitResult WaitForClient(int timeoutMs);
    // Ends a wait for a client at once (from any thread).
    void WakeAcceptWait();

protected:
    // The client's descriptor for a worker's poll; -1 when none.
    int ClientSocket() const;
    // Sends what the client takes now: a count, 0 when its buffer is full, -1 on failure
    // (the client and listener are then closed).
    int SendAvailable(const uint8_t* data, int length);

private:
    void CloseLocked();
    // Whether the accepted client's end belongs to this program's user; logs a refusal.
    bool IsOwnUser(int client, const sockaddr_in& peer) const;

    const int m_pollMicroseconds;
    mutable std::mutex m_mutex;
    int m_client = -1;
    int m_acceptEvent = -1; // an eventfd: written to wake a wait for a client
    bool m_listening = false;
    int m_listener = -1;
    in_addr_t m_listenAddress;
    PeerUidLookup m_peerUid;
};
