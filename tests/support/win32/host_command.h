// Programs of the Linux host (ffprobe, ffmpeg) run from a Windows test under Wine. Wine starts
// them on their own: their standard output reaches no Windows pipe and their process handle
// does not wait for them, so a command writes a temporary file that is renamed at its end.
#pragma once

#include <string>

namespace testsupport {

// The host's name of a Windows path (relative ones from the current folder), for the host's
// programs: Wine starts them in a folder of its own. The full Windows path where Wine has no
// answer.
std::wstring hostPathOf(const std::wstring& windowsPath);

// Runs `command` in the host's shell with its standard output going to `result` (a Windows
// path) and gives that file's text once it is complete; empty when the command could not be
// started or did not end within a minute.
std::string runOnHost(const std::wstring& command, const std::wstring& result);

}  // namespace testsupport
