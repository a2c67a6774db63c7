// A viewer without windows for the fuzz targets: a host that checks every call the display
// makes against the drawing it prepared, and a snapshot writer that checks every file's bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/trace_sink.h"
#include "lumora/core/viewer_host.h"

namespace lumora::testing {

inline std::size_t paddedRow(std::int64_t width) {
  return std::size_t((width * 3 + 3) / 4 * 4);
}
inline std::size_t rowCount(std::int64_t height) {
  return std::size_t(height < 0 ? -height : height);
}

class HeadlessHost : public lumora::ViewerHost {
 public:
  // When `rearmSnapshots` is set, every drawn frame asks for a snapshot of the next one.
  HeadlessHost(std::atomic<bool>& snapshotRequested, bool rearmSnapshots)
      : snapshotRequested_(snapshotRequested), rearm_(rearmSnapshots) {}

  void setTitle(const std::string& title) override { FUZZ_CHECK(!title.empty()); }
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void moveVideoControl(int x, int y, int width, int height) override {
    FUZZ_CHECK(x == 0 && y == 25 && width > 0 && height > 0);
  }
  void sizeMainWindow(int outerWidth, int outerHeight) override {
    FUZZ_CHECK(outerWidth > 7 && outerHeight > 50);
  }
  bool beginDrawing(int width, int height) override {
    FUZZ_CHECK(!drawing_);
    FUZZ_CHECK(width > 0 && height != 0);
    drawing_ = true;
    width_ = width;
    height_ = height;
    return true;
  }
  void endDrawing() override {
    FUZZ_CHECK(drawing_);
    drawing_ = false;
  }
  std::shared_ptr<lumora::DecodedPicture> lendPicture() override {
    return std::make_shared<lumora::DecodedPicture>();
  }
  // Converts every picture, as a paint would.
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> picture, int width,
                      int height) override {
    FUZZ_CHECK(drawing_);
    FUZZ_CHECK(width == width_ && height == height_);
    FUZZ_CHECK(picture && picture->width() == width &&
               std::size_t(picture->rows()) == rowCount(height));
    pixels_.assign(paddedRow(width) * rowCount(height), 0);
    FUZZ_CHECK(picture->toBgr(pixels_, paddedRow(width), height > 0));
    ++framesPresented;
    if (rearm_) snapshotRequested_.store(true);
    return true;
  }

  // Every frame is converted here, so every one is wanted.
  bool pictureWanted() override { return true; }
  // No screen: the status goes nowhere.
  void showStatus(const std::string&) override {}

  bool drawingOpen() const { return drawing_; }

  std::vector<std::string> messages;
  long framesPresented = 0;

 private:
  std::atomic<bool>& snapshotRequested_;
  bool rearm_;
  bool drawing_ = false;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// Checks that a snapshot file is a complete 24-bit bitmap of the size its header gives.
inline void checkSnapshotBytes(std::span<const std::uint8_t> file) {
  FUZZ_CHECK(file.size() >= 54);
  FUZZ_CHECK(file[0] == 'B' && file[1] == 'M');
  FUZZ_CHECK(lumora::readLe32(file, 2) == file.size());
  FUZZ_CHECK(lumora::readLe32(file, 10) == 54);
  const std::int32_t width = std::int32_t(lumora::readLe32(file, 18));
  const std::int32_t height = std::int32_t(lumora::readLe32(file, 22));
  FUZZ_CHECK(width > 0 && height != 0);
  FUZZ_CHECK(lumora::readLe16(file, 28) == 24);
  FUZZ_CHECK(lumora::readLe32(file, 30) == 0);
  const std::size_t pixels = paddedRow(width) * rowCount(height);
  FUZZ_CHECK(lumora::readLe32(file, 34) == pixels);
  FUZZ_CHECK(file.size() == 54 + pixels);
}

class CheckingSnapshotWriter : public lumora::SnapshotFileWriter {
 public:
  std::string fullPath(const std::string& fileName) override { return "/snapshots/" + fileName; }
  bool write(const std::string& fileName, std::span<const std::uint8_t> bytes) override {
    FUZZ_CHECK(!fileName.empty() && fileName.find('/') == std::string::npos);
    FUZZ_CHECK(fileName != "." && fileName != "..");
    checkSnapshotBytes(bytes);
    names.push_back(fileName);
    lastFile.assign(bytes.begin(), bytes.end());
    return true;
  }
  std::vector<std::string> names;
  std::vector<std::uint8_t> lastFile;
};

class NullTrace : public lumora::TraceSink {
 public:
  void trace(std::string_view line) override { FUZZ_CHECK(!line.empty() && line.back() == '\n'); }
};

}  // namespace lumora::testing
