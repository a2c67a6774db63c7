/*
 * Reads and writes the portal's restore token in a per-user state file. Every token is checked for
 * length and characters both when read and before it is written. A write first creates any missing
 * folders, then fills a temporary file that is synced to disk and renamed over the token file.
 */
#include "zoo/platform/portal/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zoo {
namespace {

constexpr std::size_t kMaxTokenLength = 256;

bool makeFolders(const std::string& folder) {
  // Creates every prefix that ends before a slash, and then the whole path. For example, "/a/b/c"
  // gives mkdir "/a", then "/a/b", then "/a/b/c". Folders that already exist are accepted, and the
  // final stat checks that the path is a folder.
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried. A write that stores nothing counts as a failure, so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

bool tokenIsWellFormed(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenLength) return false;
  // Control characters, space, DEL and non-ASCII bytes all fail this test; a signed char above 127
  // is negative, so it fails too.
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string tokenFilePath(const char* xdgStateHome, const char* home) {
  // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
  if (xdgStateHome && xdgStateHome[0] == '/')
    return std::string(xdgStateHome) + "/zoo/portal-token";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/zoo/portal-token";
  return {};
}

std::string tokenFilePath() {
  return tokenFilePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::optional<std::string> readToken(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reading at most 258 bytes is enough to hold a 256-character token and its newline. Anything
  // longer is cut off here and then rejected as too long.
  std::string text(kMaxTokenLength + 2, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!tokenIsWellFormed(text)) return std::nullopt;
  return text;
}

bool writeToken(const std::string& path, const std::string& token, std::string& error) {
  if (!tokenIsWellFormed(token)) {
    error = "the portal's restore token is malformed";
    return false;
  }
  std::size_t slash = path.rfind('/');
  // A path in the root folder, such as "/portal-token", is refused along with an empty path.
  if (path.empty() || slash == std::string::npos || slash == 0) {
    error = "no folder for the token file (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  std::string folder = path.substr(0, slash);
  if (!makeFolders(folder)) {
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::string temporary = path + ".XXXXXX";
  // The temporary file sits in the same folder, so the rename below replaces the token file in one
  // step.
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write in " + folder + ": " + std::strerror(errno);
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, token + "\n") && fsync(fd) == 0;
  // errno is saved before close() so that the reason reported is the first failing step.
  int savedErrno = errno;
  ok = (close(fd) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  // When the file was written but the rename failed, the rename's errno is the one reported.
  if (ok) savedErrno = errno;
  unlink(temporary.c_str());
  error = "cannot write " + path + ": " + std::strerror(savedErrno);
  return false;
}

}  // namespace zoo
