// Command line of camserver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/camserver/video_streamer.h"

namespace camserver {

struct Options {
  // The local address both ports listen on: only this machine by default.
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 9046;
  std::uint16_t filePort = 8850;
  bool receiveFiles = true;
  std::string inbox = "inbox";
  StreamSettings stream;
  bool help = false;
};

// The options, or nothing with the reason in `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usageText();

}  // namespace camserver
