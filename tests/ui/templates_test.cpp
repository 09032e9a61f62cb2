// The dialog templates: each page's controls in template order with their ids, kinds and the
// system's own texts; and the properties their geometry must have (every control inside its
// dialog, no overlaps but the ones the layout has always had, the tab order, one letter for
// one control). Whether each text fits its control in the dialog font is the Qt view's test.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "wizard/resources.h"

namespace {

enum class Kind { Default, Button, Edit, Left, Centre, Line, OwnerDrawn, Icon, Frame };

struct Control {
    WORD id;
    Kind kind;
    const char* text;  // nullptr for icons and the frame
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
        case Kind::OwnerDrawn:
            return item.windowClass == DLGCLASS_STATIC && stat == SS_OWNERDRAW;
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
        if (e.kind == Kind::Icon) {
            EXPECT_EQ(item.iconId, e.icon);
        }
    }
}

TEST(PageTemplates, Welcome) {
    ExpectControls(IDD_WELCOME,
                   {
                       {IDC_NEXT, Kind::Default, "&Next >"},
                       {S, Kind::Icon, nullptr, IDI_PAGE},
                       {S, Kind::Centre, "Welcome to the Pelm Pageglow installer program."},
                       {S, Kind::Centre, "This program will:"},
                       {S, Kind::Icon, nullptr, IDI_BULLET},
                       {S, Kind::Icon, nullptr, IDI_BULLET},
                       {S, Kind::Icon, nullptr, IDI_BULLET},
                       {S, Kind::Icon, nullptr, IDI_BULLET},
                       {S, Kind::Left, "Install program files to a specified folder."},
                       {S, Kind::Left, "Copy DLL's to the system folder."},
                       {S, Kind::Left, "Register components."},
                       {S, Kind::Left, "Add shortcuts to start menu."},
                       {S, Kind::Icon, nullptr, IDI_BULLET},
                       {S, Kind::Left, "Add new fonts to font folder."},
                   });
}

TEST(PageTemplates, TargetFolder) {
    ExpectControls(
        IDD_TARGET,
        {
            {IDC_NEXT, Kind::Default, "&Next >"},
            {IDC_TARGETDIR, Kind::Edit, ""},
            {IDC_BROWSE, Kind::Button, "&Browse.."},
            {IDC_PREVIOUS, Kind::Button, "< &Previous"},
            {IDC_RESET, Kind::Button, "&Reset"},
            {S, Kind::Icon, nullptr, IDI_PAGE},
            {S, Kind::Left, "Pelm PageGlow will be installed to the following folder:"},
            {S, Kind::Left,
             "If you wish to install the files to a different folder either type in the new "
             "folder's name, or use the Browse button."},
            {S, Kind::Left, "Reset sets the folder back to the default."},
            {S, Kind::Left, "Select Target Folder."},
        });
}

TEST(PageTemplates, ConfirmDetails) {
    ExpectControls(
        IDD_CONFIRM,
        {
            {IDC_INSTALL, Kind::Default, "&Install"},
            // Previous carries the id that is Next on the other pages.
            {1001, Kind::Button, "< &Previous"},
            {S, Kind::Icon, nullptr, IDI_PAGE},
            {S, Kind::Left, "Confirm that the data given below is correct."},
            {S, Kind::Left, "The installer will copy all program files to folder listed below:"},
            // Drawn by the page, centred, in as many lines as the folder takes.
            {IDC_CONFIRMDIR, Kind::OwnerDrawn, "(TargetDir)"},
            {S, Kind::Left,
             "Select Install to begin copying files, or Previous to choose an alternative folder."},
        });
}

TEST(PageTemplates, Progress) {
    ExpectControls(IDD_PROGRESS, {
                                     {1001, Kind::Button, "&Quit Install"},
                                     {S, Kind::Icon, nullptr, IDI_PAGE},
                                     {S, Kind::Left, "The program is now being installed.."},
                                     {IDC_ACTIONLINE, Kind::Line, "(Current Action)"},
                                     {IDC_STATUSLINE, Kind::Line, "(Status)"},
                                     {IDC_PROGRESSBAR, Kind::Frame, nullptr},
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
            {IDC_EXIT, Kind::Default, "E&xit"},
            {S, Kind::Icon, nullptr, IDI_PAGE},
            {S, Kind::Left, "Installation has been completed."},
            {S, Kind::Left, "Pelm PageGlow can now be launched from the Start menu."},
            {S, Kind::Left,
             "The files placed on your computer by this installation can be removed by selecting "
             "the Pelm PageGlow Uninstall option also in the Start menu."},
            {S, Kind::Left, "Press the Exit button to quit the installer."},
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

// ---- Geometry and keyboard properties of every template --------------------------------

// Dialog units to pixels as the dialog manager converts them (base units 6 x 13, rounded).
int PixelsX(int units) {
    return (units * 6 + 2) / 4;
}
int PixelsY(int units) {
    return (units * 13 + 4) / 8;
}

// The control's rectangle in client pixels; an icon control takes its 32 x 32 icon's size.
struct Box {
    int left, top, right, bottom;
};
Box BoxOf(const DLGITEMDEF& item) {
    const int left = PixelsX(item.x), top = PixelsY(item.y);
    if (item.windowClass == DLGCLASS_STATIC && (item.style & SS_TYPEMASK) == SS_ICON)
        return {left, top, left + 32, top + 32};
    return {left, top, left + PixelsX(item.cx), top + PixelsY(item.cy)};
}

TEST(TemplateGeometry, EveryControlLiesInsideItsDialog) {
    for (int d = 0; d < g_resourceTable.dialogCount; ++d) {
        const DLGTEMPLATEDEF& t = g_resourceTable.dialogs[d];
        const int width = PixelsX(t.cx), height = PixelsY(t.cy);
        for (int i = 0; i < t.itemCount; ++i) {
            const Box b = BoxOf(t.items[i]);
            SCOPED_TRACE(testing::Message() << "template " << t.id << ", control " << i);
            EXPECT_GE(b.left, 0);
            EXPECT_GE(b.top, 0);
            EXPECT_GT(b.right, b.left);
            EXPECT_GT(b.bottom, b.top);
            EXPECT_LE(b.right, width);
            EXPECT_LE(b.bottom, height);
        }
    }
}

// Controls overlap only where the layout has always had them overlap: Welcome's bullets stand
// 15 units apart, closer than their 32-pixel pictures are tall, so each reaches into the
// next. A control placed over another by a slip of a coordinate fails here.
TEST(TemplateGeometry, OnlyTheLayoutsOwnOverlapsAreThere) {
    struct Overlap {
        WORD dialog;
        int first, second;  // indexes in template order
    };
    const std::vector<Overlap> allowed = {
        {IDD_WELCOME, 4, 5},
        {IDD_WELCOME, 5, 6},
        {IDD_WELCOME, 6, 7},
        {IDD_WELCOME, 7, 12},
    };
    std::vector<std::string> found;
    for (int d = 0; d < g_resourceTable.dialogCount; ++d) {
        const DLGTEMPLATEDEF& t = g_resourceTable.dialogs[d];
        for (int i = 0; i < t.itemCount; ++i) {
            for (int j = i + 1; j < t.itemCount; ++j) {
                const Box a = BoxOf(t.items[i]), b = BoxOf(t.items[j]);
                if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom ||
                    b.top >= a.bottom)
                    continue;
                bool expected = false;
                for (const Overlap& o : allowed)
                    expected = expected || (o.dialog == t.id && o.first == i && o.second == j);
                if (!expected)
                    found.push_back(std::to_string(t.id) + ": " + std::to_string(i) + " and " +
                                    std::to_string(j));
            }
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

// Tab visits exactly the buttons and the field, in template order; no text or picture is a
// tab stop, and every button and field is one.
TEST(TemplateKeyboard, TheTabOrderOfEveryDialog) {
    struct Case {
        WORD dialog;
        std::vector<WORD> tabStops;
    };
    const Case cases[] = {
        {IDD_WELCOME, {IDC_NEXT}},
        {IDD_TARGET, {IDC_NEXT, IDC_TARGETDIR, IDC_BROWSE, IDC_PREVIOUS, IDC_RESET}},
        {IDD_CONFIRM, {IDC_INSTALL, 1001}},
        {IDD_PROGRESS, {1001}},
        {IDD_COMPLETE, {IDC_EXIT}},
        {IDD_COPYERROR, {IDC_RETRY, IDC_IGNORE, IDC_QUIT}},
        {IDD_INSTALLTYPE, {IDC_TYPENEXT, IDC_TYPEPREV, IDC_CDINSTALL}},
        {IDD_NOLONGNAMES, {IDC_UNPACK, IDC_NLPREV}},
    };
    for (const Case& c : cases) {
        const DLGTEMPLATEDEF* t = Template(c.dialog);
        ASSERT_NE(t, nullptr) << c.dialog;
        std::vector<WORD> stops;
        for (int i = 0; i < t->itemCount; ++i) {
            const DLGITEMDEF& item = t->items[i];
            const bool stop = (item.style & WS_TABSTOP) != 0;
            if (stop) stops.push_back(item.id);
            if (item.windowClass == DLGCLASS_STATIC) {
                EXPECT_FALSE(stop) << c.dialog << " " << i;
            }
            const bool firstRadio = item.windowClass == DLGCLASS_BUTTON &&
                                    (item.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                                    (item.style & WS_GROUP);
            const bool pushOrField = item.windowClass == DLGCLASS_EDIT ||
                                     (item.windowClass == DLGCLASS_BUTTON &&
                                      (item.style & BS_TYPEMASK) != BS_AUTORADIOBUTTON);
            if (pushOrField || firstRadio) {
                EXPECT_TRUE(stop) << c.dialog << " " << i;
            }
        }
        EXPECT_EQ(stops, c.tabStops) << c.dialog;
    }
}

// A letter presses the first control that has it after the focus: two controls of a dialog
// with one letter would need two presses. Every letter is a dialog's own.
TEST(TemplateKeyboard, EachMnemonicNamesOneControl) {
    for (int d = 0; d < g_resourceTable.dialogCount; ++d) {
        const DLGTEMPLATEDEF& t = g_resourceTable.dialogs[d];
        std::string letters;
        for (int i = 0; i < t.itemCount; ++i) {
            const char* text = t.items[i].text;
            if (!text) continue;
            for (const char* p = std::strchr(text, '&'); p && p[1]; p = std::strchr(p + 2, '&')) {
                if (p[1] == '&') continue;
                const char letter =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
                EXPECT_EQ(letters.find(letter), std::string::npos)
                    << "template " << t.id << ": '" << letter << "' twice";
                letters += letter;
                break;
            }
        }
    }
}

}  // namespace
