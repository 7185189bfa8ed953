#pragma once

namespace ledora {

// Opens the window: window first, data module second, then the message loop.
int runWindow(int argc, char** argv);

} // namespace ledora
