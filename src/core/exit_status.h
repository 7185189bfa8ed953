#pragma once

namespace ledora {

// The process's exit status, for scripts and schedulers that run the program unattended.
enum ExitStatus : int {
    kExitDone = 0,
    kExitFailed = 1, // an error stopped the command; its message is on stderr
    kExitUsage = 2, // the command line was wrong (or the window had no display)
    kExitStopped = 3, // stopped on request (Ctrl+C, SIGTERM, SIGHUP, the window) after a whole unit
    kExitUndoLeft = 4, // an undo left rows as they were
};

} // namespace ledora
