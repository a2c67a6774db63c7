// The Linux platform assembly of zoo: in a Wayland session (WAYLAND_DISPLAY set) the screen of
// the desktop portal, since a Wayland compositor shows X11 programs nothing of the screen;
// otherwise the X11 screen of $DISPLAY. Either way stopped by signals.
#include <cstdlib>

#include "zoo/platform/backends.h"
#include "zoo/platform/portal/portal_screen.h"
#include "zoo/platform/x11/stop_signals.h"
#include "zoo/platform/x11/x11_screen.h"

namespace zoo {

std::optional<Backends> openBackends(std::string& error) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::unique_ptr<Screen> screen;
  if (wayland && *wayland)
    screen = PortalScreen::open(error);
  else
    screen = X11Screen::open(error);
  if (!screen) return std::nullopt;
  return Backends{std::move(screen), std::make_unique<StopSignals>()};
}

}  // namespace zoo
