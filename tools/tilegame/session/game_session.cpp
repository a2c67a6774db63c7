/*
 * Builds one game from the command line and drives it for a window front end. fromCommandLine
 * checks the options and an optional layout file, chooses the seed and constructs the Game. start
 * stores the show callback and logs the start, and click plays a window point. Every redraw
 * renders into the single picture_ and passes it to show_. show_ stays empty until start, so a
 * redraw before start only renders.
 */
#include "tools/tilegame/session/game_session.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "tools/tilegame/core/board_file.h"
#include "tools/tilegame/core/event_log.h"
#include "tools/tilegame/render/board_renderer.h"

namespace tilegame {

namespace {

// Flushed line by line, so whatever reads standard output gets each event as soon as it happens.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Microseconds since the clock's epoch, reduced modulo 1000000007, so the seed lies in
// 0..1000000006.
std::uint64_t clockSeed() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) %
         1000000007u;
}

}  // namespace

// Returns null with exitStatus 2 for a bad option or a layout file error, and 0 after printing the
// usage for --help.
std::unique_ptr<GameSession> GameSession::fromCommandLine(const std::vector<std::string>& args,
                                                          int& exitStatus) {
  std::string error;
  auto options = parseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "tilegame: %s\n%s", error.c_str(), kUsage);
    exitStatus = 2;
    return nullptr;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    exitStatus = 0;
    return nullptr;
  }
  std::optional<Grid> layout;
  if (!options->layoutFile.empty()) {
    layout = readLayoutFile(options->layoutFile, error);
    if (!layout) {
      std::fprintf(stderr, "tilegame: %s\n", error.c_str());
      exitStatus = 2;
      return nullptr;
    }
  }
  // value_or always evaluates its argument, so clockSeed runs even when --seed was given; its
  // result is then unused.
  const std::uint64_t seed = options->seed.value_or(clockSeed());
  auto game = layout ? std::make_unique<Game>(seed, *layout) : std::make_unique<Game>(seed);
  // fromLayout records whether a layout file gave the board, which startLines reports.
  return std::make_unique<GameSession>(*options, seed, std::move(game), layout.has_value());
}

GameSession::GameSession(Options options, std::uint64_t seed, std::unique_ptr<Game> game,
                         bool fromLayout)
    : options_(std::move(options)),
      seed_(seed),
      game_(std::move(game)),
      fromLayout_(fromLayout),
      picture_(kWindowWidth, kWindowHeight) {}

void GameSession::start(Show show) {
  show_ = std::move(show);
  // The start lines go out first, and the board line only after the first picture has been shown.
  for (const std::string& line : startLines(seed_, fromLayout_, game_->dealtAtStart())) say(line);
  redraw();
  say(boardLine(game_->grid()));
}

void GameSession::click(int x, int y) {
  auto cell = cellAt(x, y);
  // Points off the board, such as the margins or the score strip, are ignored: nothing is played,
  // drawn or logged.
  if (!cell) return;
  ClickOutcome outcome = game_->click(*cell);
  redraw();
  // The lines go out once the picture they describe is on the screen.
  for (const std::string& line : clickLines(outcome)) say(line);
  // The board line follows the click lines only when the outcome reports a changed board.
  if (outcome.boardChanged()) say(boardLine(game_->grid()));
}

void GameSession::redraw() {
  renderBoard(picture_, game_->grid(), game_->selected(), game_->score());
  if (show_) show_(picture_);
}

}  // namespace tilegame
