// Closing the windows a window owns (message boxes, the Open dialog, other dialogs) when the
// program ends, so that their modal loops return.
// Threading: the user-interface thread.
#pragma once

#include <windows.h>

namespace lumora {

// Posts WM_CLOSE to every window of this thread that `owner` owns, directly or through another.
void closeOwnedWindows(HWND owner);

}  // namespace lumora
