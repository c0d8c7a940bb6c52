/*
 * Hands out private window message ids from one atomic counter.
 */
#include "platform/PrivateMessages.h"

#include <atomic>

unsigned NextPrivateMessageId()
{
    // Starts at 16 + 27 = 43, so the first call returns WM_USER + 43.
    static std::atomic<unsigned> counter{FirstPrivateMessageCounter + static_cast<unsigned>(PrivateMessage::Count)};
    return WM_USER + counter.fetch_add(1);
}
