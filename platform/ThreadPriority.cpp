// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace quilmo {

void yieldToWindows()
{
    constexpr int kBackground = 10;
    const id_t self = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now >= kBackground)
        return;
    (void)setpriority(PRIO_PROCESS, self, kBackground); // a nicer value needs no privilege
}

} // namespace quilmo
