#pragma once
// The program without a window, for scripts and scheduled jobs, in the data
// folder it is started in: --export, --backup, --help and --version.

#include "store/DataFolder.h"

namespace quilmo {

// Whether the arguments ask for work without a window.
bool isCommandLineRun(int argc, char **argv);
// Does that work and returns the exit code: 0 on success, 1 when the work
// failed, 2 for arguments that make no sense. Prints what it did on standard
// output and what failed on standard error.
int runCommandLine(const DataFolder &folder, int argc, char **argv);

} // namespace quilmo
