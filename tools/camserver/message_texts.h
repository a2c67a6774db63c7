// The lines the camera server prints, each named once: the event lines on standard output that
// scripts and tests follow, and the start-up failures on standard error. A fixed line is a
// constant; a line around values is a function of those values. The reasons inside them (why a
// viewer went, why a file was refused, why a port did not open) come from the code that found
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace camserver {

// Start-up.
inline std::string listeningLine(int port) {
  return "listening on " + std::to_string(port);
}
inline std::string receivingFilesLine(int port, const std::string& folder) {
  return "receiving files on " + std::to_string(port) + " into " + folder;
}
inline std::string listenAddressLine(const std::string& address) {
  return address == "0.0.0.0" ? std::string("taking connections on every address")
                              : "taking connections on " + address + " only";
}
inline constexpr std::string_view kStoppedLine = "stopped";

// Viewers.
inline std::string viewerConnectedLine(const std::string& peer) {
  return "viewer connected: " + peer;
}
inline std::string viewerRefusedLine(const std::string& peer) {
  return "viewer refused: " + peer + " (too many viewers)";
}
inline std::string viewerDisconnectedLine(const std::string& peer, std::int64_t framesSent,
                                          const std::string& reason) {
  return "viewer disconnected: " + peer + " after " + std::to_string(framesSent) + " frames (" +
         reason + ")";
}

// Files.
inline std::string fileReceivedLine(const std::string& name, std::uint64_t bytes,
                                    const std::string& peer) {
  return "received file: " + name + " (" + std::to_string(bytes) + " bytes) from " + peer;
}
inline std::string fileRefusedLine(const std::string& name, const std::string& peer,
                                   const std::string& problem) {
  return "refused file" + (name.empty() ? "" : " " + name) + " from " + peer + ": " + problem;
}
inline std::string tooManyTransfersLine(const std::string& peer) {
  return "refused file from " + peer + ": too many transfers at once";
}

// Start-up failures, on standard error: what failed (`what` names the port or folder it was
// opening) and why.
inline std::string noEncoderLine(std::string_view codecName) {
  return "camserver: this libavcodec has no " + std::string(codecName) + " encoder";
}
inline std::string startFailedLine(std::string_view what, const std::string& reason) {
  return "camserver: " + (what.empty() ? std::string() : std::string(what) + ": ") + reason;
}

}  // namespace camserver
