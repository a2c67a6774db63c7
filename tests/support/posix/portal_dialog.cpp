#include "portal_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "mutter_desktop.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
// No frame for this long: the screen may hold a change back (see MutterDesktop::nudge).
constexpr std::chrono::milliseconds kQuiet{250};

struct Channels {
  int r, g, b;
};

Channels channels(const zoo::Frame& frame, int x, int y) {
  zoo::Color c = zoo::framePixel(frame, x, y);
  return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

bool near(Channels c, Channels reference, int tolerance) {
  return std::abs(c.r - reference.r) <= tolerance && std::abs(c.g - reference.g) <= tolerance &&
         std::abs(c.b - reference.b) <= tolerance;
}

// Adwaita's colours as GTK 4 draws them in the portal's dialog.
constexpr Channels kAccentBlue{53, 132, 228};   // suggested action, the switch's track when on
constexpr Channels kButtonGrey{217, 217, 217};  // a plain header button

// The accent plain or lighter under the pointer ((73, 144, 231) on a hovered Share button).
bool isAccent(Channels c) {
  return near(c, kAccentBlue, 24) && c.b - c.r > 120;
}

// A switch's track when off (grey, lighter when hovered) or on (the accent).
bool isTrack(Channels c) {
  bool grey = c.r == c.g && c.g == c.b && c.r >= 200 && c.r <= 230;
  return grey || isAccent(c);
}

struct Box {
  int left, top, right, bottom;  // inclusive
  ScreenPoint centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

// The topmost wide run of the accent colour (plain or hovered) and the rows below it that
// continue it.
std::optional<Box> findShareButton(const zoo::Frame& f) {
  for (int y = 0; y < f.height; ++y) {
    int runStart = -1;
    for (int x = 0; x <= f.width; ++x) {
      bool blue = x < f.width && isAccent(channels(f, x, y));
      if (blue && runStart < 0) runStart = x;
      if (!blue && runStart >= 0) {
        if (x - runStart >= 40) {
          Box box{runStart, y, x - 1, y};
          while (box.bottom + 1 < f.height &&
                 isAccent(channels(f, (box.left + box.right) / 2, box.bottom + 1)))
            ++box.bottom;
          // Text inside the button breaks the column; look at the button's left margin instead.
          while (box.bottom + 1 < f.height && isAccent(channels(f, box.left + 3, box.bottom + 1)))
            ++box.bottom;
          if (box.bottom - box.top >= 15) return box;
        }
        runStart = -1;
      }
    }
  }
  return std::nullopt;
}

// The first run of plain-button grey left of the Share button, on a row above the texts.
std::optional<Box> findCancelButton(const zoo::Frame& f, const Box& share) {
  int y = share.top + 3;
  int end = -1;
  for (int x = share.left - 1; x >= std::max(0, share.left - 700); --x) {
    bool grey = near(channels(f, x, y), kButtonGrey, 4);
    if (grey && end < 0) end = x;
    if (!grey && end >= 0) {
      if (end - x >= 30) return Box{x + 1, share.top, end, share.bottom};
      end = -1;
    }
  }
  return std::nullopt;
}

// The switch below the header: a band of at least 12 rows, each with a short run of track
// pixels, right of the dialog's middle and left of the Share button's right edge.
std::optional<std::pair<Box, bool>> findSwitch(const zoo::Frame& f, const Box& share) {
  int left = std::max(0, share.right - 160), right = share.right;
  int bandTop = -1;
  Box band{right, 0, left, 0};
  int blue = 0;
  for (int y = share.bottom + 10; y < std::min(f.height, share.bottom + 500); ++y) {
    int count = 0, first = right, last = left, rowBlue = 0;
    for (int x = left; x < right; ++x) {
      Channels c = channels(f, x, y);
      if (!isTrack(c)) continue;
      ++count;
      if (isAccent(c)) ++rowBlue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
    bool switchRow = count >= 8 && count <= 70 && last - first <= 70;
    if (switchRow) {
      if (bandTop < 0) {
        bandTop = y;
        band = Box{first, y, last, y};
        blue = 0;
      }
      band.left = std::min(band.left, first);
      band.right = std::max(band.right, last);
      band.bottom = y;
      blue += rowBlue;
    } else if (bandTop >= 0) {
      if (band.bottom - band.top >= 11) return std::pair{band, blue > 0};
      bandTop = -1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PortalDialog> findPortalDialog(const zoo::Frame& frame) {
  if (!zoo::frameIsWhole(frame)) return std::nullopt;
  auto share = findShareButton(frame);
  if (!share) return std::nullopt;
  PortalDialog dialog{share->centre(), std::nullopt, std::nullopt, false};
  if (auto cancel = findCancelButton(frame, *share)) dialog.cancel = cancel->centre();
  if (auto sw = findSwitch(frame, *share)) {
    dialog.interactionSwitch = sw->first.centre();
    dialog.interactionOn = sw->second;
  }
  return dialog;
}

std::optional<PortalDialog> waitForPortalDialog(MutterDesktop& desktop,
                                                std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    std::uint64_t seen = desktop.frameCount();
    if (auto dialog = findPortalDialog(desktop.frame())) return dialog;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
    if (!desktop.waitForFrameAfter(seen, std::min(left, kQuiet))) desktop.nudge();
  }
}

bool answerPortalDialog(MutterDesktop& desktop, DialogAnswer answer,
                        std::chrono::milliseconds timeout, std::string& error) {
  const bool share = answer != DialogAnswer::kCancel;
  auto dialog = waitForPortalDialog(desktop, timeout);
  if (!dialog) {
    error = "no sharing dialog of the portal on the screen";
    return false;
  }
  if (answer == DialogAnswer::kShare && dialog->interactionSwitch && !dialog->interactionOn) {
    desktop.click(dialog->interactionSwitch->x, dialog->interactionSwitch->y);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::uint64_t seen = desktop.frameCount();
      auto now = findPortalDialog(desktop.frame());
      if (now && now->interactionOn) break;
      if (Clock::now() >= deadline) {
        error = "the dialog's remote interaction switch did not turn on";
        return false;
      }
      if (!desktop.waitForFrameAfter(seen, kQuiet)) desktop.nudge();
    }
  }
  if (!share && !dialog->cancel) {
    error = "the dialog's Cancel button is covered";
    return false;
  }
  ScreenPoint button = share ? dialog->share : *dialog->cancel;
  desktop.click(button.x, button.y);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::uint64_t seen = desktop.frameCount();
    if (!findPortalDialog(desktop.frame())) return true;
    if (Clock::now() >= deadline) {
      error = std::string("the dialog stayed after a click on ") + (share ? "Share" : "Cancel");
      return false;
    }
    if (!desktop.waitForFrameAfter(seen, kQuiet)) desktop.nudge();
  }
}

}  // namespace testsupport
