// The about box, dialog 100: the icon, "Lumora 1.0 版", a line about the program and "確定";
// centred over its owner.
// Threading: the user-interface thread only.
#pragma once

#include "lumora/app/win32/dialog.h"

namespace lumora {

class CAboutDlg : public Dialog {
 public:
  explicit CAboutDlg(HWND owner);

 protected:
  BOOL OnInitDialog() override;
};

}  // namespace lumora
