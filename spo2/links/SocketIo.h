// Sending and receiving on a connected stream socket, shared by the RFCOMM and the TCP
// transport: a send that carries everything, a send that takes what the socket accepts
// now, and a receive that first polls a few short times for readability.
#pragma once

#include <cstdint>

namespace SocketIo {

enum class Received {
    Data,        // length holds the count received
    Nothing,     // the socket never became readable within the polls; length is 0
    PeerClosed,  // an orderly close: the peer will send nothing more
    Interrupted, // EINTR or EAGAIN, or the wait itself failed: the socket is fine
    Error,       // any other failure; error holds errno
};

// Polls up to `polls` times for pollMicroseconds each (stopping early once readable),
// then receives up to `length` bytes. length receives the count.
Received ReceivePolled(int fd, uint8_t* buffer, int& length, int polls, int pollMicroseconds, int& error);

// Sends every byte, waiting while the socket is full; false on the first failure.
bool SendAll(int fd, const uint8_t* data, int length);

// Sends what the socket accepts without waiting: the count taken (0 when it is full), or
// -1 when the socket failed.
int SendAvailable(int fd, const uint8_t* data, int length);

// Closes a descriptor when it is one, and marks it closed.
void CloseSocket(int& fd);

} // namespace SocketIo
