/*
 * Turns the argument list into Options in one pass. -h and --help set a flag. Each of --at, --seed
 * and --board takes the following argument as its value, and a repeated option keeps its last
 * value. The first bad argument stops parsing and leaves its reason in error. Numbers go through
 * std::from_chars, which refuses signs like '+', blanks and trailing characters.
 */
#include "tools/tilegame/core/options.h"

#include <charconv>

namespace tilegame {
namespace {

// Screen coordinates far beyond any real screen are refused rather than wrapped.
constexpr int kCoordinateLimit = 100000;

// False on empty text, on a value outside T's range, or when characters are left over; e.g. "12x"
// stops at 'x' and fails.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits at the first comma only, so "3,4,5" fails because "4,5" is not one number. Both
// coordinates must lie strictly inside ±kCoordinateLimit.
bool parsePoint(const std::string& text, int& x, int& y) {
  std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  std::string_view all(text);
  return parseNumber(all.substr(0, comma), x) && parseNumber(all.substr(comma + 1), y) &&
         x > -kCoordinateLimit && x < kCoordinateLimit && y > -kCoordinateLimit &&
         y < kCoordinateLimit;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg != "--at" && arg != "--seed" && arg != "--board") {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    // The value is taken as it stands, even if it looks like an option: "--board --help" sets
    // layoutFile to "--help".
    const std::string& value = args[++i];
    if (arg == "--at") {
      if (!parsePoint(value, options.x, options.y)) {
        error = "--at expects X,Y in screen pixels, got '" + value + "'";
        return std::nullopt;
      }
    } else if (arg == "--seed") {
      std::uint64_t seed = 0;
      if (!parseNumber(std::string_view(value), seed)) {
        error = "--seed expects a non-negative integer, got '" + value + "'";
        return std::nullopt;
      }
      options.seed = seed;
    } else {
      options.layoutFile = value;
    }
  }
  return options;
}

}  // namespace tilegame
