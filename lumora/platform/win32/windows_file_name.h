// Whether a name can be a plain file of its own in a Windows folder: not empty, none of the
// characters < > : " / \ | ? * nor a control character, not ending in a dot or a space (Windows
// would drop them and write another file), and not a reserved device name (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, in any case, also with an extension: "nul.bmp" is the device).
// Threading: a pure function.
#pragma once

#include <string_view>

namespace lumora {

bool isPlainWindowsFileName(std::string_view name);

}  // namespace lumora
