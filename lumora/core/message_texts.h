// The texts the viewer's rules show, each named once: the main window's title and the messages of
// the receive thread, the snapshot and the file transfer, and the Open dialog's filter. Used by
// the core and by both shells; UTF-8. A fixed text is a constant; a text around a value is a
// function of that value.
#pragma once

#include <string>
#include <string_view>

#include "lumora/core/text_format.h"

namespace lumora {

// The main window, once the receive thread starts.
inline std::string mainWindowTitle(const std::string& remoteIP) {
  return format("遠端影像: %s", remoteIP.c_str());
}

// The receive thread's messages.
inline std::string connectFailedMessage(const std::string& remoteIP) {
  return format("%s 連線失敗!", remoteIP.c_str());
}
inline constexpr std::string_view kConnectionBroken = "連線中斷";
inline constexpr std::string_view kReceiveFormatError = "接收格式錯誤";

// The video area's status, on screen only: a connection being made, until its first frame; the
// wait before the next try to reconnect, with its whole seconds left.
inline std::string connectingStatus(const std::string& remoteIP) {
  return format("連線中… %s", remoteIP.c_str());
}
inline std::string reconnectingStatus(int secondsLeft) {
  return format("重新連線中… %d 秒", secondsLeft);
}

// The snapshot's messages, for the file's full path (or the name that could not be one).
inline std::string snapshotSavedMessage(const std::string& path) {
  return format("畫面已儲存至 %s", path.c_str());
}
inline std::string snapshotFailedMessage(const std::string& path) {
  return format("畫面無法儲存至 %s", path.c_str());
}

// The file transfer's messages: the failed steps, then the file errors for the file's path (of
// our own wording).
inline constexpr std::string_view kConnectFailed = "連線失敗";
inline constexpr std::string_view kSendSizeFailed = "傳送檔案大小失敗";
inline constexpr std::string_view kSendNameFailed = "傳送檔案名稱失敗";
inline constexpr std::string_view kSendDataFailed = "傳送檔案失敗";
inline std::string fileTooLargeMessage(std::string_view path) {
  return "檔案太大 (4 GB 以上)，無法傳送: " + std::string(path);
}
inline std::string fileOpenFailedMessage(std::string_view path) {
  return "無法開啟檔案: " + std::string(path);
}
inline std::string fileReadFailedMessage(std::string_view path) {
  return "無法讀取檔案: " + std::string(path);
}

// The Open dialog's one filter, for every file (pattern *.*).
inline constexpr std::string_view kAllFilesFilter = "全部檔案 (*.*)";

}  // namespace lumora
