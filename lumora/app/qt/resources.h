// The viewer's fixed texts, control numbers and commands.
#pragma once

namespace lumora {

// String table.
inline constexpr const char* kIdsAboutBox = "關於 Lumora(&A)...";  // 101, command 16
inline constexpr const char* kIdsTopMost = "最上層顯示(&T)";       // 102, command 102
inline constexpr const char* kIdsSocketsInitFailed = "Windows 通訊端安裝失敗。";  // 103

// The installed desktop entry (packaging/lumora.desktop), without ".desktop".
inline constexpr const char* kDesktopFileName = "lumora";

inline constexpr unsigned kIdmAboutBox = 16;
inline constexpr unsigned kIdmTopMost = 102;
inline constexpr unsigned kScClose = 0xF060;

// Controls of the main window and the about box.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdcVideo = 1000;
inline constexpr int kIdcSnapshot = 1001;
inline constexpr int kIdcTopMost = 1002;
inline constexpr int kIdcSendFile = 1004;

}  // namespace lumora
