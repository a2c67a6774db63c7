// The Windows platform set of zoo: GDI reads, mouse_event clicks, stopped from the console.
#include "zoo/platform/backends.h"
#include "zoo/platform/win32/console_stop.h"
#include "zoo/platform/win32/gdi_screen.h"

namespace zoo {

std::optional<Backends> openBackends(std::string& error) {
  auto screen = GdiScreen::open(error);
  if (!screen) return std::nullopt;
  return Backends{std::move(screen), std::make_unique<ConsoleStop>()};
}

}  // namespace zoo
