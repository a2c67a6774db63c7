// The X11 platform set of zoo: the root window's pixels and XTest input, stopped by signals.
#include "platform/backends.h"
#include "stop_signals.h"
#include "x11_screen.h"

namespace zoo {

std::optional<Backends> openBackends(std::string& error) {
  auto screen = X11Screen::open(error);
  if (!screen) return std::nullopt;
  return Backends{std::move(screen), std::make_unique<StopSignals>()};
}

}  // namespace zoo
