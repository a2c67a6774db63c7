// Resource and control numbers of the viewer, shared by the resource script and the code.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_LUMORA_DIALOG 102
#define IDD_SENDFILE 129

#define IDS_ABOUTBOX 101
#define IDS_TOPMOST 102
#define IDP_SOCKETS_INIT_FAILED 103
#define IDS_RECONNECT 104
#define IDS_RECORD 105

// System-menu commands.
#define IDM_ABOUTBOX 16
#define IDM_TOPMOST 102
#define IDM_RECONNECT 0x0030
#define IDM_RECORD 0x0040

#define IDC_VIDEO 1000
#define IDC_SNAPSHOT 1001
#define IDC_TOPMOST 1002
#define IDC_SENDFILE 1004
#define IDC_FILE 1005
#define IDC_PROGRESS 1006

// The transfer page, the grey background made at run time inside dialog 129.
#define IDC_PAGE 1100

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
