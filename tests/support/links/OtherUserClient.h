// A TCP client of another user: a child process that gives up root for the "nobody" user and
// connects to a loopback port, then waits to be ended. Only a test running as root can make
// one.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class OtherUserClient {
public:
    static constexpr uid_t kUid = 65534;

    static bool Possible() { return ::geteuid() == 0; }

    explicit OtherUserClient(int port)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            char result = '0';
            if (::setgid(kUid) == 0 && ::setuid(kUid) == 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(static_cast<uint16_t>(port));
                if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                    result = '1';
                }
            }
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &result, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char result = '0';
        m_connected = m_pid > 0 && ::read(ready[0], &result, 1) == 1 && result == '1';
        ::close(ready[0]);
    }
    ~OtherUserClient()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherUserClient(const OtherUserClient&) = delete;
    OtherUserClient& operator=(const OtherUserClient&) = delete;

    bool Connected() const { return m_connected; }

private:
    pid_t m_pid = -1;
    bool m_connected = false;
};
