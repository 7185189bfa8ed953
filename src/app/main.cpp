#include "app/command_line.h"
#include "ui/startup.h"

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <cstdio>

namespace {

// The program file is a windowed one and gets no console of its own: the command line writes to
// the console it was started from, unless its output already goes to a file or a pipe.
void useParentConsole()
{
    const bool outFree = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN;
    const bool errFree = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN;
    if ((!outFree && !errFree) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (outFree)
        std::freopen("CONOUT$", "w", stdout);
    if (errFree)
        std::freopen("CONOUT$", "w", stderr);
}

} // namespace
#endif

int main(int argc, char** argv)
{
#ifndef _WIN32
    // Without TZ the C library looks at /etc/localtime again at every reading of the local clock,
    // and every log entry reads it. Naming the same file reads it once; a TZ of the user's stays.
    struct stat zone {};
    if (!std::getenv("TZ") && ::stat("/etc/localtime", &zone) == 0)
        ::setenv("TZ", ":/etc/localtime", 0);
#endif
    if (!ledora::windowArguments(argc, argv)) {
#ifdef _WIN32
        useParentConsole();
#endif
        return ledora::runCommandLine(argc, argv);
    }
    return ledora::runWindow(argc, argv);
}
