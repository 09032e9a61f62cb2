// The wizard's dialog templates and its resource table. Controls stand in template order
// (the tab order); positions are dialog units of MS Sans Serif 8.
#include <iterator>

#include "wizard/resources.h"

namespace {

// Shared by the fixed labels and icons, so it repeats within a page and an id lookup cannot single
// one of them out. A control whose text changes at run time needs an id of its own, as
// IDC_STATUSLINE has.
constexpr WORD S = IDC_STATIC_ITEM;

// Control styles.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kRadioFirst = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kLeft = SS_LEFT;
constexpr DWORD kCentre = SS_CENTER;
constexpr DWORD kLine = SS_LEFTNOWORDWRAP;
// Drawn by its page (WM_DRAWITEM): the folder in as many lines as it takes.
constexpr DWORD kOwnerDrawn = SS_OWNERDRAW;
constexpr DWORD kIcon = SS_ICON;
// Draws the outline only. The progress itself comes from PaintProgressBar, which the page calls on
// WM_PAINT.
constexpr DWORD kBarFrame = SS_BLACKFRAME | SS_SUNKEN;

// The class decides how the low style bits beside it are read, so class and style must be changed
// together. BS_DEFPUSHBUTTON and SS_CENTER are both 1: with T in place of B, a default button
// would turn into centred text.
constexpr WORD B = DLGCLASS_BUTTON;
constexpr WORD E = DLGCLASS_EDIT;
constexpr WORD T = DLGCLASS_STATIC;

// Dialog styles.
constexpr DWORD kPage =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT;
// Has no caption or system menu, hence no close box, which matches ProgressPageProc leaving
// WM_CLOSE unhandled.
constexpr DWORD kProgressPage =
    WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT;
// Keeps the caption but drops WS_SYSMENU, so the title bar offers no close box beside the three
// buttons.
constexpr DWORD kCopyErrorDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;

// Dialog units scale with this font and its size, so changing either resizes every dialog. With an
// average character of 6 by 13 pixels, a 231 by 158 page has a client area of about 347 by 257
// pixels.
constexpr const char* kFont = "MS Sans Serif";

// The four numbers after the text are x, y, width and height; the last value is the icon id, 0 for
// other controls. Next ends at 174 + 50 = 224 and 137 + 14 = 151, leaving a margin of 7 in a 231
// by 158 page.
const DLGITEMDEF kWelcomeItems[] = {
    {IDC_NEXT, B, kDefaultButton, "&Next >", 174, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kCentre, "Welcome to the Pelm Pageglow installer program.", 59, 13, 114, 20, 0},
    {S, T, kCentre, "This program will:", 24, 38, 60, 10, 0},
    {S, T, kIcon, nullptr, 37, 58, 20, 20, IDI_BULLET},
    {S, T, kIcon, nullptr, 37, 73, 20, 20, IDI_BULLET},
    {S, T, kIcon, nullptr, 37, 88, 20, 20, IDI_BULLET},
    {S, T, kIcon, nullptr, 37, 103, 20, 20, IDI_BULLET},
    {S, T, kLeft, "Install program files to a specified folder.", 62, 55, 137, 11, 0},
    {S, T, kLeft, "Copy DLL's to the system folder.", 62, 70, 114, 12, 0},
    {S, T, kLeft, "Register components.", 62, 85, 115, 10, 0},
    {S, T, kLeft, "Add shortcuts to start menu.", 62, 100, 115, 10, 0},
    {S, T, kIcon, nullptr, 37, 118, 20, 20, IDI_BULLET},
    {S, T, kLeft, "Add new fonts to font folder.", 62, 115, 115, 10, 0},
};

// Tab goes from Next to the folder box, Browse, Previous and Reset, following the rows and not the
// screen positions.
const DLGITEMDEF kTargetItems[] = {
    {IDC_NEXT, B, kDefaultButton, "&Next >", 174, 137, 50, 14, 0},
    {IDC_TARGETDIR, E, kEdit, "", 21, 59, 138, 13, 0},
    {IDC_BROWSE, B, kButton, "&Browse..", 167, 59, 40, 13, 0},
    {IDC_PREVIOUS, B, kButton, "< &Previous", 7, 137, 50, 14, 0},
    {IDC_RESET, B, kButton, "&Reset", 91, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Pelm PageGlow will be installed to the following folder:", 21, 37, 173, 12, 0},
    {S, T, kLeft,
     "If you wish to install the files to a different folder either type in the new folder's "
     "name, or use the Browse button.",
     21, 85, 192, 20, 0},
    {S, T, kLeft, "Reset sets the folder back to the default.", 21, 112, 192, 12, 0},
    {S, T, kLeft, "Select Target Folder.", 80, 14, 72, 10, 0},
};

const DLGITEMDEF kConfirmItems[] = {
    {IDC_INSTALL, B, kDefaultButton, "&Install", 174, 137, 50, 14, 0},
    {IDC_NEXT, B, kButton, "< &Previous", 7, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Confirm that the data given below is correct.", 45, 16, 143, 12, 0},
    {S, T, kLeft, "The installer will copy all program files to folder listed below:", 21, 43, 192,
     19, 0},
    {IDC_CONFIRMDIR, T, kOwnerDrawn, "(TargetDir)", 29, 70, 170, 24, 0},
    {S, T, kLeft,
     "Select Install to begin copying files, or Previous to choose an alternative folder.", 21, 94,
     192, 22, 0},
};

// IDC_NEXT is the button ProgressPageProc tests before setting g_cancelRequested; giving it
// another id here would leave Quit Install without effect.
const DLGITEMDEF kProgressItems[] = {
    {IDC_NEXT, B, kButton, "&Quit Install", 89, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "The program is now being installed..", 58, 12, 116, 9, 0},
    {IDC_ACTIONLINE, T, kLine, "(Current Action)", 42, 40, 150, 10, 0},
    {IDC_STATUSLINE, T, kLine, "(Status)", 42, 56, 150, 10, 0},
    {IDC_PROGRESSBAR, T, kBarFrame, nullptr, 40, 82, 155, 23, 0},
};

// ShowPage opens this page only after the progress page returned something other than 0 or -1, so
// its text can speak of a completed install.
const DLGITEMDEF kCompleteItems[] = {
    {IDC_EXIT, B, kDefaultButton, "E&xit", 169, 137, 55, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Installation has been completed.", 62, 15, 104, 10, 0},
    {S, T, kLeft, "Pelm PageGlow can now be launched from the Start menu.", 21, 39, 192, 11, 0},
    {S, T, kLeft,
     "The files placed on your computer by this installation can be removed by selecting the "
     "Pelm PageGlow Uninstall option also in the Start menu.",
     21, 55, 192, 27, 0},
    {S, T, kLeft, "Press the Exit button to quit the installer.", 21, 110, 192, 12, 0},
};

// Quit stands leftmost on the screen but comes last in the tab order, after Retry and Ignore.
const DLGITEMDEF kCopyErrorItems[] = {
    {IDC_RETRY, B, kDefaultButton, "&Retry", 164, 117, 50, 14, 0},
    {IDC_IGNORE, B, kButton, "&Ignore", 88, 117, 50, 14, 0},
    {S, T, kLeft, "A component that this program is trying to update could not be accessed.", 7, 7,
     207, 21, 0},
    {S, T, kLeft,
     "Please shut down any other programs you may have running on your computer and select "
     "Retry to attempt to install this component again.",
     7, 30, 207, 27, 0},
    {S, T, kLeft, " Alternatively select Ignore to continue without this file.", 7, 94, 207, 11, 0},
    {IDC_QUIT, B, kDefaultButton, "&Quit", 7, 117, 50, 14, 0},
    {S, T, kLeft,
     "Select Quit to exit the installation. If you get many errors during installation, it may "
     "be worth restarting the computer and running the setup again.",
     7, 62, 207, 28, 0},
};

// Two pages that nothing opens; kept in the resources with the wizard's page layout.
const DLGITEMDEF kInstallTypeItems[] = {
    {IDC_TYPENEXT, B, kDefaultButton, "&Next >", 174, 137, 50, 14, 0},
    {IDC_TYPEPREV, B, kButton, "< &Previous", 7, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "Select Install Type.", 80, 14, 72, 10, 0},
    {S, T, kLeft, "Choose one of the install options below:", 21, 34, 192, 10, 0},
    {IDC_CDINSTALL, B, kRadioFirst, "CD Install (6.7 MB)", 21, 50, 120, 10, 0},
    {S, T, kLeft,
     "This option will only install the required files from the CD to your hard drive. You "
     "will need the CD in the drive to use all of the extra templates.",
     33, 62, 180, 27, 0},
    {IDC_FULLINSTALL, B, kRadio, "Full Install (21.8 MB)", 21, 93, 120, 10, 0},
    {S, T, kLeft,
     "This option will install all of the files from the CD to your hard drive. You will not "
     "need the CD when using PageGlow.",
     33, 105, 180, 20, 0},
};

// The sizes in the text are literals that depend on each other: about 20 MB installed plus 20 MB
// temporary gives the total of 40.
const DLGITEMDEF kNoLongNamesItems[] = {
    {IDC_UNPACK, B, kDefaultButton, "&Unpack", 174, 137, 50, 14, 0},
    {IDC_NLPREV, B, kButton, "< &Previous", 7, 137, 50, 14, 0},
    {S, T, kIcon, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {S, T, kLeft, "CD Player does not support long filenames.", 45, 14, 160, 10, 0},
    {S, T, kLeft, "The installer has detected that your CD player cannot read long filenames.", 21,
     36, 192, 19, 0},
    {S, T, kLeft, "You will only be able to install the full version of the program (about 20 MB)",
     21, 60, 192, 19, 0},
    {S, T, kLeft,
     "The install program unpacks all of the files onto your hard disc before installing the "
     "program. This requires an extra  20 MB (Total of 40 MB) for temporary files during the "
     "installation.",
     21, 84, 192, 36, 0},
};

// Takes the array by reference so that its length is deduced, 6 for kProgressItems for example. A
// row added to a list is counted without further edits, and a plain pointer does not compile.
template <std::size_t N>
constexpr int Count(const DLGITEMDEF (&)[N]) {
    return static_cast<int>(N);
}

// Each id must match the one OpenPage passes to DialogBoxParamA; an id without a template makes
// that call return -1, which OpenPage reports through FatalError. The 0, 0 position is not final
// for a page that calls PlacePage, as the progress page does in WM_INITDIALOG.
const DLGTEMPLATEDEF kDialogs[] = {
    {IDD_WELCOME, kPage, 0, "Installer - Welcome", kFont, 8, 0, 0, 231, 158, kWelcomeItems,
     Count(kWelcomeItems)},
    {IDD_TARGET, kPage, 0, "Installer - Target Folder", kFont, 8, 0, 0, 231, 158, kTargetItems,
     Count(kTargetItems)},
    {IDD_CONFIRM, kPage, 0, "Installer - Confirm Details", kFont, 8, 0, 0, 231, 158, kConfirmItems,
     Count(kConfirmItems)},
    {IDD_PROGRESS, kProgressPage, 0, "", kFont, 8, 0, 0, 231, 158, kProgressItems,
     Count(kProgressItems)},
    {IDD_COMPLETE, kPage, 0, "Installer - Install complete", kFont, 8, 0, 0, 231, 158,
     kCompleteItems, Count(kCompleteItems)},
    {IDD_COPYERROR, kCopyErrorDialog, 0, "Could not copy DLL", kFont, 8, 0, 0, 221, 138,
     kCopyErrorItems, Count(kCopyErrorItems)},
    {IDD_INSTALLTYPE, kPage, 0, "Installer - Install Type", kFont, 8, 0, 0, 231, 158,
     kInstallTypeItems, Count(kInstallTypeItems)},
    {IDD_NOLONGNAMES, kPage, 0, "Installer - No Long Filename Support", kFont, 8, 0, 0, 231, 158,
     kNoLongNamesItems, Count(kNoLongNamesItems)},
};

// Copies of the icon art (defined with the art), gathered for the table.
const ICONDEF kIcons[] = {kPageIcon, kBulletIcon};

}  // namespace

// Stands outside the unnamed namespace, unlike the arrays it gathers. Both counts come from the
// arrays themselves, so a new dialog or icon needs only its row.
const RESOURCE_TABLE g_resourceTable = {kDialogs, static_cast<int>(std::size(kDialogs)), kIcons,
                                        static_cast<int>(std::size(kIcons))};
