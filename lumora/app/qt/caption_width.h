// Message boxes wide enough for their caption: a box as narrow as a short message would leave
// the window manager room for only "..." of the caption in its title bar.
// Threading: the user-interface thread only.
#pragma once

class QMessageBox;

namespace lumora {

// Widens `box`, before it is shown, to hold its caption in a bold title font one point larger
// than the box's own, beside the title bar's icon and buttons.
void fitCaption(QMessageBox& box);

}  // namespace lumora
