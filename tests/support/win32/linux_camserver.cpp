/*
 * Runs a Linux camserver from a Windows test under Wine and ties its life to a loopback TCP
 * connection. The constructor listens on a free port, starts bash with its output sent to a file,
 * and accepts bash's connection back; bash keeps camserver running until that connection ends.
 * stop closes the socket, then polls the output file for the line bash writes after camserver
 * exits, which output and waitForOutput read.
 */
#include "linux_camserver.h"

#include <thread>

namespace lumora::testing {
namespace {

// A word for the shell, in single quotes.
std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  // Each single quote becomes close-quote, escaped quote, reopen: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::wstring widened(const std::string& utf8) {
  // The first call measures and the second fills; an empty or invalid string measures 0 and gives
  // an empty result.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// The Windows command line's quoting of one argument that holds no quote and no backslash
// before a quote (the shell script is the only argument with spaces).
std::wstring commandLineQuoted(const std::wstring& arg) {
  return L"\"" + arg + L"\"";
}

}  // namespace

std::wstring windowsPathOf(const std::string& unixPath) {
  // Wine maps Z: to the Unix root by default, so /tmp/a becomes Z:\tmp\a.
  std::wstring path = L"Z:";
  path += widened(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

LinuxCamserver::LinuxCamserver(const std::string& camserver, const std::string& unixFolder,
                               const std::vector<std::string>& args)
    : outputPath_(windowsPathOf(unixFolder + "/camserver-output.txt")) {
  WSADATA data;
  // The destructor calls WSACleanup only when this startup succeeded.
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
  // back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    return;
  }
  // bash connects back, starts camserver, waits for the end of the connection, then stops
  // camserver with SIGTERM and reports that it has ended.
  std::string script = "exec 2>&1; exec 3<>/dev/tcp/127.0.0.1/";
  script += std::to_string(ntohs(address.sin_port));
  script += " || exit 1; ";
  script += shellQuoted(camserver);
  for (const std::string& a : args) {
    script += ' ';
    script += shellQuoted(a);
  }
  // camserver gets fd 3 closed and stdin from /dev/null, so only bash holds the connection, and
  // cat ends only when the test closes its side.
  script += " </dev/null 3<&- & p=$!; cat <&3 >/dev/null; kill $p; wait $p; echo camserver ended";

  // The handle is inheritable, and inheritance is asked for below, so the started program receives
  // it as its output.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // CREATE_ALWAYS empties any previous run's output, so waitForOutput sees only this run.
  HANDLE out = CreateFileW(outputPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  std::wstring commandLine = L"/bin/bash -c " + commandLineQuoted(widened(script));
  // Wine runs a Unix program and gives no handles back (info stays zero).
  const bool started = out != INVALID_HANDLE_VALUE &&
                       CreateProcessW(L"Z:\\bin\\bash", commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &info);
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (started) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    // bash's connection is accepted only if it arrives within 10 s; otherwise none is kept.
    timeval wait{10, 0};
    if (select(0, &readable, nullptr, nullptr, &wait) > 0)
      keepAlive_ = accept(listener, nullptr, nullptr);
  }
  // Only the accepted socket is needed to keep bash waiting, so the listener is closed either way.
  closesocket(listener);
}

LinuxCamserver::~LinuxCamserver() {
  stop();
  if (winsock_) WSACleanup();
}

bool LinuxCamserver::stop(std::chrono::milliseconds timeout) {
  // A second call, or a call after a start that made no connection, returns true without waiting.
  if (keepAlive_ == INVALID_SOCKET) return true;
  // Closing the socket ends bash's cat, after which bash kills camserver and writes the end line.
  closesocket(keepAlive_);
  keepAlive_ = INVALID_SOCKET;
  return waitForOutput("camserver ended", timeout);
}

std::string LinuxCamserver::output() const {
  // Read with any sharing: camserver keeps writing to it.
  std::string text;
  HANDLE f = CreateFileW(outputPath_.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(f);
  return text;
}

bool LinuxCamserver::waitForOutput(const std::string& needle,
                                   std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The needle may match anywhere in the file, including text printed by camserver itself.
    if (output().find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace lumora::testing
