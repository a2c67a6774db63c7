// The Qt shell's own texts, control numbers and commands: what the Win32 shell's resource script
// (lumora/app/win32/lumora.rc) holds, its string table and its dialogs' captions and controls.
// The texts the core's rules show are in lumora/core/message_texts.h.
#pragma once

namespace lumora {

// String table.
inline constexpr const char* kIdsAboutBox = "關於 Lumora(&A)...";  // 101, command 16
inline constexpr const char* kIdsTopMost = "最上層顯示(&T)";       // 102, command 102
inline constexpr const char* kIdsReconnect = "自動重新連線(&C)";
inline constexpr const char* kIdsRecord = "錄影(&R)";
inline constexpr const char* kIdsSocketsInitFailed = "Windows 通訊端安裝失敗。";  // 103

// Dialog 102, the main window.
inline constexpr const char* kMainDialogCaption = "Lumora";
inline constexpr const char* kOkText = "確定";
inline constexpr const char* kCancelText = "取消";
inline constexpr const char* kSnapshotText = "擷取畫面(&S)";
inline constexpr const char* kTopMostCheckText = "最上層顯示";
inline constexpr const char* kSendFileText = "傳送檔案(&S)";

// Dialog 100, the about box.
inline constexpr const char* kAboutCaption = "關於 Lumora";
inline constexpr const char* kAboutVersionText = "Lumora 1.0 版";
inline constexpr const char* kAboutProgramText = "遠端攝影機影像檢視程式";

// Dialog 129, the progress window (its OK button, "OK", is never shown).
inline constexpr const char* kSendFileCaption = "傳送檔案";
inline constexpr const char* kSendFileOkText = "OK";
inline constexpr const char* kFileLabelText = "檔案:";
inline constexpr const char* kProgressLabelText = "進度:";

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
