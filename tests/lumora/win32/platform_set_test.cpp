// The Windows platform set as the shell gets it: every member makes a working backend, the
// program's name comes from its file, and the trace reaches the debugger's output whole.
#include "lumora/platform/win32/win32_platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "lumora/platform/win32/debug_output_trace_sink.h"
#include "lumora/platform/win32/wide_text.h"

namespace lumora::testing {
namespace {

// What OutputDebugString hands a debugger, seen from inside: the exception it raises, before
// the system's own handler swallows it.
class DebugOutputRecorder {
 public:
  // The pointer is set before the handler is added, and the destructor removes the handler before
  // clearing it, so an installed handler never runs with a stale recorder; the first argument of 1
  // puts this handler ahead of the others.
  DebugOutputRecorder() {
    recorder() = this;
    handler_ = AddVectoredExceptionHandler(1, onException);
  }
  ~DebugOutputRecorder() {
    RemoveVectoredExceptionHandler(handler_);
    recorder() = nullptr;
  }
  // Hands back a copy taken under the lock, since the handler pushes lines from whichever thread
  // raised the exception.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // The handler is a plain static callback with no context argument, so the one live recorder is
  // found through this function-local static.
  static DebugOutputRecorder*& recorder() {
    static DebugOutputRecorder* r = nullptr;
    return r;
  }
  static LONG CALLBACK onException(EXCEPTION_POINTERS* e) {
    DebugOutputRecorder* self = recorder();
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    // The string's address is read from ExceptionInformation[1], so a record with fewer than two
    // parameters is passed on untouched.
    if (!self || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    std::string text;
    if (r->ExceptionCode == 0x4001000A) {  // the wide form, raised first where it exists
      text = lumora::toUtf8(reinterpret_cast<const wchar_t*>(r->ExceptionInformation[1]));
      self->sawWide_ = true;
    } else if (r->ExceptionCode == 0x40010006 && !self->sawWide_) {
      text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    } else {
      return EXCEPTION_CONTINUE_SEARCH;
    }
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back(text);
    // Searching continues in every case, so the system's own handling of the debug output still
    // happens.
    return EXCEPTION_CONTINUE_SEARCH;
  }

  PVOID handler_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  bool sawWide_ = false;
};

TEST(Win32PlatformSet, TraceLinesReachTheDebuggerWholeOnlyWhenEnabled) {
  DebugOutputRecorder recorder;
  // A disabled sink must produce nothing; the enabled lines must each arrive as one string,
  // newline included, long ones too.
  lumora::DebugOutputTraceSink(false).trace("received a frame\n");
  EXPECT_TRUE(recorder.lines().empty());
  lumora::DebugOutputTraceSink enabled(true);
  enabled.trace("incoming size: 500\n");
  enabled.trace("socket rcv size fail!!!!!!!!!!!!!!!!\n");
  EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"incoming size: 500\n",
                                                        "socket rcv size fail!!!!!!!!!!!!!!!!\n"}));
}

TEST(Win32PlatformSet, EveryMemberMakesAWorkingBackend) {
  lumora::PlatformSet set = lumora::makeWin32PlatformSet();
  ASSERT_TRUE(set.startSockets && set.makeNetwork && set.makeOutboundNetwork &&
              set.makeFileSource && set.makeSnapshotFolder && set.makeTraceSink && set.makeCodec);
  // Sockets are started before the network member connects, which is the order this test depends
  // on.
  EXPECT_TRUE(set.startSockets());
  LoopbackServer server({Bytes(600, 9)});
  auto stream = set.makeNetwork()->connect("127.0.0.1", server.port());
  ASSERT_TRUE(stream);
  std::uint8_t buffer[600];
  EXPECT_GT(stream->receive(buffer), 0);
  EXPECT_TRUE(set.makeOutboundNetwork());
  EXPECT_FALSE(set.makeFileSource()->sizeOf("no such file here"));
  // The snapshot's full path is built with backslashes.
  EXPECT_NE(set.makeSnapshotFolder()->fullPath("a.bmp").find('\\'), std::string::npos);
  EXPECT_TRUE(set.makeTraceSink(true));
  EXPECT_TRUE(set.makeCodec());
}

TEST(Win32PlatformSet, ProgramFileNameIsTheExecutableWithoutItsExtension) {
  // The expected name is this test executable's file name with its extension dropped.
  EXPECT_EQ(lumora::programFileName(), "lumora_win32_platform_tests");
}

}  // namespace
}  // namespace lumora::testing
