// The page templates control by control, in template order (the tab order): id, kind, style,
// text, and position and size in dialog units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wizard/resources.h"

namespace {

enum class Kind { Default, Button, Edit, Left, Centre, Line, Icon, Frame };

struct Control {
    WORD id;
    Kind kind;
    const char* text;  // nullptr for icons and the frame
    short x, y, cx, cy;
    WORD icon = 0;
};

constexpr WORD S = IDC_STATIC_ITEM;

const DLGTEMPLATEDEF* Template(WORD id) {
    for (int i = 0; i < g_resourceTable.dialogCount; ++i)
        if (g_resourceTable.dialogs[i].id == id) return &g_resourceTable.dialogs[i];
    return nullptr;
}

// Whether the item is of the kind, by its class and the style bits that make the kind.
bool IsKind(const DLGITEMDEF& item, Kind kind) {
    const DWORD button = item.style & BS_TYPEMASK;
    const DWORD stat = item.style & SS_TYPEMASK;
    switch (kind) {
        case Kind::Default:
            return item.windowClass == DLGCLASS_BUTTON && button == BS_DEFPUSHBUTTON;
        case Kind::Button:
            return item.windowClass == DLGCLASS_BUTTON && button == BS_PUSHBUTTON;
        case Kind::Edit:
            return item.windowClass == DLGCLASS_EDIT && (item.style & WS_BORDER) != 0 &&
                   (item.style & ES_AUTOHSCROLL) != 0;
        case Kind::Left:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_LEFT;
        case Kind::Centre:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_CENTER;
        case Kind::Line:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_LEFTNOWORDWRAP;
        case Kind::Icon:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_ICON;
        case Kind::Frame:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_BLACKFRAME &&
                   (item.style & SS_SUNKEN) != 0;
    }
    return false;
}

void ExpectControls(WORD templateId, const std::vector<Control>& expected) {
    const DLGTEMPLATEDEF* t = Template(templateId);
    ASSERT_NE(t, nullptr) << templateId;
    ASSERT_EQ(t->itemCount, static_cast<int>(expected.size())) << templateId;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DLGITEMDEF& item = t->items[i];
        const Control& e = expected[i];
        SCOPED_TRACE("template " + std::to_string(templateId) + ", control " + std::to_string(i));
        EXPECT_EQ(item.id, e.id);
        EXPECT_TRUE(IsKind(item, e.kind)) << "style " << std::hex << item.style;
        if (e.text != nullptr) {
            ASSERT_NE(item.text, nullptr);
            EXPECT_STREQ(item.text, e.text);
        }
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        if (e.kind == Kind::Icon) {
            EXPECT_EQ(item.iconId, e.icon);
        }
    }
}

TEST(PageTemplates, Welcome) {
    ExpectControls(
        IDD_WELCOME,
        {
            {IDC_NEXT, Kind::Default, "&Next >", 174, 137, 50, 14},
            {S, Kind::Icon, nullptr, 7, 7, 20, 20, IDI_PAGE},
            {S, Kind::Centre, "Welcome to the Pelm Pageglow installer program.", 59, 13, 114, 20},
            {S, Kind::Centre, "This program will:", 24, 38, 60, 10},
            {S, Kind::Icon, nullptr, 37, 58, 20, 20, IDI_BULLET},
            {S, Kind::Icon, nullptr, 37, 73, 20, 20, IDI_BULLET},
            {S, Kind::Icon, nullptr, 37, 88, 20, 20, IDI_BULLET},
            {S, Kind::Icon, nullptr, 37, 103, 20, 20, IDI_BULLET},
            {S, Kind::Left, "Install program files to a specified folder.", 62, 55, 137, 11},
            {S, Kind::Left, "Copy DLL's to the system folder.", 62, 70, 114, 12},
            {S, Kind::Left, "Register components.", 62, 85, 115, 10},
            {S, Kind::Left, "Add shortcuts to start menu.", 62, 100, 115, 10},
            {S, Kind::Icon, nullptr, 37, 118, 20, 20, IDI_BULLET},
            {S, Kind::Left, "Add new fonts to font folder.", 62, 115, 115, 10},
        });
}

TEST(PageTemplates, TargetFolder) {
    ExpectControls(
        IDD_TARGET,
        {
            {IDC_NEXT, Kind::Default, "&Next >", 174, 137, 50, 14},
            {IDC_TARGETDIR, Kind::Edit, "", 21, 59, 138, 13},
            {IDC_BROWSE, Kind::Button, "&Browse..", 167, 59, 40, 13},
            {IDC_PREVIOUS, Kind::Button, "< &Previous", 7, 137, 50, 14},
            {IDC_RESET, Kind::Button, "&Reset", 91, 137, 50, 14},
            {S, Kind::Icon, nullptr, 7, 7, 20, 20, IDI_PAGE},
            {S, Kind::Left, "Pelm PageGlow will be installed to the following folder:", 21, 37, 173,
             12},
            {S, Kind::Left,
             "If you wish to install the files to a different folder either type in the new "
             "folder's name, or use the Browse button.",
             21, 85, 192, 20},
            {S, Kind::Left, "Reset sets the folder back to the default.", 21, 112, 192, 12},
            {S, Kind::Left, "Select Target Folder.", 80, 14, 72, 10},
        });
}

TEST(PageTemplates, ConfirmDetails) {
    ExpectControls(
        IDD_CONFIRM,
        {
            {IDC_INSTALL, Kind::Default, "&Install", 174, 137, 50, 14},
            // Previous carries the id that is Next on the other pages.
            {1001, Kind::Button, "< &Previous", 7, 137, 50, 14},
            {S, Kind::Icon, nullptr, 7, 7, 20, 20, IDI_PAGE},
            {S, Kind::Left, "Confirm that the data given below is correct.", 45, 16, 143, 12},
            {S, Kind::Left, "The installer will copy all program files to folder listed below:", 21,
             43, 192, 19},
            {IDC_CONFIRMDIR, Kind::Centre, "(TargetDir)", 29, 70, 170, 10},
            {S, Kind::Left,
             "Select Install to begin copying files, or Previous to choose an alternative folder.",
             21, 94, 192, 22},
        });
}

TEST(PageTemplates, Progress) {
    ExpectControls(IDD_PROGRESS,
                   {
                       {1001, Kind::Button, "&Quit Install", 89, 137, 50, 14},
                       {S, Kind::Icon, nullptr, 7, 7, 20, 20, IDI_PAGE},
                       {S, Kind::Left, "The program is now being installed..", 58, 12, 116, 9},
                       {IDC_ACTIONLINE, Kind::Line, "(Current Action)", 42, 40, 150, 10},
                       {IDC_STATUSLINE, Kind::Line, "(Status)", 42, 56, 150, 10},
                       {IDC_PROGRESSBAR, Kind::Frame, nullptr, 40, 82, 155, 23},
                   });
    const DLGTEMPLATEDEF* t = Template(IDD_PROGRESS);
    ASSERT_NE(t, nullptr);
    // The bar area is a frame with no text of its own.
    EXPECT_TRUE(t->items[5].text == nullptr || std::strlen(t->items[5].text) == 0);
}

TEST(PageTemplates, InstallComplete) {
    ExpectControls(
        IDD_COMPLETE,
        {
            {IDC_EXIT, Kind::Default, "E&xit", 169, 137, 55, 14},
            {S, Kind::Icon, nullptr, 7, 7, 20, 20, IDI_PAGE},
            {S, Kind::Left, "Installation has been completed.", 62, 15, 104, 10},
            {S, Kind::Left, "Pelm PageGlow can now be launched from the Start menu.", 21, 39, 192,
             11},
            {S, Kind::Left,
             "The files placed on your computer by this installation can be removed by selecting "
             "the Pelm PageGlow Uninstall option also in the Start menu.",
             21, 55, 192, 27},
            {S, Kind::Left, "Press the Exit button to quit the installer.", 21, 110, 192, 12},
        });
}

// The four pages and the progress page share their frame: 231 x 158, shown at once and
// brought to the foreground; the progress page alone has no caption and no close box.
TEST(PageTemplates, FrameOfEveryPage) {
    for (WORD id : {IDD_WELCOME, IDD_TARGET, IDD_CONFIRM, IDD_PROGRESS, IDD_COMPLETE}) {
        const DLGTEMPLATEDEF* t = Template(id);
        ASSERT_NE(t, nullptr) << id;
        const DWORD frame = WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFOREGROUND;
        EXPECT_EQ(t->style & frame, frame) << id;
        const DWORD captionAndClose = WS_CAPTION | WS_SYSMENU;
        EXPECT_EQ(t->style & captionAndClose, id == IDD_PROGRESS ? 0u : captionAndClose) << id;
        EXPECT_EQ(t->cx, 231);
        EXPECT_EQ(t->cy, 158);
    }
}

}  // namespace
