// Whether the X display that Qt's xcb platform would use can be opened (Qt ends the process
// when it cannot). Other Qt platforms count as reachable.
#pragma once

namespace lumora {

bool displayReachable();

}  // namespace lumora
