#include "lumora/app/win32/lumora_dlg.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lumora/app/win32/about_dlg.h"
#include "lumora/app/win32/owned_windows.h"
#include "lumora/app/win32/resource.h"
#include "lumora/app/win32/string_table.h"
#include "lumora/core/recorder.h"
#include "lumora/platform/win32/wide_text.h"

namespace lumora {

namespace {
// Timer id of the stats overlay; it ticks twice a second while the overlay is shown, and WM_TIMER
// is dispatched on this id.
constexpr UINT_PTR kOverlayTimer = 1;
constexpr UINT kOverlayIntervalMs = 500;
}  // namespace

CLumoraDlg::CLumoraDlg(std::atomic<bool>& snapshotRequested)
    : Dialog(IDD_LUMORA_DIALOG, nullptr), snapshotRequested_(snapshotRequested) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  m_hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
  // The small icon, at the system's small-icon size; LR_SHARED leaves it to the system to free. If
  // it fails to load, the big icon is used as the small one.
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

CLumoraDlg::~CLumoraDlg() {
  DestroyWindow();
  video_.detach();
}

void CLumoraDlg::DoDataExchange() {
  m_checkTopMost = item(IDC_TOPMOST);
}

BOOL CLumoraDlg::OnInitDialog() {
  if (HMENU pSysMenu = GetSystemMenu(hwnd(), FALSE)) {
    // The viewer's own switches come first, so that the about and always-on-top items keep
    // their places at the end of the menu.
    reconnect_ = reconnectAtStart;
    AppendMenuW(pSysMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(pSysMenu, MF_STRING | (reconnect_ ? MF_CHECKED : MF_UNCHECKED), IDM_RECONNECT,
                loadString(IDS_RECONNECT).c_str());
    AppendMenuW(pSysMenu, MF_STRING | MF_UNCHECKED, IDM_RECORD, loadString(IDS_RECORD).c_str());
    std::wstring strAboutMenu = loadString(IDS_ABOUTBOX);
    // An empty string means the resource is missing; then neither the separator nor the item is
    // added.
    if (!strAboutMenu.empty()) {
      AppendMenuW(pSysMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(pSysMenu, MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
    }
    strAboutMenu = loadString(IDS_TOPMOST);
    if (!strAboutMenu.empty()) {
      AppendMenuW(pSysMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(pSysMenu, MF_STRING | MF_CHECKED, IDM_TOPMOST, strAboutMenu.c_str());
    }
  }
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(smallIcon_ ? smallIcon_ : m_hIcon));

  // The check box, the menu check and m_bTopMost all start on, to match the window placed on top
  // here.
  SendMessageW(m_checkTopMost, BM_SETCHECK, BST_CHECKED, 0);
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  m_bTopMost = true;

  // The video area also takes a double click as a snapshot request: with the notify style the
  // static control reports it (STN_DBLCLK).
  HWND video = item(IDC_VIDEO);
  SetWindowLongPtrW(video, GWL_STYLE, GetWindowLongPtrW(video, GWL_STYLE) | SS_NOTIFY);
  video_.attach(video);
  video_.setStreamStats(&stats_);

  // Last, so the receive thread starts only once the window, the video control and the stats are
  // set up.
  if (startReceiveThread) startReceiveThread(*this);
  return TRUE;
}

void CLumoraDlg::OnSysCommand(UINT nID, LPARAM) {
  // System command ids carry flags in their low four bits, so the about item is compared with
  // those bits masked off.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout(hwnd());
    dlgAbout.DoModal();
  } else if (nID == IDM_TOPMOST) {
    HMENU pSysMenu = GetSystemMenu(hwnd(), FALSE);
    if (m_bTopMost) {
      if (pSysMenu) CheckMenuItem(pSysMenu, IDM_TOPMOST, MF_BYCOMMAND | MF_UNCHECKED);
      SetWindowPos(hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      m_bTopMost = false;
    } else {
      if (pSysMenu) CheckMenuItem(pSysMenu, IDM_TOPMOST, MF_BYCOMMAND | MF_CHECKED);
      SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      m_bTopMost = true;
    }
  } else if (nID == IDM_RECONNECT) {
    toggleReconnect();
  } else if (nID == IDM_RECORD) {
    toggleRecording();
  }
}

void CLumoraDlg::toggleRecording() {
  const bool on = !recording_;
  if (onRecordingChanged) onRecordingChanged(on);
  showRecording(on);
}

void CLumoraDlg::showRecording(bool on) {
  recording_ = on;
  if (HMENU menu = GetSystemMenu(hwnd(), FALSE))
    CheckMenuItem(menu, IDM_RECORD, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  video_.setRecordingMark(on);
  if (!streamTitle_.empty())
    SetWindowTextW(hwnd(), toWide(recordingTitle(streamTitle_, on)).c_str());
}

void CLumoraDlg::setStreamTitle(const std::string& title) {
  streamTitle_ = title;
  // The title is kept even while recording is off, so a later showRecording can add or drop the
  // suffix.
  SetWindowTextW(hwnd(), toWide(recordingTitle(title, recording_)).c_str());
}

void CLumoraDlg::toggleReconnect() {
  reconnect_ = !reconnect_;
  if (HMENU menu = GetSystemMenu(hwnd(), FALSE))
    CheckMenuItem(menu, IDM_RECONNECT, MF_BYCOMMAND | (reconnect_ ? MF_CHECKED : MF_UNCHECKED));
  if (onReconnectChanged) onReconnectChanged(reconnect_);
}

void CLumoraDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  // Only runs while the window is minimised, since OnMessage passes WM_PAINT on otherwise. The
  // icon is drawn centred: a 200 by 100 client area and a 32-pixel icon give x = (200 - 32 + 1) /
  // 2 = 84 and y = (100 - 32 + 1) / 2 = 34.
  SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(hwnd(), &rect);
  const int x = (rect.right - rect.left - cxIcon + 1) / 2;
  const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(hwnd(), &ps);
}

bool CLumoraDlg::OnCommand(int id, int code, HWND) {
  // Checked before the BN_CLICKED filter, because the double click comes with its own notification
  // code.
  if (id == IDC_VIDEO && code == STN_DBLCLK) {
    OnSnapshotRequest();
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_SNAPSHOT:
      OnSnapshotRequest();
      return true;
    case IDC_TOPMOST:
      OnCheckTopMost();
      return true;
    case IDC_SENDFILE:
      OnSendFile();
      return true;
    default:
      return false;
  }
}

INT_PTR CLumoraDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // handled starts true and is reset at the end, so every case that breaks out of the switch
  // passes the message on, WM_DPICHANGED included after its refit.
  handled = true;
  switch (message) {
    case WM_SYSCOMMAND: {
      const UINT nID = UINT(wParam);
      // Only the viewer's own items are taken here; every other system command goes to the default
      // handling.
      if ((nID & 0xFFF0) == IDM_ABOUTBOX || nID == IDM_TOPMOST || nID == IDM_RECONNECT ||
          nID == IDM_RECORD) {
        OnSysCommand(nID, lParam);
        return 0;
      }
      break;  // the standard commands (move, close) as usual
    }
    case WM_PAINT:
      if (IsIconic(hwnd())) {
        OnPaint();
        return 0;
      }
      break;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_TIMER:
      if (wParam == kOverlayTimer) {
        updateStatsOverlay();
        return 0;
      }
      break;
    case WM_DPICHANGED:
      // The frame's thickness changes with the monitor's scale; the client area must still fit.
      fitToFrame();
      break;
    default:
      break;
  }
  handled = false;
  return 0;
}

bool CLumoraDlg::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != 'I' && msg.wParam != 'R')) return false;
  if (!msg.hwnd || GetAncestor(msg.hwnd, GA_ROOT) != hwnd()) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0)
    return false;
  if (msg.wParam == 'I') {
    toggleStatsOverlay();
  } else {
    toggleRecording();
  }
  return true;
}

void CLumoraDlg::close(INT_PTR result) {
  // Once, though the window may be told to close again before its loop has ended.
  if (auto closing = std::exchange(onClosing, nullptr)) closing();
  // Boxes and dialogs still open over the window end with it, so their loops return.
  closeOwnedWindows(hwnd());
  // Stops the overlay timer, so that no tick arrives for a window that is being ended.
  KillTimer(hwnd(), kOverlayTimer);
  EndDialog(result);
}

void CLumoraDlg::OnCheckTopMost() {
  const bool on = SendMessageW(m_checkTopMost, BM_GETCHECK, 0, 0) != BST_UNCHECKED;
  SetWindowPos(hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
}

void CLumoraDlg::OnSendFile() {
  if (runFileTransfer) runFileTransfer(*this);
}

void CLumoraDlg::moveVideoControl(int x, int y, int width, int height) {
  MoveWindow(video_.hwnd(), x, y, width, height, TRUE);
}

void CLumoraDlg::setOuterSize(int width, int height) {
  requestedOuter_ = SIZE{width, height};
  fitToFrame();
}

// The client area must hold the video control whole: the frame the system draws around it is
// measured for the window's style and monitor (AdjustWindowRectExForDpi), and the window grows
// beyond the asked-for outer size where that frame is thicker than it allows for.
void CLumoraDlg::fitToFrame() {
  // Nothing is resized until a size has been asked for and the video control is attached.
  if (requestedOuter_.cx <= 0 || requestedOuter_.cy <= 0 || !video_.hwnd()) return;
  RECT video;
  GetWindowRect(video_.hwnd(), &video);
  // Converts the control's screen rectangle to client coordinates; its right and bottom edges are
  // then the client size the window must hold, at least 1 by 1.
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&video), 2);
  RECT needed{0, 0, std::max<LONG>(1, video.right), std::max<LONG>(1, video.bottom)};
  const DWORD style = DWORD(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE));
  const UINT dpi = GetDpiForWindow(hwnd());
  // When there is no DPI, or the DPI-aware call fails, the frame is measured at the system DPI
  // instead.
  if (!(dpi && AdjustWindowRectExForDpi(&needed, style, FALSE, exStyle, dpi)))
    AdjustWindowRectEx(&needed, style, FALSE, exStyle);
  // Each side takes the larger of the asked size and the needed one: asked 640 by 480 and needed
  // 656 by 519, the window becomes 656 by 519.
  const int width = std::max<int>(requestedOuter_.cx, needed.right - needed.left);
  const int height = std::max<int>(requestedOuter_.cy, needed.bottom - needed.top);
  SetWindowPos(hwnd(), nullptr, 0, 0, width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void CLumoraDlg::toggleStatsOverlay() {
  if (overlayOn_) {
    overlayOn_ = false;
    KillTimer(hwnd(), kOverlayTimer);
    video_.setOverlayText(std::wstring());
    return;
  }
  overlayOn_ = true;
  // The first text has no rates yet; the reading taken here is the base for the rates at the first
  // tick.
  lastReading_ = stats_.read();
  SetTimer(hwnd(), kOverlayTimer, kOverlayIntervalMs, nullptr);
  video_.setOverlayText(toWide(overlayText(lastReading_, StreamRates{})));
}

void CLumoraDlg::updateStatsOverlay() {
  const StreamStats::Reading now = stats_.read();
  // The rates cover the span since the previous reading, about one interval of 500 ms.
  video_.setOverlayText(toWide(overlayText(now, ratesBetween(lastReading_, now))));
  lastReading_ = now;
}

}  // namespace lumora
