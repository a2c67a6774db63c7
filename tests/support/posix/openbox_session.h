// A window manager for one test: openbox on a test's own X display, with a configuration file
// written for the run (a larger title font gives a taller frame), ended when the object goes.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class ChildProcess;

// The face of the title bars.
inline constexpr const char* kTitleFontFamily = "Noto Sans CJK TC";

class OpenboxSession {
 public:
  struct Options {
    int titleFontSize = 0;  // 0: the theme's own size
  };
  // Starts openbox on `displayName` and waits until it manages the screen.
  explicit OpenboxSession(const std::string& displayName, Options options);
  explicit OpenboxSession(const std::string& displayName)
      : OpenboxSession(displayName, Options{}) {}
  ~OpenboxSession();
  OpenboxSession(const OpenboxSession&) = delete;
  OpenboxSession& operator=(const OpenboxSession&) = delete;

  // True once openbox has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
  bool ok() const { return ready_; }
  std::string stderrText() const;

 private:
  std::string configDir_;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

}  // namespace testsupport
