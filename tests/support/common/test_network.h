// The video connection of the platform the tests are built for, for the tests that run the
// receive loop over real loopback connections.
#pragma once

#if defined(_WIN32)
#include "lumora/platform/win32/winsock_network.h"
#else
#include "lumora/platform/posix/tcp_network.h"
#endif

namespace lumora::testing {

#if defined(_WIN32)
using TestNetwork = lumora::WinsockNetwork;
#else
using TestNetwork = lumora::TcpNetwork;
#endif

}  // namespace lumora::testing
