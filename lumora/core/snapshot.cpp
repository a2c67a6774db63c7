/*
 * Builds and saves a snapshot bitmap named after the server, and checks that names stay inside
 * their folder.
 */
#include "lumora/core/snapshot.h"

#include "libs/bmp_file/bmp_file.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/message_texts.h"

namespace lumora {

std::vector<std::uint8_t> snapshotFileBytes(std::span<const std::uint8_t> outFormat,
                                            std::span<const std::uint8_t> pixels) {
  return bmp_file::fileBytes(outFormat, pixels);
}

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void SaveSnapshot(const std::string& remoteIP, std::span<const std::uint8_t> outFormat,
                  std::span<const std::uint8_t> pixels, SnapshotFileWriter& writer,
                  ViewerHost& host, std::atomic<bool>& snapshotRequested) {
  const std::string fileName = remoteIP + ".bmp";
  // The address and the full name are both checked. A bad name is reported without a path, since
  // none is built.
  if (!isPlainFileName(remoteIP) || !isPlainFileName(fileName)) {
    host.showMessage(snapshotFailedMessage(fileName));
  } else {
    const std::string path = writer.fullPath(fileName);
    // A format shorter than the bitmap header fails without writing, because snapshotFileBytes
    // needs its first 40 bytes.
    if (outFormat.size() >= kBitmapInfoHeaderSize &&
        writer.write(fileName, snapshotFileBytes(outFormat, pixels)))
      host.showMessage(snapshotSavedMessage(path));
    else
      host.showMessage(snapshotFailedMessage(path));
  }
  // The request is cleared on every outcome, success or failure.
  snapshotRequested.store(false);
}

}  // namespace lumora
