// The user-interface effects of one file transfer: the Open dialog, the progress window and the
// message boxes.
// Threading: the transfer may run on a worker thread while the user-interface thread shows the
// progress window; every call waits until the user-interface thread has carried it out
// (showMessage: until the box is dismissed), except the progress updates, which do not wait.
#pragma once

#include <optional>
#include <string>

namespace lumora {

struct ChosenFile {
  std::string path;  // full path
  std::string name;  // file name without its directory
};

class TransferHost {
 public:
  virtual ~TransferHost() = default;
  // The Open dialog, its one filter kAllFilesFilter; nothing when it is cancelled or closed.
  virtual std::optional<ChosenFile> chooseFile() = 0;
  // The progress window, showing the full path; open until closeProgress().
  virtual void showProgress(const std::string& path) = 0;
  virtual void setProgressRange(int maximum) = 0;  // the range is 0 to maximum
  virtual void setProgressPosition(int position) = 0;
  virtual void closeProgress() = 0;
  // True once the user has asked to cancel in the progress window.
  virtual bool cancelRequested() = 0;
  // A message box with the program's caption, the warning icon and an OK button.
  virtual void showMessage(const std::string& text) = 0;
};

}  // namespace lumora
