// A private X server for one test: Xvfb on a free display number that it picks itself
// (-displayfd), with no TCP listener; killed when the object goes.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class ChildProcess;

class XvfbDisplay {
 public:
  explicit XvfbDisplay(int width = 1024, int height = 768);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  std::string envEntry() const { return "DISPLAY=" + name_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

}  // namespace testsupport
