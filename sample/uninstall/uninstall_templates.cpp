// The uninstaller's resource table: two dialogs in the installer's style, and its icon.
#include <iterator>

#include "sample/uninstall/uninstall_resources.h"

namespace {

constexpr WORD S = IDC_STATIC_ITEM;
constexpr WORD B = DLGCLASS_BUTTON;
constexpr WORD T = DLGCLASS_STATIC;

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kLeft = SS_LEFT;
constexpr DWORD kCentre = SS_CENTER;
constexpr DWORD kLine = SS_LEFTNOWORDWRAP;
constexpr DWORD kIcon = SS_ICON;
constexpr DWORD kBarFrame = SS_BLACKFRAME | SS_SUNKEN;

constexpr DWORD kDialog =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT;
// Without a caption or system menu the page offers no close box, which suits ProgressProc: it ends
// the page only when no worker thread could be created, and otherwise the worker ends it.
constexpr DWORD kProgressPage =
    WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT;

constexpr const char* kFont = "MS Sans Serif";

// ConfirmProc answers the two button ids with 1 and 0, and WinMain goes on to the removal only on
// 1. "(Folder)" is overwritten with the plan's folder at WM_INITDIALOG. Remove ends 7 units short
// of the right and bottom edges of the 231 by 118 dialog: 174 + 50 = 224, 97 + 14 = 111.
const DLGITEMDEF kConfirmItems[] = {
    {IDC_UNINSTALL_REMOVE, B, kDefaultButton, "&Remove", 174, 97, 50, 14, 0},
    {IDC_UNINSTALL_CANCEL, B, kButton, "&Cancel", 7, 97, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Remove Pelm PageGlow from this computer?", 45, 14, 170, 10, 0},
    {S, T, kLeft, "Everything its installation placed on your computer will be removed, from:", 21,
     37, 192, 19, 0},
    {IDC_UNINSTALL_FOLDER, T, kCentre, "(Folder)", 21, 58, 192, 10, 0},
    {S, T, kLeft, "Files of your own are kept, also those in that folder.", 21, 76, 192, 10, 0},
};

const DLGITEMDEF kProgressItems[] = {
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Pelm PageGlow is now being removed..", 58, 12, 150, 9, 0},
    {IDC_ACTIONLINE, T, kLine, "(Current Action)", 42, 34, 150, 10, 0},
    {IDC_STATUSLINE, T, kLine, "(Status)", 42, 48, 150, 10, 0},
    {IDC_PROGRESSBAR, T, kBarFrame, nullptr, 40, 68, 155, 23, 0},
};

// Taking the array by reference lets N come from its type, so a bare pointer does not compile;
// kConfirmItems gives 7.
template <std::size_t N>
constexpr int Count(const DLGITEMDEF (&)[N]) {
    return static_cast<int>(N);
}

const DLGTEMPLATEDEF kDialogs[] = {
    {IDD_UNINSTALL_CONFIRM, kDialog, 0, "Pelm PageGlow Uninstall", kFont, 8, 0, 0, 231, 118,
     kConfirmItems, Count(kConfirmItems)},
    {IDD_UNINSTALL_PROGRESS, kProgressPage, 0, "", kFont, 8, 0, 0, 231, 104, kProgressItems,
     Count(kProgressItems)},
};

const ICONDEF kIcons[] = {kPageIcon};

}  // namespace

// A const at namespace scope is private to its file by default; the extern declaration in
// uninstall_resources.h is what lets uninstall_table.cpp link to this one.
const RESOURCE_TABLE g_uninstallResourceTable = {kDialogs, static_cast<int>(std::size(kDialogs)),
                                                 kIcons, static_cast<int>(std::size(kIcons))};
