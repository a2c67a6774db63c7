// Painting a test's own X display for the bot's hostile-screen tests.
#pragma once

#include <string>

namespace hostiletest {

// Covers the whole screen with a window tiled by the 2 x 2 board signature block. The window
// stays after this call's connection closes, so the test holds no connection to the server.
bool coverWithSignature(const std::string& displayName);

}  // namespace hostiletest
