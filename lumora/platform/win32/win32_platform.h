// The Windows platform set: Winsock 2.2, files, the snapshot folder in the current folder, the
// trace through OutputDebugStringW, and the codec chain (uncompressed, Video for Windows, the
// Imaging Component's JPEG); plus the program's file name for the shell.
#pragma once

#include <string>

#include "lumora/core/platform_set.h"

namespace lumora {

PlatformSet makeWin32PlatformSet();

// The program file's name without its folder and extension ("Lumora" for Lumora.exe), from
// GetModuleFileNameW; "Lumora" when it cannot be found.
std::string programFileName();

}  // namespace lumora
