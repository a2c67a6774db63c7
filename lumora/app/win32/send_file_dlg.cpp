#include "lumora/app/win32/send_file_dlg.h"

#include <commctrl.h>

#include "lumora/app/win32/resource.h"

namespace lumora {

namespace {
constexpr wchar_t kPageClass[] = L"LumoraTransferPage";
constexpr COLORREF kPageGrey = RGB(0xD3, 0xD3, 0xD3);
constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionIntervalMs = 50;

// The page: the window's grey background.
LRESULT CALLBACK pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(page, &area);
      auto brush = reinterpret_cast<HBRUSH>(GetWindowLongPtrW(page, GWLP_USERDATA));
      FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
      return 1;
    }
    default:
      break;
  }
  return DefWindowProcW(page, message, wParam, lParam);
}

void registerPageClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPageClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

CSendFileDlg::CSendFileDlg(HWND owner) : Dialog(IDD_SENDFILE, owner) {}

CSendFileDlg::~CSendFileDlg() {
  DestroyWindow();
  if (pageBrush_) DeleteObject(pageBrush_);
}

void CSendFileDlg::DoDataExchange() {
  SetDlgItemTextW(hwnd(), IDC_FILE, m_strFile.c_str());
  m_progress = item(IDC_PROGRESS);
}

BOOL CSendFileDlg::OnInitDialog() {
  SendMessageW(m_progress, PBM_SETRANGE32, 0, 100);
  SendMessageW(m_progress, PBM_SETPOS, 0, 0);
  makePage();
  SetTimer(hwnd(), kPositionTimer, kPositionIntervalMs, nullptr);
  return TRUE;
}

// The page lies under the template's controls (it clips them out of its painting). Its own OK
// and Cancel buttons and its placeholder line are left out: both buttons would only end the
// window, which stops the transfer as 取消 does, and the template's controls fill the window,
// so they could only be drawn half under them.
void CSendFileDlg::makePage() {
  registerPageClass();
  pageBrush_ = CreateSolidBrush(kPageGrey);
  RECT area;
  GetClientRect(hwnd(), &area);
  page_ =
      CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"",
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, area.right,
                      area.bottom, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PAGE)),
                      GetModuleHandleW(nullptr), nullptr);
  if (!page_) return;
  SetWindowLongPtrW(page_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pageBrush_));
  SetWindowPos(page_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CSendFileDlg::stop() {
  if (onStopRequested) onStopRequested();
  ShowWindow(hwnd(), SW_HIDE);
}

void CSendFileDlg::showPosition() {
  const int position = progressPosition ? progressPosition->load() : -1;
  if (position < 0 || position == shownPosition_) return;
  shownPosition_ = position;
  SendMessageW(m_progress, PBM_SETPOS, WPARAM(position), 0);
}

INT_PTR CSendFileDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  if (message == WM_TIMER && wParam == kPositionTimer) {
    showPosition();
    handled = true;
    return 0;
  }
  // The template's labels and the read-only path on the page's grey.
  if ((message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG) && pageBrush_) {
    SetBkColor(reinterpret_cast<HDC>(wParam), kPageGrey);
    handled = true;
    return reinterpret_cast<INT_PTR>(pageBrush_);
  }
  handled = false;
  return 0;
}

}  // namespace lumora
