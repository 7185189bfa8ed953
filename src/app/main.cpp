#include "app/command_line.h"
#include "ui/startup.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        return ledora::runCommandLine(argc, argv);
    return ledora::runWindow(argc, argv);
}
