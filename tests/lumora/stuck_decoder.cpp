// Preloaded into the real program: its JPEG decoder's first call never returns, as a broken
// decoder may hang. It says so on standard output first, for the test to see.
#include <unistd.h>

extern "C" int tjDecompressHeader3(void*, const unsigned char*, unsigned long, int*, int*, int*,
                                   int*) {
  static const char kEntered[] = "stuck decoder entered\n";
  [[maybe_unused]] const auto written = write(STDOUT_FILENO, kEntered, sizeof kEntered - 1);
  for (;;) pause();
}
