// Resource and control ids of the wizard's dialog templates and icons.
#pragma once

#include "platform/resource_description.h"
#include "platform/win32.h"

// Dialog templates.
inline constexpr WORD IDD_WELCOME = 101;
inline constexpr WORD IDD_TARGET = 106;
inline constexpr WORD IDD_CONFIRM = 107;
inline constexpr WORD IDD_PROGRESS = 108;
inline constexpr WORD IDD_COMPLETE = 109;
inline constexpr WORD IDD_COPYERROR = 113;
inline constexpr WORD IDD_INSTALLTYPE = 114;
inline constexpr WORD IDD_NOLONGNAMES = 115;

// Icons.
inline constexpr WORD IDI_PAGE = 102;
inline constexpr WORD IDI_BULLET = 112;

// Controls.
inline constexpr int IDC_NEXT = 1001;  // Next; Previous on Confirm; Quit Install on progress
inline constexpr int IDC_PREVIOUS = 1002;
inline constexpr int IDC_TARGETDIR = 1003;
inline constexpr int IDC_RESET = 1004;
inline constexpr int IDC_BROWSE = 1005;
inline constexpr int IDC_INSTALL = 1007;
inline constexpr int IDC_CONFIRMDIR = 1009;
inline constexpr int IDC_ACTIONLINE = 1010;
inline constexpr int IDC_STATUSLINE = 1012;
inline constexpr int IDC_EXIT = 1014;
inline constexpr int IDC_PROGRESSBAR = 1016;
inline constexpr int IDC_RETRY = 1017;
inline constexpr int IDC_IGNORE = 1018;
inline constexpr int IDC_QUIT = 1019;
inline constexpr int IDC_TYPEPREV = 1021;
inline constexpr int IDC_TYPENEXT = 1022;
inline constexpr int IDC_CDINSTALL = 1023;
inline constexpr int IDC_FULLINSTALL = 1024;
inline constexpr int IDC_NLPREV = 1025;
inline constexpr int IDC_UNPACK = 1026;

// The private message that ends the page being left.
inline constexpr UINT WM_PAGE_DONE = WM_USER + 1;

// Icon art.
extern const ICONDEF kPageIcon;
extern const ICONDEF kBulletIcon;
