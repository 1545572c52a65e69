// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's long work yields the processor to its windows: on a machine
// of two cores, a search's threads beside a backup's otherwise leave the GUI
// thread a third of a core, and a window takes seconds to paint.

namespace quilmo {

// Raises the calling thread's nice value to 10, unless it is that or more
// already (the program started with nice). Each Linux thread has a value
// of its own, and the threads it starts take it over.
void yieldToWindows();

} // namespace quilmo
