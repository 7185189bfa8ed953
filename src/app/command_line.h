#pragma once

namespace ledora {

// The headless subcommands (check, register, demo-site). Returns the process exit status:
// 0 done, 1 the job stopped on an error, 2 a usage error.
int runCommandLine(int argc, char** argv);

} // namespace ledora
