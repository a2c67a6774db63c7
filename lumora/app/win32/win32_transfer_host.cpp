#include "lumora/app/win32/win32_transfer_host.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "lumora/app/win32/owned_windows.h"
#include "lumora/core/message_texts.h"
#include "lumora/platform/win32/ansi_file_name.h"
#include "lumora/platform/win32/wide_text.h"

namespace lumora {

namespace {
constexpr DWORD kPathBufferChars = 32768;  // the longest path Windows has
}

Win32TransferHost::Win32TransferHost(HWND owner, std::wstring caption, std::function<void()> onStop)
    : owner_(owner), caption_(std::move(caption)), onStop_(std::move(onStop)) {}

Win32TransferHost::~Win32TransferHost() {
  destroyProgress();
}

std::optional<ChosenFile> Win32TransferHost::chooseFile() {
  // Shared with the work: the Open dialog's loop may outlast a call that a close has ended.
  auto chosen = std::make_shared<std::optional<ChosenFile>>();
  const bool ran = ui_.call([this, chosen] {
    std::vector<wchar_t> path(kPathBufferChars, L'\0');
    // Pairs of a shown name and its patterns, each ended by a null; the string's own null ends
    // the list.
    const std::wstring filter = toWide(kAllFilesFilter) + L'\0' + L"*.*" + L'\0';
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = kPathBufferChars;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return;
    const std::wstring full(path.data());
    const std::wstring name = ofn.nFileOffset < full.size() ? full.substr(ofn.nFileOffset) : full;
    *chosen = ChosenFile{toUtf8(full), toAnsiFileName(toUtf8(name))};
  });
  if (!ran) return std::nullopt;
  return *chosen;
}

void Win32TransferHost::showProgress(const std::string& path) {
  ui_.call([this, wide = toWide(path)] {
    destroyProgress();
    auto dialog = std::make_unique<CSendFileDlg>(owner_);
    dialog->m_strFile = wide;
    dialog->progressPosition = &position_;
    dialog->onStopRequested = [this] {
      cancelled_.store(true);
      if (onStop_) onStop_();
      // The owner takes input again before the window hides, so the activation goes back to it.
      enableOwner();
    };
    if (!dialog->Create()) return;
    // At the top-left corner of the main window's client area, as its template places it.
    POINT origin{0, 0};
    ClientToScreen(owner_, &origin);
    SetWindowPos(dialog->hwnd(), nullptr, origin.x, origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Modal: the main window takes no input until the transfer has ended.
    if (IsWindowEnabled(owner_)) {
      EnableWindow(owner_, FALSE);
      ownerDisabled_ = true;
    }
    ShowWindow(dialog->hwnd(), SW_SHOW);
    progress_ = std::move(dialog);
  });
}

void Win32TransferHost::setProgressRange(int maximum) {
  ui_.post([this, maximum] {
    if (progress_) SendMessageW(progress_->m_progress, PBM_SETRANGE32, 0, maximum);
  });
}

// No message per chunk: a flood of posted messages would keep input and painting from the
// user-interface thread (both come only when no posted message waits).
void Win32TransferHost::setProgressPosition(int position) {
  position_.store(position);
}

void Win32TransferHost::closeProgress() {
  ui_.call([this] { destroyProgress(); });
}

void Win32TransferHost::destroyProgress() {
  // The owner is enabled before the window goes, so that it gets the activation back.
  enableOwner();
  if (!progress_) return;
  progress_->onStopRequested = nullptr;
  progress_.reset();
}

void Win32TransferHost::enableOwner() {
  if (!ownerDisabled_) return;
  EnableWindow(owner_, TRUE);
  ownerDisabled_ = false;
}

void Win32TransferHost::showMessage(const std::string& text) {
  ui_.call([this, wide = toWide(text)] {
    // The progress window owns the box while it is on screen; once a cancel has hidden it, a
    // box it owned would stand beside a window nobody sees.
    HWND boxOwner = progress_ && IsWindowVisible(progress_->hwnd()) ? progress_->hwnd() : owner_;
    MessageBoxW(boxOwner, wide.c_str(), caption_.c_str(), MB_OK | MB_ICONWARNING);
  });
}

void Win32TransferHost::stop() {
  cancelled_.store(true);
  ui_.shutDown();
  closeOwnedWindows(owner_);
  if (progress_) ShowWindow(progress_->hwnd(), SW_HIDE);
}

}  // namespace lumora
