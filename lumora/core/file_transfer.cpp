#include "lumora/core/file_transfer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "lumora/core/command_line.h"

namespace lumora {
namespace {

// Closes the progress window when the transfer ends, on every path.
class ProgressWindow {
 public:
  ProgressWindow(TransferHost& host, const std::string& path) : host_(host) {
    host_.showProgress(path);
  }
  ~ProgressWindow() { host_.closeProgress(); }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

 private:
  TransferHost& host_;
};

enum class Outcome { Sent, Failed, FileError };

// A failed step's message; a step that failed because the user stopped the transfer (the
// cancel cuts a waiting send short) ends quietly.
void reportFailure(TransferHost& host, std::string_view message) {
  if (!host.cancelRequested()) host.showMessage(std::string(message));
}

struct StepResult {
  Outcome outcome = Outcome::Sent;
  std::string message;  // shown after the clean-up for a file error
};

// Steps from the connection to the last chunk. Messages of failed sends are shown here, while
// the progress window is still on screen.
StepResult sendOverConnection(TransferHost& host, OutboundStream& connection, FileSource& files,
                              const ChosenFile& chosen, std::chrono::milliseconds closeWait) {
  std::unique_ptr<OpenFile> file = files.open(chosen.path);
  if (!file) return {Outcome::FileError, fileOpenFailedMessage(chosen.path)};
  if (file->size() > kLargestSendableFile) {
    return {Outcome::FileError, fileTooLargeMessage(chosen.path)};
  }
  const auto filesize = static_cast<std::uint32_t>(file->size());

  const std::array<std::uint8_t, 4> length = {std::uint8_t(filesize), std::uint8_t(filesize >> 8),
                                              std::uint8_t(filesize >> 16),
                                              std::uint8_t(filesize >> 24)};
  if (!connection.sendAll(length)) {
    reportFailure(host, kSendSizeFailed);
    return {Outcome::Failed, {}};
  }
  host.setProgressRange(int(filesize / 1000));

  if (!connection.sendAll(makeNameField(chosen.name))) {
    reportFailure(host, kSendNameFailed);
    return {Outcome::Failed, {}};
  }

  std::array<std::uint8_t, kTransferChunk> buffer;
  std::uint32_t count = 0;
  for (;;) {
    long got = file->read(buffer);
    if (got < 0) return {Outcome::FileError, fileReadFailedMessage(chosen.path)};
    // Never more than the length field announced, even if the file grew meanwhile.
    auto toSend = std::min<std::uint64_t>(std::uint64_t(got), filesize - count);
    count += std::uint32_t(toSend);
    host.setProgressPosition(int(count / 1000));
    if (!connection.sendAll(std::span(buffer.data(), std::size_t(toSend)))) {
      reportFailure(host, kSendDataFailed);
      return {Outcome::Failed, {}};
    }
    if (std::size_t(got) < buffer.size()) break;
    // Cancelling leaves the server a short file and the close, as a failed send does.
    if (host.cancelRequested()) return {Outcome::Failed, {}};
  }
  // The last bytes may still sit in the socket buffers: only the server's answer to the end of
  // the data tells whether it took them. The file is not needed for that wait.
  file.reset();
  if (connection.finishSending(closeWait) == ServerAnswer::Reset) {
    reportFailure(host, kSendDataFailed);
    return {Outcome::Failed, {}};
  }
  return {};
}

}  // namespace

std::string_view cutFileName(std::string_view name) {
  if (name.size() <= kLongestSentName) return name;
  std::size_t end = kLongestSentName;
  // Back up over continuation bytes (10xxxxxx) to the start of the character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::array<std::uint8_t, kNameFieldSize> makeNameField(std::string_view name) {
  std::array<std::uint8_t, kNameFieldSize> field{};
  std::string_view cut = cutFileName(name);
  std::copy(cut.begin(), cut.end(), field.begin());
  return field;
}

void SendFile(std::string_view commandLineText, TransferHost& host, OutboundNetwork& network,
              FileSource& files, std::uint16_t port, std::chrono::milliseconds closeWait) {
  const std::string remoteIP = remoteIPFrom(commandLineText);
  std::optional<ChosenFile> chosen = host.chooseFile();
  if (!chosen) return;

  std::optional<std::uint64_t> size = files.sizeOf(chosen->path);
  if (size && *size > kLargestSendableFile) {
    host.showMessage(fileTooLargeMessage(chosen->path));
    return;
  }

  StepResult result;
  {
    ProgressWindow progress(host, chosen->path);
    std::unique_ptr<OutboundStream> connection = network.connect(remoteIP, port);
    if (!connection) {
      reportFailure(host, kConnectFailed);
      return;
    }
    result = sendOverConnection(host, *connection, files, *chosen, closeWait);
    // The file closes inside sendOverConnection, then the connection, then the progress window.
  }
  if (result.outcome == Outcome::FileError) host.showMessage(result.message);
}

}  // namespace lumora
