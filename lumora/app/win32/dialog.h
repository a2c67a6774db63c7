// A dialog window made from a template of the resources, with the handlers the classes of the
// viewer override: OnInitDialog, OnOK, OnCancel, OnCommand and the other messages. DoModal runs
// it in a modal loop of its own (its owner disabled meanwhile); Create makes it modeless.
// Keyboard messages of every dialog of the thread go through IsDialogMessageW in that loop, after
// PreTranslateMessage of the modal dialog.
// Threading: the user-interface thread only.
#pragma once

#include <windows.h>

namespace lumora {

class Dialog {
 public:
  Dialog(int templateId, HWND owner);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Creates the window, runs it until EndDialog() and destroys it; the result EndDialog gave,
  // or -1 when the window could not be made.
  INT_PTR DoModal();
  // Creates the window modeless (shown when its template says so); false when it fails.
  bool Create();
  void DestroyWindow();
  // Ends the modal loop with `result`.
  void EndDialog(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  HWND owner() const { return owner_; }

  // Runs messages of the thread until `done` returns true, each through the dialog that
  // should see it; false when the program was asked to quit (WM_QUIT, posted again).
  template <typename Done>
  static bool pumpUntil(Done done, Dialog* modal = nullptr);

 protected:
  // Binds the controls to the members and fills them, before OnInitDialog.
  virtual void DoDataExchange() {}
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // A WM_COMMAND other than OK and Cancel; true when handled.
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  // Any other message; set `handled` to give the result.
  virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
    handled = false;
    return 0;
  }
  // A message of the modal loop before the dialog manager sees it; true when taken.
  virtual bool PreTranslateMessage(MSG& /*msg*/) { return false; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static bool dispatchOne(MSG& msg, Dialog* modal);

  int templateId_;
  HWND owner_;
  HWND hwnd_ = nullptr;
  bool ended_ = false;
  INT_PTR result_ = 0;
};

template <typename Done>
bool Dialog::pumpUntil(Done done, Dialog* modal) {
  MSG msg;
  while (!done()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return false;
    if (got == 0) {
      PostQuitMessage(int(msg.wParam));
      return false;
    }
    dispatchOne(msg, modal);
  }
  return true;
}

}  // namespace lumora
