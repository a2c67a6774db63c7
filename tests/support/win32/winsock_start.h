// Winsock for a test program that meets the program under test from outside, without its
// platform set.
#pragma once

namespace testsupport {

// Starts Winsock 2.2; false when it cannot be started.
bool startWinsock();

}  // namespace testsupport
