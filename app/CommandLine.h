// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program without a window, for scripts and scheduled jobs, in the data
// folder it is started in: --export, --backup, --help and --version.

#include "store/diary/DataFolder.h"

namespace quilmo {

// Whether the arguments ask for the command line rather than the window:
// any argument but the few options of Qt's own that a window start takes
// (-session ID when a desktop session restarts the program, -platform,
// -style, -reverse, -display...). Arguments the command line does not know
// are then told there, never passed to a window.
bool isCommandLineRun(int argc, char **argv);
// Does that work and returns the exit code: 0 when everything asked was
// done whole, 1 when the work failed or an export left out or cut a file, 2
// for arguments that make no sense (and an output that is one of the
// diary's own files). Prints what it did on standard output and what failed
// on standard error. Ctrl+C, SIGTERM or SIGHUP stop the work, remove what it
// had half written, and end the program as the signal does.
int runCommandLine(const DataFolder &folder, int argc, char **argv);

} // namespace quilmo
