// Recordings on Windows: our own AVI layout (AviRecordingFile) over a file of CreateFileW.
// The platform's AVI file interface writes its headers and index only when the file is
// released, so a recording cut short there does not play; this one does, up to its last flush.
// The file is made in the current folder (the snapshot folder) with CREATE_NEW, never replacing
// one, shared for reading while it is written; each frame goes to the system with WriteFile
// before write() returns, flush() ends in FlushFileBuffers. A name that Windows forbids or would
// read as a device (isPlainWindowsFileName) cannot be made.
// Threading: the receive thread only.
#pragma once

#include "lumora/core/recording_file.h"

namespace lumora {

class Win32RecordingFolder : public RecordingFolder {
 public:
  std::string fullPath(const std::string& fileName) override;
  RecordingOpen create(const std::string& fileName, const RecordingFormat& format) override;
};

}  // namespace lumora
