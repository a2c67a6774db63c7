// The game as each window front end runs it: started from the command line, drawn into one
// picture, and every event logged on standard output once the picture it describes is shown.
// The front ends only open the window, show the picture and hand over the clicks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/tilegame/core/game.h"
#include "tools/tilegame/core/options.h"
#include "tools/tilegame/render/image.h"

namespace tilegame {

class GameSession {
 public:
  using Show = std::function<void(const Image&)>;

  // The game the arguments ask for; null when the program ends here, with `exitStatus` set and
  // its message written (the usage on --help or on a bad option, a layout file's error).
  static std::unique_ptr<GameSession> fromCommandLine(const std::vector<std::string>& args,
                                                      int& exitStatus);

  const Options& options() const { return options_; }
  const Image& picture() const { return picture_; }

  // Shows the first picture through `show` (kept for every later one) and logs the start:
  // the seed, "layout", "deal" and the board.
  void start(Show show);
  // A left click at window point x, y: played, shown, then logged.
  void click(int x, int y);

  GameSession(Options options, std::uint64_t seed, std::unique_ptr<Game> game, bool fromLayout);

 private:
  void redraw();

  Options options_;
  std::uint64_t seed_;
  std::unique_ptr<Game> game_;
  bool fromLayout_;
  Image picture_;
  Show show_;
};

}  // namespace tilegame
