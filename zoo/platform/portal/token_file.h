// The desktop portal's restore token, kept between runs so that the user's answer to the
// sharing dialog is remembered where the portal can remember it. The only file zoo writes:
// $XDG_STATE_HOME/zoo/portal-token, or ~/.local/state/zoo/portal-token without XDG_STATE_HOME.
// A missing, unreadable or malformed file reads as no token; a failed write is reported and
// leaves any previous file whole (the new text goes to a temporary file renamed over it).
#pragma once

#include <optional>
#include <string>

namespace zoo {

// The token file's path from the two variables (null when unset); empty when neither gives an
// absolute folder.
std::string tokenFilePath(const char* xdgStateHome, const char* home);
// The same from the process environment.
std::string tokenFilePath();

// The token in the file: one line of at most 256 printable ASCII characters, without spaces.
std::optional<std::string> readToken(const std::string& path);

// Writes the token (creating the folders, mode 0700, the file 0600) atomically. False with the
// reason in `error` when that fails or the token is malformed.
bool writeToken(const std::string& path, const std::string& token, std::string& error);

bool tokenIsWellFormed(const std::string& token);

}  // namespace zoo
