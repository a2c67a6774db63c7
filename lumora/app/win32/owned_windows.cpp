/*
 * Closes every window of the calling thread that a given window owns, by walking each window's
 * owner chain and posting it WM_CLOSE.
 */
#include "lumora/app/win32/owned_windows.h"

namespace lumora {

namespace {
// Walks up the chain, so an owner's owner counts too.
bool isOwnedBy(HWND window, HWND owner) {
  for (HWND w = GetWindow(window, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
    if (w == owner) return true;
  return false;
}
}  // namespace

void closeOwnedWindows(HWND owner) {
  if (!owner) return;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        if (isOwnedBy(window, reinterpret_cast<HWND>(param))) PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(owner));
}

}  // namespace lumora
