// The Windows test programs' main: Winsock started as the viewer starts it, then every test.
#include <gtest/gtest.h>

#include "lumora/platform/win32/winsock_network.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!lumora::startWinsock()) {
    std::fprintf(stderr, "Winsock 2.2 cannot be started\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
