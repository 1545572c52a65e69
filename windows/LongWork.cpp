// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/LongWork.h"

namespace quilmo {

QThreadPool *longWorkPool()
{
    // As the program ends, the pool waits for work still running; each window
    // has told its work to stop as it closed.
    static QThreadPool pool;
    return &pool;
}

} // namespace quilmo
