#pragma once

namespace ledora {

// The headless subcommands (check, register, demo-site, undo, history). Returns the process exit
// status (core/exit_status.h).
int runCommandLine(int argc, char** argv);

// Whether the arguments are those of the window: none, or only --work-root DIR, which is then set.
bool windowArguments(int argc, char** argv);

} // namespace ledora
