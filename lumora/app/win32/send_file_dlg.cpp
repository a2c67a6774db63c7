#include "lumora/app/win32/send_file_dlg.h"

#include <commctrl.h>

#include "lumora/app/win32/resource.h"

namespace lumora {

namespace {
constexpr wchar_t kPageClass[] = L"LumoraTransferPage";
constexpr COLORREF kPageGrey = RGB(0xD3, 0xD3, 0xD3);
constexpr int kPageMargin = 8;
constexpr int kPageButtonWidth = 100;
constexpr int kTextRowHeight = 75;
constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionIntervalMs = 50;

// The page: grey, and its buttons' clicks taken to the dialog as its OK and Cancel.
LRESULT CALLBACK pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(page, &area);
      auto brush = reinterpret_cast<HBRUSH>(GetWindowLongPtrW(page, GWLP_USERDATA));
      FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
      return 1;
    }
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), kPageGrey);
      return GetWindowLongPtrW(page, GWLP_USERDATA);
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam) == IDC_PAGE_OK ? IDOK : IDCANCEL;
        SendMessageW(GetParent(page), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return 0;
      }
      break;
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

HWND makeChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id,
               RECT where, HFONT font) {
  HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, where.left, where.top,
                               where.right - where.left, where.bottom - where.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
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

// The page lies under the template's controls (it clips them out of its painting), so the path
// and the progress bar stay visible over it.
void CSendFileDlg::makePage() {
  registerPageClass();
  pageBrush_ = CreateSolidBrush(kPageGrey);
  RECT area;
  GetClientRect(hwnd(), &area);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
  page_ =
      CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"",
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, area.right,
                      area.bottom, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PAGE)),
                      GetModuleHandleW(nullptr), nullptr);
  if (!page_) return;
  SetWindowLongPtrW(page_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pageBrush_));
  SetWindowPos(page_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  HDC dc = GetDC(page_);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(page_, dc);
  const int buttonHeight = metrics.tmHeight + 10;
  const int right = area.right - kPageMargin;
  int y = kPageMargin;
  makeChild(page_, L"BUTTON", L"OK", BS_PUSHBUTTON | WS_TABSTOP, IDC_PAGE_OK,
            {right - kPageButtonWidth, y, right, y + buttonHeight}, font);
  y += buttonHeight;
  makeChild(page_, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDC_PAGE_CANCEL,
            {right - kPageButtonWidth, y, right, y + buttonHeight}, font);
  y += buttonHeight;
  // The text at the bottom of its 75-pixel row, centred.
  const int textTop = y + kTextRowHeight - metrics.tmHeight;
  makeChild(page_, L"STATIC", L"TODO: Place controls here.", SS_CENTER | SS_NOPREFIX, IDC_PAGE_TEXT,
            {kPageMargin, textTop, area.right - kPageMargin, textTop + metrics.tmHeight}, font);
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
