#include "zoo/platform/portal/portal_screen.h"

#include <cstdio>
#include <cstdlib>

#include "zoo/platform/portal/frame_pixels.h"
#include "zoo/platform/portal/pipewire_frames.h"
#include "zoo/platform/portal/portal_session.h"
#include "zoo/platform/portal/token_file.h"

namespace zoo {
namespace {

constexpr std::chrono::milliseconds kFirstFrameTimeout{5000};
constexpr std::chrono::milliseconds kPointerReadyBound{3000};
// mutter 43 drops a screen change that comes too soon after the frame before it (its frame rate
// limit) and sends it only with the next change. While input is recent and no frame has come for
// this long, a read nudges the pointer one pixel and back: the cursor's update makes mutter
// record the screen again.
constexpr std::chrono::milliseconds kNudgeAfterQuiet{100};
constexpr std::chrono::milliseconds kNudgeWhileInputWithin{1000};

}  // namespace

struct PortalScreen::State {
  std::unique_ptr<PortalSession> session;
  std::unique_ptr<PipeWireFrames> frames;
  Frame current;
  bool inBatch = false;
  // mutter drops the first input of a new remote-desktop session. Where the pointer's position
  // comes as metadata, open() moves it until the stream shows it moved; otherwise the first
  // motion is sent twice.
  bool inputPrimed = false;

  using Clock = std::chrono::steady_clock;
  Clock::time_point lastInput{};
  Clock::time_point lastFrame{};
  Clock::time_point lastNudge{};
  int cursorX = 0, cursorY = 0;

  void refresh() {
    const auto now = Clock::now();
    if (frames->takeNewest(current)) lastFrame = now;
    if (now - lastInput < kNudgeWhileInputWithin && now - lastFrame >= kNudgeAfterQuiet &&
        now - lastNudge >= kNudgeAfterQuiet) {
      lastNudge = now;
      session->movePointer(cursorX + (cursorX + 1 < current.width ? 1 : -1), cursorY);
      session->movePointer(cursorX, cursorY);
    }
    if (auto why = frames->ended()) {
      std::fflush(stdout);
      std::fprintf(stderr, "zoo: %s\n", why->c_str());
      std::exit(1);
    }
  }

  void primeInput(double x, double y) {
    if (inputPrimed) return;
    inputPrimed = true;
    session->movePointer(x, y);
  }
};

PortalScreen::PortalScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}
PortalScreen::~PortalScreen() = default;

std::unique_ptr<PortalScreen> PortalScreen::open(std::string& error) {
  auto state = std::make_unique<State>();
  state->session = PortalSession::open(tokenFilePath(), error);
  if (!state->session) return nullptr;
  int fd = state->session->openPipeWireRemote(error);
  if (fd < 0) return nullptr;
  state->frames = PipeWireFrames::open(fd, state->session->stream().node, error);
  if (!state->frames) return nullptr;
  if (!state->frames->waitForFrameAfter(0, kFirstFrameTimeout)) {
    auto why = state->frames->ended();
    error = why ? *why : "no frame of the shared screen within 5 s";
    return nullptr;
  }
  state->frames->takeNewest(state->current);
  state->lastFrame = State::Clock::now();
  if (state->session->cursorAsMetadata()) {
    PortalSession& session = *state->session;
    state->inputPrimed = awaitPointerInput(
        *state->frames, [&](StreamPoint p) { session.movePointer(p.x, p.y); }, state->current.width,
        state->current.height, kPointerReadyBound);
  }
  return std::unique_ptr<PortalScreen>(new PortalScreen(std::move(state)));
}

Color PortalScreen::getPixel(int x, int y) {
  if (!state_->inBatch) state_->refresh();
  return framePixel(state_->current, x, y);
}

void PortalScreen::beginBatch(ScreenRect) {
  state_->refresh();
  state_->inBatch = true;
}

void PortalScreen::endBatch() {
  state_->inBatch = false;
}

void PortalScreen::setCursorPos(int x, int y) {
  state_->primeInput(x, y);
  state_->session->movePointer(x, y);
  state_->cursorX = x;
  state_->cursorY = y;
  state_->lastInput = State::Clock::now();
}

void PortalScreen::leftButtonDown() {
  state_->session->leftButton(true);
  state_->lastInput = State::Clock::now();
}

void PortalScreen::leftButtonUp() {
  state_->session->leftButton(false);
  state_->lastInput = State::Clock::now();
}

int PortalScreen::width() const {
  return state_->current.width;
}
int PortalScreen::height() const {
  return state_->current.height;
}

std::uint64_t PortalScreen::frameCount() const {
  return state_->frames->frameCount();
}

bool PortalScreen::waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout) {
  return state_->frames->waitForFrameAfter(count, timeout);
}

std::optional<Screen::PointerReading> PortalScreen::pointer() {
  auto p = state_->frames->pointer();
  if (!p) return std::nullopt;
  return PointerReading{p->x, p->y,
                        ScreenRect{0, 0, state_->current.width, state_->current.height}};
}

}  // namespace zoo
