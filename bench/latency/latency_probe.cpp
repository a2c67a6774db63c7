// One viewer's row of the latency table: serves camera-like frames that carry their number as
// a code in the top-left corner, starts the viewer, and polls a small area of the X screen
// every 0.1 ms for the codes.
//   bench_latency_probe --feed records|multipart --size WxH [--restart-rows N] [--seconds S]
//                       [--xserver-pid PID] [--name NAME] -- VIEWER ARGS...
// records: camserver's records on port 9046 (the viewer connects there); multipart: an HTTP
// server on port 8090 sending multipart/x-mixed-replace parts with their Content-Length.
// Prints one Markdown row: latency from the send of a frame to the first poll that sees its
// code (median, p95, p99, at 30 frames/s), CPU of the viewer and of the X server at 30
// frames/s (percent of one core), and frames/s taken and displayed when sent unpaced.
// Run it inside a network namespace of its own (run.sh does); asserts nothing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_frames.h"
#include "lumora/core/bitmap_info_header.h"

// Passed to posix_spawnp so the viewer gets this process's environment, DISPLAY included.
extern char** environ;

namespace {

using latency::Bytes;
using Clock = std::chrono::steady_clock;

// Codes 1 to 60 repeat every two seconds; the one-second match window in main keeps the previous
// round's sighting of a code out.
constexpr int kDistinctFrames = 60;  // two seconds at 30 frames/s: far above any latency

struct Options {
  std::string feed = "records";
  std::string name = "viewer";
  int width = 640, height = 480;
  int restartRows = 0;
  double seconds = 10;
  int xserverPid = 0;
  std::vector<std::string> viewer;
};

// CPU seconds used so far, user plus system. It gives 0 when the stat file cannot be read or is
// short.
double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The search starts after the last ')' because the command name inside the parentheses may
  // contain spaces or ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  // fields[0] is the state, field 3 of the stat line, so fields[11] and fields[12] are fields 14
  // and 15: user and system time in clock ticks.
  std::size_t at = close + 2;
  while (at < text.size()) {
    auto space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (fields.size() < 13) return 0;
  return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(::sysconf(_SC_CLK_TCK));
}

// Sends in a loop until all bytes are written, since send may write only part. MSG_NOSIGNAL makes
// a closed peer a false return instead of SIGPIPE. A send timeout also gives false.
bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Listens only on loopback, with a backlog of one. SO_REUSEADDR lets a run bind the port again
// right after the last one. A failure exits the whole probe.
int listenOn(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  return fd;
}

// The screen poller: finds the code once, then reads it every 0.1 ms.
class CodeWatcher {
 public:
  // The code seen and the time of the poll that first showed it.
  struct Sighting {
    int code;
    Clock::time_point at;
  };

  // Must be called before locate. A display without MIT-SHM is refused because run polls with
  // XShmGetImage.
  bool open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_ || !XShmQueryExtension(display_)) return false;
    root_ = DefaultRootWindow(display_);
    return true;
  }

  // Looks over the whole screen for a code until `deadline`.
  bool locate(Clock::time_point deadline) {
    XWindowAttributes attributes;
    // The screen size is read once. Each try grabs the whole screen, which is slow but happens
    // only while warming up.
    XGetWindowAttributes(display_, root_, &attributes);
    while (Clock::now() < deadline) {
      XImage* image = XGetImage(display_, root_, 0, 0, unsigned(attributes.width),
                                unsigned(attributes.height), AllPlanes, ZPixmap);
      if (image) {
        const auto* pixels = reinterpret_cast<const std::uint8_t*>(image->data);
        const std::size_t stride = std::size_t(image->bytes_per_line);
        // Scans every position where a whole code area fits, stopping at the first match. The test
        // reads byte 1 of a 4-byte pixel, the same layout readCode expects.
        for (int y = 0; y + latency::kCellSize <= attributes.height && !found_; ++y)
          for (int x = 0; x + latency::kCodeWidth <= attributes.width; ++x) {
            // The corner of a black cell: white or nothing above and to the left is no test;
            // the whole code must read.
            if (pixels[std::size_t(y) * stride + std::size_t(x) * 4 + 1] > 32) continue;
            if (latency::readCode(pixels + std::size_t(y) * stride + std::size_t(x) * 4, stride)) {
              x_ = x;
              y_ = y;
              found_ = true;
              break;
            }
          }
        XDestroyImage(image);
      }
      // The position is kept in x_ and y_, and from here on only that small area is read.
      if (found_) return attachArea();
      // Retries every 50 ms while the warm-up thread keeps sending frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Records only changes of code, so each sighting is the first poll showing a new frame. A poll
  // with no readable code leaves `last` alone, so a frame caught half drawn and then whole counts
  // once.
  void run(std::atomic<bool>& stop) {
    int last = -1;
    auto next = Clock::now();
    while (!stop) {
      next += std::chrono::microseconds(100);
      XShmGetImage(display_, root_, image_, x_, y_, AllPlanes);
      auto code = latency::readCode(reinterpret_cast<const std::uint8_t*>(image_->data),
                                    std::size_t(image_->bytes_per_line));
      const auto now = Clock::now();
      if (code && *code != last) {
        last = *code;
        std::lock_guard lock(mutex_);
        sightings_.push_back({*code, now});
      }
      std::this_thread::sleep_until(next);
      // After falling more than 5 ms behind, the schedule restarts from now instead of polling in
      // a burst to catch up.
      if (Clock::now() > next + std::chrono::milliseconds(5)) next = Clock::now();
    }
  }

  // Hands over the sightings under the lock and leaves the list empty, so each sighting is
  // returned once.
  std::vector<Sighting> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sightings_, {});
  }

  // Detaches the segment from the X server before this process detaches it and marks it for
  // removal.
  ~CodeWatcher() {
    if (image_) {
      XShmDetach(display_, &shm_);
      XDestroyImage(image_);
      ::shmdt(shm_.shmaddr);
      ::shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    if (display_) XCloseDisplay(display_);
  }

 private:
  // Shared-memory image of just the code area, kCodeWidth x kCellSize, in the screen's default
  // visual and depth. The segment holds bytes_per_line times kCellSize rows. XSync makes the
  // server handle the attach before the first poll.
  bool attachArea() {
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                             unsigned(DefaultDepth(display_, screen)), ZPixmap, nullptr, &shm_,
                             latency::kCodeWidth, latency::kCellSize);
    if (!image_) return false;
    shm_.shmid = ::shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * latency::kCellSize,
                          IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(::shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    return XShmAttach(display_, &shm_) && XSync(display_, False) >= 0;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  // Top-left corner of the code on the screen, found by locate.
  int x_ = 0, y_ = 0;
  bool found_ = false;
  std::mutex mutex_;
  std::vector<Sighting> sightings_;
};

// Nearest rank with rounding: for 100 values and p 0.95, the index is 94.05 + 0.5 truncated, so
// 94. No values give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Moves `i` past the option's value. A missing value gives an empty string.
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--feed")
      o.feed = value();
    else if (a == "--name")
      o.name = value();
    else if (a == "--size")
      std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height);
    else if (a == "--restart-rows")
      o.restartRows = std::stoi(value());
    else if (a == "--seconds")
      o.seconds = std::stod(value());
    else if (a == "--xserver-pid")
      o.xserverPid = std::stoi(value());
    else if (a == "--")
      break;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // Skips the "--". Without one, `i` passes argc, the viewer list stays empty and the usage
  // message follows.
  for (++i; i < argc; ++i) o.viewer.push_back(argv[i]);
  if (o.viewer.empty() || (o.feed != "records" && o.feed != "multipart")) {
    std::fprintf(stderr, "usage: see the comment at the top of latency_probe.cpp\n");
    return 2;
  }

  std::string error;
  auto pictures = latency::cameraPictures(o.width, o.height, kDistinctFrames, error);
  if (!pictures) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Each frame as it goes on the wire: a record, or a multipart part.
  std::vector<Bytes> wire;
  for (int n = 0; n < kDistinctFrames; ++n) {
    // Frames carry numbers 1 to 60, and the paced loop records index + 1 to match.
    latency::stampCode((*pictures)[std::size_t(n)], o.width, o.height, std::uint8_t(n + 1));
    Bytes jpeg = latency::encodeJpeg((*pictures)[std::size_t(n)], o.width, o.height, o.restartRows);
    // A JPEG shorter than 500 bytes gets zero bytes after its end, so no frame is shorter than
    // that on the wire.
    if (jpeg.size() < 500) jpeg.resize(500, 0);
    Bytes out;
    // Records: a 4-byte little-endian length, then the JPEG. Multipart: a part header with the
    // "frame" boundary and Content-Length, the JPEG, then CRLF.
    if (o.feed == "records") {
      out.resize(4);
      lumora::writeLe32(out, 0, std::uint32_t(jpeg.size()));
    } else {
      std::string head =
          "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
          "\r\n\r\n";
      out.assign(head.begin(), head.end());
    }
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    if (o.feed == "multipart") out.insert(out.end(), {'\r', '\n'});
    wire.push_back(std::move(out));
  }

  // The listener exists before the viewer starts, so the viewer's first connect finds the port
  // open.
  const int listener = listenOn(o.feed == "records" ? 9046 : 8090);
  std::vector<char*> args;
  for (auto& a : o.viewer) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t viewer = 0;
  if (posix_spawnp(&viewer, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    std::perror("viewer");
    return 1;
  }
  // Blocks until the viewer connects and serves only that one connection. TCP_NODELAY stops small
  // writes such as headers from waiting to be combined.
  const int fd = ::accept(listener, nullptr, nullptr);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A viewer that stops reading ends the phase instead of holding the probe.
  timeval sendTimeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
  // The records feed opens with a 4-byte length and a bitmap header announcing MJPG at the frame
  // size, with no frame-size field filled in.
  if (o.feed == "records") {
    lumora::BitmapInfoHeader h;
    h.biSize = lumora::kBitmapInfoHeaderSize;
    h.biWidth = o.width;
    h.biHeight = o.height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = lumora::fourcc('M', 'J', 'P', 'G');
    Bytes header(4 + lumora::kBitmapInfoHeaderSize);
    lumora::writeLe32(header, 0, std::uint32_t(lumora::kBitmapInfoHeaderSize));
    lumora::serializeBitmapInfoHeader(h, std::span(header).subspan(4));
    sendAll(fd, header.data(), header.size());
  } else {
    // The HTTP request is read once and not looked at. The reply's boundary=frame matches the
    // "--frame" lines of the parts.
    char request[4096];
    (void)::recv(fd, request, sizeof request, 0);
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n"
        "Cache-Control: no-cache\r\n\r\n";
    sendAll(fd, reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
  }

  CodeWatcher watcher;
  if (!watcher.open()) {
    std::fprintf(stderr, "no X display with MIT-SHM\n");
    return 1;
  }
  std::atomic<bool> sending{true};
  // Frames at 30 a second until the code is found on the screen.
  std::thread warmUp([&] {
    for (int n = 0; sending; ++n) {
      if (!sendAll(fd, wire[std::size_t(n % kDistinctFrames)].data(),
                   wire[std::size_t(n % kDistinctFrames)].size()))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
  });
  const bool located = watcher.locate(Clock::now() + std::chrono::seconds(30));
  sending = false;
  warmUp.join();
  if (!located) {
    std::fprintf(stderr, "%s: no frame code seen on the screen\n", o.name.c_str());
    ::kill(viewer, SIGTERM);
    ::waitpid(viewer, nullptr, 0);
    return 1;
  }
  std::atomic<bool> stop{false};
  std::thread poller([&] { watcher.run(stop); });
  // The poller runs for a second first; `take` then drops the warm-up sightings so none can match
  // a paced send.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  watcher.take();

  // Paced: the send time of each frame, CPU over the whole run.
  const auto period = std::chrono::microseconds(1000000 / 30);
  std::vector<std::pair<int, Clock::time_point>> sent;
  const double viewerCpu0 = cpuSeconds(viewer);
  const double serverCpu0 = o.xserverPid ? cpuSeconds(o.xserverPid) : 0;
  const auto pacedStart = Clock::now();
  auto next = pacedStart;
  const int pacedFrames = int(o.seconds * 30);
  for (int n = 0; n < pacedFrames; ++n) {
    // Advancing `next` by a fixed period keeps the send times from drifting with how long each
    // send takes.
    std::this_thread::sleep_until(next);
    next += period;
    const int index = n % kDistinctFrames;
    // The time is taken before the send, so latency includes writing the frame to the socket.
    sent.emplace_back(index + 1, Clock::now());
    if (!sendAll(fd, wire[std::size_t(index)].data(), wire[std::size_t(index)].size())) break;
  }
  // Half a second for the last frames to reach the screen; it is inside the time the CPU figures
  // are divided by.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double pacedSeconds = std::chrono::duration<double>(Clock::now() - pacedStart).count();
  // For example, 1.2 CPU seconds over 10.5 s gives 11.4 % of one core.
  const double viewerCpu = (cpuSeconds(viewer) - viewerCpu0) / pacedSeconds * 100;
  const double serverCpu =
      o.xserverPid ? (cpuSeconds(o.xserverPid) - serverCpu0) / pacedSeconds * 100 : 0;
  auto seen = watcher.take();
  std::vector<double> latencies;
  int missed = 0;
  // A frame counts as seen at its code's first sighting from its send time up to one second later.
  // Frames whose code was never polled on screen, for example replaced before a poll, count as
  // missed.
  for (std::size_t s = 0; s < sent.size(); ++s) {
    auto it = std::find_if(seen.begin(), seen.end(), [&](const CodeWatcher::Sighting& v) {
      return v.code == sent[s].first && v.at >= sent[s].second &&
             v.at < sent[s].second + std::chrono::seconds(1);
    });
    if (it == seen.end()) {
      ++missed;
      continue;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(it->at - sent[s].second).count());
  }

  // Unpaced: as fast as the viewer takes them.
  const auto fastStart = Clock::now();
  int taken = 0;
  // Sends for five seconds as fast as the socket takes them. `taken` counts frames written, and
  // the two-second send timeout ends the loop if the viewer stops reading.
  while (Clock::now() - fastStart < std::chrono::seconds(5)) {
    if (!sendAll(fd, wire[std::size_t(taken % kDistinctFrames)].data(),
                 wire[std::size_t(taken % kDistinctFrames)].size()))
      break;
    ++taken;
  }
  const double fastSeconds = std::chrono::duration<double>(Clock::now() - fastStart).count();
  // Frames displayed per second are the code changes the poller saw during the unpaced phase.
  const double shown = double(watcher.take().size()) / fastSeconds;
  stop = true;
  poller.join();
  ::close(fd);
  ::close(listener);
  ::kill(viewer, SIGTERM);
  ::waitpid(viewer, nullptr, 0);

  // The latency columns are the median, 95th and 99th percentiles, then the 25th percentile,
  // followed by the missed count.
  std::printf(
      "| %s | %d x %d | %s | %.1f | %.1f | %.1f | %.1f | %d | %.1f %% | %.1f %% | %.0f | %.0f |\n",
      o.name.c_str(), o.width, o.height, o.restartRows ? "yes" : "no", percentile(latencies, 0.5),
      percentile(latencies, 0.95), percentile(latencies, 0.99), percentile(latencies, 0.25), missed,
      viewerCpu, serverCpu, double(taken) / fastSeconds, shown);
  return 0;
}
