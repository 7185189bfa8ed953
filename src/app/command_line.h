#pragma once

namespace ledora {

// The headless subcommands (check, register, demo-site, undo). Returns the process exit status:
// 0 done, 1 the job stopped on an error (or an undo left rows as they were), 2 a usage error.
int runCommandLine(int argc, char** argv);

} // namespace ledora
