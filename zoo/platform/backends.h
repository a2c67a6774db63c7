// What zoo's main gets from the platform set it runs on: the screen it reads and clicks, and the
// stop that ends its pauses. openBackends() is defined in one assembly file per target system:
// win32/win32_backends.cpp, and linux/linux_backends.cpp, which picks the set when zoo starts
// (the desktop portal's screen in a Wayland session, the X11 screen otherwise).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zoo/core/pause.h"
#include "zoo/core/screen.h"

namespace zoo {

// The pause of the bot, ended by whatever asks a program of this platform to stop.
class Stop : public Pause {
 public:
  // The program's exit status once the bot has returned.
  virtual int exitStatus() const = 0;
};

struct Backends {
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Stop> stop;
};

// Opens the screen, then installs the stop. Nothing, with the reason in `error`, when the
// screen cannot be had (the class library's initialisation failing, as the program reports it).
std::optional<Backends> openBackends(std::string& error);

}  // namespace zoo
