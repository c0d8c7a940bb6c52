#include "tests/support/FileRights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The capabilities that let root pass by file modes; only their effective bits are
// cleared, so they can be raised again.
constexpr int kBypasses[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool SetEffective(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int cap : kBypasses) {
        auto& effective = data[cap / 32].effective;
        const unsigned bit = 1u << (cap % 32);
        if (on) {
            effective |= bit & data[cap / 32].permitted;
        } else {
            effective &= ~bit;
        }
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

OrdinaryFileRights::OrdinaryFileRights()
{
    if (::geteuid() == 0) {
        m_dropped = SetEffective(false);
    }
}

OrdinaryFileRights::~OrdinaryFileRights()
{
    if (m_dropped) {
        SetEffective(true);
    }
}
