// The screen of a test's own mutter (GnomeSession with pipewire), seen and driven from outside
// as a person would: the monitor recorded through mutter's screen cast API into a PipeWire
// stream, the cursor hidden, whose newest frame is kept; pointer and keyboard input through
// mutter's remote desktop API, linked to that recording, with no consent asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class MutterScreen {
 public:
  struct Frame {
    int width = 0;
    int height = 0;
    std::uint64_t sequence = 0;         // counts the frames received, from 1
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top-down
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  };

  MutterScreen(const std::string& busAddress, const std::string& runtimeDir);
  ~MutterScreen();
  MutterScreen(const MutterScreen&) = delete;
  MutterScreen& operator=(const MutterScreen&) = delete;

  // True once the recording runs and its first frame has come; otherwise reason() says why.
  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

  // The newest frame. Frames come only when the screen changes.
  Frame latest() const;
  // The first frame newer than `after`, within `bound`.
  std::optional<Frame> newerThan(std::uint64_t after, std::chrono::milliseconds bound) const;

  // Pointer at a point of the monitor (its pixels); buttons are evdev codes.
  static constexpr int kLeftButton = 0x110;
  static constexpr int kRightButton = 0x111;
  void moveTo(double x, double y);
  void click(double x, double y, int button = kLeftButton);
  // A key by its X keysym, pressed and released; `held` keysyms are held around it.
  void key(unsigned keysym, const std::vector<unsigned>& held = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string reason_;
};

}  // namespace testsupport
