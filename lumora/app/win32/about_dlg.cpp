/*
 * Centres the about box over its owner when it opens, kept inside the work area of the owner's
 * monitor.
 */
#include "lumora/app/win32/about_dlg.h"

#include "lumora/app/win32/resource.h"

namespace lumora {

CAboutDlg::CAboutDlg(HWND owner) : Dialog(IDD_ABOUTBOX, owner) {}

BOOL CAboutDlg::OnInitDialog() {
  RECT box;
  RECT over;
  GetWindowRect(hwnd(), &box);
  if (owner() && GetWindowRect(owner(), &over)) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // For example, an owner from 100 to 900 and a 300-wide box give x = 100 + (800 - 300) / 2 =
    // 350.
    int x = over.left + ((over.right - over.left) - width) / 2;
    int y = over.top + ((over.bottom - over.top) - height) / 2;
    // Kept on the work area of the owner's monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(owner(), MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& work = monitor.rcWork;
      // Right and bottom are clamped before left and top, so a box larger than the work area sits
      // at the work area's top-left corner.
      if (x + width > work.right) x = work.right - width;
      if (y + height > work.bottom) y = work.bottom - height;
      if (x < work.left) x = work.left;
      if (y < work.top) y = work.top;
    }
    SetWindowPos(hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

}  // namespace lumora
