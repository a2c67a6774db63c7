// X helpers of the hostile-peer tests: painting a test's own display, and X errors that do
// not end the test.
#pragma once

#include <string>

namespace testsupport {

// Covers the whole screen with a window tiled by the 2 x 2 board signature block. The window
// stays after this call's connection closes, so the test holds no connection to the server.
bool coverWithSignature(const std::string& displayName);

// Makes X protocol errors of this process's connections harmless: a window that goes away
// while it is being looked at (a message box being dismissed) must not end the test program.
void ignoreXErrors();

}  // namespace testsupport
