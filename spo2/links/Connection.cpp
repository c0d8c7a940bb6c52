/*
 * Forwards writes with data and a positive length to the derived connection's write, and returns 0
 * otherwise.
 */
#include "spo2/links/Connection.h"

namespace MyConnection {

int Connection::Write(const uint8_t* data, int length, bool waitSent)
{
    if (!data || length <= 0) {
        return 0;
    }
    return write(data, length, waitSent);
}

} // namespace MyConnection
