// camserver: a camera server for demos and tests. See --help.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/camserver/camserver.h"
#include "tools/camserver/camserver_options.h"
#include "tools/camserver/message_texts.h"
#include "tools/camserver/stop_signal.h"

// Parses the arguments after the program name. A bad option prints the reason and the usage on
// standard error and exits with 2. --help prints the usage and exits with 0. Otherwise SIGINT and
// SIGTERM are wired to the stop signal before the server runs, and the server's return value
// becomes the exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = camserver::parseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", camserver::startFailedLine({}, error).c_str(),
                 camserver::usageText().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(camserver::usageText().c_str(), stdout);
    return 0;
  }
  camserver::StopSignal stop;
  camserver::stopOnTerminationSignals(stop);
  return camserver::runCamServer(*options, stop);
}
