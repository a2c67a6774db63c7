/*
 * Turns camserver's argument list into Options. It starts from the defaults in Options and applies
 * each argument in order, so for a repeated option the last value wins. Each value is checked for
 * form and range. The first bad or unknown argument ends parsing with nothing returned and the
 * reason in error. One check across options runs after the loop: restart spacing needs the mjpeg
 * codec. --help only sets a flag, and the caller decides what to print.
 */
#include "tools/camserver/camserver_options.h"

#include <arpa/inet.h>

#include <charconv>

namespace camserver {

namespace {

// from_chars must consume the whole text, and the value must lie in [min, max], or value is left
// unchanged. For an unsigned T, "", "12a", "+5" and "-1" all fail. A number too large for T fails
// with result_out_of_range.
template <typename T>
bool parseNumber(const std::string& text, T& value, T min, T max) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  value = v;
  return true;
}

// Splits at the first 'x': "640x480" gives 640 and 480. "640X480", "640x" and "x480" fail, and
// each side must be 1 to 16384.
bool parseSize(const std::string& text, int& width, int& height) {
  auto x = text.find('x');
  if (x == std::string::npos) return false;
  return parseNumber(text.substr(0, x), width, 1, 16384) &&
         parseNumber(text.substr(x + 1), height, 1, 16384);
}

}  // namespace

std::string usageText() {
  return "usage: camserver [options]\n"
         "A camera server for demos and tests: streams a moving test picture to every viewer\n"
         "that connects, and stores files that viewers send.\n"
         "\n"
         "  --listen ADDRESS     local IPv4 address that both ports listen on (default\n"
         "                       127.0.0.1: only this machine can connect; 0.0.0.0: every\n"
         "                       address, so any host that reaches one can stream and send\n"
         "                       files)\n"
         "  --port N             video port (default 9046; 0 picks a free port)\n"
         "  --codec NAME         mjpeg (default), h264, mpeg4, cinepak, msvideo1 or raw\n"
         "                       (24-bit rows); cinepak and msvideo1 need sizes divisible by 4\n"
         "  --size WxH           frame size (default 640x480)\n"
         "  --rate FPS|max       frames a second (default 30); max: as fast as the viewer takes\n"
         "  --frames N           close each viewer's connection after N frames\n"
         "  --resize-after N WxH after N frames, a new format header and frames of size WxH\n"
         "  --restart-rows N     mjpeg: a restart marker after every N rows of 8 or 16\n"
         "                       pixels (MCU rows), so that viewers can decode a frame's\n"
         "                       slices side by side (default: none, one slice a frame)\n"
         "  --restart-interval N mjpeg: a restart marker after every N MCUs (1 to 65535)\n"
         "  --dump-frames DIR    write every source picture to DIR as frame-NNNNNN.bmp\n"
         "  --file-port N        file port (default 8850; 0 picks a free port)\n"
         "  --no-files           take no files\n"
         "  --inbox DIR          folder for received files (default ./inbox, made if missing)\n"
         "  --help               this text\n"
         "\n"
         "Prints \"listening on PORT\", \"receiving files on PORT into DIR\" and one line per\n"
         "viewer and per file. Stops on SIGINT or SIGTERM.\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  // Checks that count values follow args[i]. With args {"--port"}, i = 0 and 0 + 1 >= 1, so the
  // error is "--port needs a value". The caller then steps i past each value it reads.
  auto need = [&](std::size_t& i, std::size_t count) {
    if (i + count >= args.size()) {
      error = args[i] + " needs " + (count == 1 ? "a value" : "two values");
      return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--port" || a == "--file-port") {
      if (!need(i, 1)) return std::nullopt;
      std::uint16_t port = 0;
      // The explicit template argument makes 0 and 65535 uint16_t. 0 passes, which the usage text
      // gives as "picks a free port".
      if (!parseNumber<std::uint16_t>(args[++i], port, 0, 65535)) {
        error = "bad port: " + args[i];
        return std::nullopt;
      }
      (a == "--port" ? o.port : o.filePort) = port;
    } else if (a == "--listen") {
      if (!need(i, 1)) return std::nullopt;
      in_addr parsed{};
      // AF_INET accepts only dotted-decimal IPv4, so host names and IPv6 addresses fail. The text
      // is stored as given, not as the parsed address.
      if (::inet_pton(AF_INET, args[++i].c_str(), &parsed) != 1) {
        error = "bad address: " + args[i] + " (a dotted IPv4 address such as 192.168.1.5)";
        return std::nullopt;
      }
      o.listenAddress = args[i];
    } else if (a == "--codec") {
      if (!need(i, 1)) return std::nullopt;
      auto codec = parseVideoCodec(args[++i]);
      if (!codec) {
        error = "unknown codec: " + args[i] + " (mjpeg, h264, mpeg4, cinepak, msvideo1, raw)";
        return std::nullopt;
      }
      o.stream.codec = *codec;
    } else if (a == "--size") {
      if (!need(i, 1)) return std::nullopt;
      if (!parseSize(args[++i], o.stream.width, o.stream.height)) {
        error = "bad size: " + args[i] + " (WxH, 1 to 16384 each)";
        return std::nullopt;
      }
    } else if (a == "--rate") {
      if (!need(i, 1)) return std::nullopt;
      int fps = 0;
      if (args[++i] == "max") {
        // An empty framesPerSecond is how "max" is kept: the rate is left unset rather than stored
        // as a number.
        o.stream.framesPerSecond.reset();
      } else if (parseNumber(args[i], fps, 1, 1000)) {
        o.stream.framesPerSecond = fps;
      } else {
        error = "bad rate: " + args[i] + " (1 to 1000, or max)";
        return std::nullopt;
      }
    } else if (a == "--frames") {
      if (!need(i, 1)) return std::nullopt;
      std::int64_t n = 0;
      // 0 is accepted, and any count up to INT64_MAX.
      if (!parseNumber<std::int64_t>(args[++i], n, 0, INT64_MAX)) {
        error = "bad frame count: " + args[i];
        return std::nullopt;
      }
      o.stream.frameLimit = n;
    } else if (a == "--resize-after") {
      if (!need(i, 2)) return std::nullopt;
      std::int64_t n = 0;
      // need(i, 2) guaranteed two values, so args[i + 1] exists after the first ++i. Example:
      // {"--resize-after", "100", "320x240"} reads 100 at i = 1 and the size at 2; ++i below moves
      // to 2, and the loop continues at 3.
      if (!parseNumber<std::int64_t>(args[++i], n, 0, INT64_MAX) ||
          !parseSize(args[i + 1], o.stream.resizeWidth, o.stream.resizeHeight)) {
        error = "bad --resize-after: " + args[i] + " " + args[i + 1] + " (N WxH)";
        return std::nullopt;
      }
      ++i;
      o.stream.resizeAfter = n;
    } else if (a == "--restart-rows" || a == "--restart-interval") {
      if (!need(i, 1)) return std::nullopt;
      int n = 0;
      // The error text quotes 65535 as the upper bound, the range the usage text also gives for
      // --restart-interval.
      if (!parseNumber(args[++i], n, 1, kMaxRestartMcus)) {
        error = "bad " + a + ": " + args[i] + " (1 to 65535)";
        return std::nullopt;
      }
      // Only one spacing is kept: a later --restart-rows or --restart-interval replaces the
      // earlier one entirely.
      o.stream.restart = a == "--restart-rows" ? RestartSpacing{n, 0} : RestartSpacing{0, n};
    } else if (a == "--dump-frames") {
      if (!need(i, 1)) return std::nullopt;
      o.stream.dumpDir = args[++i];
    } else if (a == "--inbox") {
      if (!need(i, 1)) return std::nullopt;
      o.inbox = args[++i];
      // An empty value is refused only for --inbox; the default "inbox" applies only when the
      // option is absent.
      if (o.inbox.empty()) {
        error = "empty --inbox";
        return std::nullopt;
      }
    } else if (a == "--no-files") {
      o.receiveFiles = false;
    } else {
      error = "unknown option: " + a;
      return std::nullopt;
    }
  }
  // The check runs after the loop, so --codec may come before or after the restart options.
  if (o.stream.restart.any() && o.stream.codec != VideoCodec::Mjpeg) {
    error = "--restart-rows and --restart-interval need --codec mjpeg";
    return std::nullopt;
  }
  return o;
}

}  // namespace camserver
