// The Windows platform set of zoo: GDI reads, mouse_event clicks, stopped from the console.
#include "console_stop.h"
#include "gdi_screen.h"
#include "platform/backends.h"

namespace zoo {

std::optional<Backends> openBackends(std::string& error) {
  auto screen = GdiScreen::open(error);
  if (!screen) return std::nullopt;
  return Backends{std::move(screen), std::make_unique<ConsoleStop>()};
}

}  // namespace zoo
