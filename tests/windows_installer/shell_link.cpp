/*
 * Parses a .lnk file's bytes into a ShellLink. It takes the header fields, skips the item id list,
 * joins the local base path and suffix from the link info, and reads the five optional strings.
 * Reader does every little-endian read and string decode over a borrowed byte vector, which must
 * outlive it. parseShellLink moves an offset `at` forward section by section, checks with has
 * before reading, and returns nothing with `error` set at the first section that runs past the
 * end.
 */
#include "shell_link.h"

#include <windows.h>

#include <array>

namespace lumora::testing {
namespace {

// The header's first field must equal this size, and its class id follows at offset 4.
constexpr std::uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046, as stored (the first three fields little-endian).
constexpr std::array<std::uint8_t, 16> kLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Bits of the flags word at header offset 20. The first seven mark optional sections, and
// kIsUnicode makes the strings two bytes per character.
enum LinkFlag : std::uint32_t {
  kHasTargetIdList = 0x1,
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasRelativePath = 0x8,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // Written as n <= size - at so that a large `n` cannot make at + n wrap around.
  bool has(std::size_t at, std::size_t n) const {
    return at <= bytes_.size() && n <= bytes_.size() - at;
  }
  std::uint16_t u16(std::size_t at) const {
    return std::uint16_t(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::uint32_t u32(std::size_t at) const {
    return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
  }
  // `count` bytes of the system code page from `at` (the caller checked they are there).
  std::wstring ansi(std::size_t at, std::size_t count) const {
    const auto* text = reinterpret_cast<const char*>(bytes_.data() + at);
    // The first call sizes the output and the second fills it. A count of zero gives an empty
    // string.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, int(count), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, int(count), out.data(), n);
    return out;
  }
  // A NUL-terminated string of the system code page from `at`, within [at, end).
  std::optional<std::wstring> ansiz(std::size_t at, std::size_t end) const {
    std::size_t stop = at;
    while (stop < end && stop < bytes_.size() && bytes_[stop] != 0) ++stop;
    if (stop >= end || stop >= bytes_.size()) return std::nullopt;
    return ansi(at, stop - at);
  }
  // A NUL-terminated UTF-16 string from `at`, within [at, end).
  std::optional<std::wstring> unicodez(std::size_t at, std::size_t end) const {
    std::wstring out;
    // Steps two bytes at a time. A string with no NUL code unit before `end` or the data's end
    // yields nothing.
    for (std::size_t p = at; p + 1 < end && p + 1 < bytes_.size(); p += 2) {
      const wchar_t c = wchar_t(u16(p));
      if (c == 0) return out;
      out += c;
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::optional<ShellLink> parseShellLink(const std::vector<std::uint8_t>& bytes,
                                        std::string& error) {
  const Reader r(bytes);
  if (!r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize ||
      !std::equal(kLinkClsid.begin(), kLinkClsid.end(), bytes.begin() + 4)) {
    error = "no shell link header";
    return std::nullopt;
  }
  const std::uint32_t flags = r.u32(20);
  ShellLink link;
  // The icon index is a signed 32-bit field, so 0xFFFFFFFF reads as -1.
  link.iconIndex = int(std::int32_t(r.u32(56)));
  link.showCommand = r.u32(60);
  std::size_t at = kHeaderSize;
  if (flags & kHasTargetIdList) {
    if (!r.has(at, 2)) {
      error = "the item id list is cut short";
      return std::nullopt;
    }
    // The id list's two-byte size excludes itself, hence the extra 2.
    at += 2 + r.u16(at);
  }
  if (flags & kHasLinkInfo) {
    if (!r.has(at, 28)) {
      error = "the link info is cut short";
      return std::nullopt;
    }
    // Link info starts with its total size, its header size and its flags. The path offsets inside
    // it are relative to `at`, and reading resumes at `end` whatever was decoded.
    const std::uint32_t size = r.u32(at), headerSize = r.u32(at + 4), infoFlags = r.u32(at + 8);
    if (!r.has(at, size) || headerSize > size) {
      error = "the link info's size is wrong";
      return std::nullopt;
    }
    const std::size_t end = at + size;
    if (infoFlags & kVolumeIdAndLocalBasePath) {
      std::optional<std::wstring> base, suffix;
      if (headerSize >= 0x24) {  // the Unicode forms follow the header's ANSI offsets
        base = r.unicodez(at + r.u32(at + 28), end);
        suffix = r.unicodez(at + r.u32(at + 32), end);
      } else {
        base = r.ansiz(at + r.u32(at + 16), end);
        suffix = r.ansiz(at + r.u32(at + 24), end);
      }
      if (!base || !suffix) {
        error = "the link info's local path is cut short";
        return std::nullopt;
      }
      link.target = *base + *suffix;
    }
    at = end;
  }
  // Both arrays follow the order the strings appear in the file. A cleared flag skips its string
  // and leaves that field empty.
  std::wstring* strings[] = {&link.description, &link.relativePath, &link.workingDirectory,
                             &link.arguments, &link.iconLocation};
  const std::uint32_t stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                                       kHasIconLocation};
  // Counts are in characters, so a string takes 2 + count * unit bytes. A Unicode count of 5 takes
  // 12.
  const std::size_t unit = flags & kIsUnicode ? 2 : 1;
  for (int i = 0; i < 5; ++i) {
    if (!(flags & stringFlags[i])) continue;
    if (!r.has(at, 2) || !r.has(at + 2, r.u16(at) * unit)) {
      error = "a string of the link is cut short";
      return std::nullopt;
    }
    const std::size_t count = r.u16(at);
    at += 2;
    std::wstring& s = *strings[i];
    if (unit == 2) {
      for (std::size_t c = 0; c < count; ++c) s += wchar_t(r.u16(at + 2 * c));
    } else {
      s = r.ansi(at, count);
    }
    // WineCountsTheNulInLinkStrings: Wine's shortcuts count a terminating NUL in each
    // string's length, which Windows reads as the end of the string.
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    at += count * unit;
  }
  return link;
}

}  // namespace lumora::testing
