// A fresh folder under the system's temporary folder, made the current folder for one test and
// removed with everything in it afterwards.
#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace lumora::testing {

// Each object makes the new folder the current one and remembers the folder that was current
// before. When two objects exist at once, the later one must go first: otherwise it restores a
// folder that has already been removed.
class TempCurrentFolder {
 public:
  TempCurrentFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    // Process id, milliseconds since boot and a counter shared by every object in the process make
    // the name, so two objects made within the same tick still get different folders.
    path_ = std::filesystem::path(base) /
            (L"lumora-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter()++));
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempCurrentFolder() {
    std::error_code ec;
    // The old current folder comes back before removal, because Windows refuses to delete a folder
    // while it is a current folder. Errors land in ec, so the destructor never throws.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempCurrentFolder(const TempCurrentFolder&) = delete;
  TempCurrentFolder& operator=(const TempCurrentFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Only direct entries are listed, sorted so that tests compare against a fixed list whatever
  // order the folder yields.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> out;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      out.push_back(e.path().filename().wstring());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace lumora::testing
