#include "lumora/app/win32/dialog.h"

namespace lumora {

namespace {
constexpr DWORD kDialogClassAtom = 32770;  // the system's dialog class, "#32770"
}  // namespace

Dialog::Dialog(int templateId, HWND owner) : templateId_(templateId), owner_(owner) {}

Dialog::~Dialog() {
  DestroyWindow();
}

bool Dialog::Create() {
  if (hwnd_) return true;
  ended_ = false;
  HWND made = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner_,
                                 &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
  return made != nullptr;
}

INT_PTR Dialog::DoModal() {
  // The owner takes no input while this window runs, as with any modal dialog.
  const bool ownerWasEnabled = owner_ && IsWindowEnabled(owner_);
  if (ownerWasEnabled) EnableWindow(owner_, FALSE);
  result_ = -1;
  if (Create()) {
    if (!ended_ && !IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
    pumpUntil([this] { return ended_ || !hwnd_; }, this);
  }
  // The owner is enabled again before this window goes, so that it gets the activation back.
  if (ownerWasEnabled) EnableWindow(owner_, TRUE);
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  DestroyWindow();
  return result_;
}

void Dialog::DestroyWindow() {
  if (!hwnd_) return;
  HWND window = hwnd_;
  hwnd_ = nullptr;
  SetWindowLongPtrW(window, DWLP_USER, 0);
  ::DestroyWindow(window);
}

void Dialog::EndDialog(INT_PTR result) {
  result_ = result;
  ended_ = true;
  if (hwnd_) PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the modal loop
}

bool Dialog::dispatchOne(MSG& msg, Dialog* modal) {
  if (modal && modal->hwnd_ && modal->PreTranslateMessage(msg)) return true;
  // Each dialog of the thread gets its own keyboard handling (Tab, Escape, mnemonics).
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root && GetClassLongW(root, GCW_ATOM) == kDialogClassAtom && IsDialogMessageW(root, &msg))
    return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->hwnd_ = window;
    self->DoDataExchange();
    return self->OnInitDialog();
  }
  if (!self) return FALSE;
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (self->OnCommand(id, code, reinterpret_cast<HWND>(lParam))) return TRUE;
    if (id == IDOK && code == BN_CLICKED) {
      self->OnOK();
      return TRUE;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
      self->OnCancel();
      return TRUE;
    }
    return FALSE;
  }
  bool handled = false;
  INT_PTR result = self->OnMessage(message, wParam, lParam, handled);
  if (!handled) return FALSE;
  switch (message) {
    // The messages whose result the dialog procedure returns itself.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return result;
    default:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

}  // namespace lumora
