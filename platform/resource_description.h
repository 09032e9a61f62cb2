// The program's resources as data: its dialog templates and its icons. Both platforms read the
// same description. The stand-in builds its windows straight from the table; for Windows a
// build tool writes it out as the executable's DIALOGEX and icon resources. Data only: nothing
// here depends on how either platform makes a window.
#pragma once

#if defined(_WIN32)
#include "platform/win32.h"
#else
#include "platform/win32/types.h"
#endif

// The id of a static item without an id of its own.
inline constexpr WORD IDC_STATIC_ITEM = 0xFFFF;

// Predefined control classes of dialog items (the ordinal form of a template).
inline constexpr WORD DLGCLASS_BUTTON = 0x0080;
inline constexpr WORD DLGCLASS_EDIT = 0x0081;
inline constexpr WORD DLGCLASS_STATIC = 0x0082;

// Positions and sizes are dialog units of the template font.
struct DLGITEMDEF {
    WORD id;           // IDC_STATIC_ITEM for a static item without an id
    WORD windowClass;  // DLGCLASS_*
    DWORD style;       // WS_*, BS_*, ES_*, SS_* bits (WS_CHILD | WS_VISIBLE are implied)
    LPCSTR text;       // caption text; unused for icons and frames
    short x, y, cx, cy;
    WORD iconId;  // for SS_ICON items: the icon resource id
};

struct DLGTEMPLATEDEF {
    WORD id;
    DWORD style;  // WS_POPUP | WS_VISIBLE | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | ...
    DWORD exStyle;
    LPCSTR caption;  // nullptr or "" for a page without a caption
    LPCSTR fontName;
    WORD pointSize;
    short x, y, cx, cy;
    const DLGITEMDEF* items;  // in template order (the tab order)
    int itemCount;
};

// A 16-colour icon: rows of hex digits indexing the palette, '.' for a transparent pixel.
struct ICONDEF {
    WORD id;
    int width;
    int height;
    const COLORREF* palette;  // 16 entries
    const char* const* rows;  // height strings of width characters
};

struct RESOURCE_TABLE {
    const DLGTEMPLATEDEF* dialogs;
    int dialogCount;
    const ICONDEF* icons;
    int iconCount;
};

// The program's version resource: what a file's properties and an elevation prompt show of it.
// Versions are major, minor, build, revision; the texts are US English in code page 1252.
struct VERSIONDEF {
    WORD fileVersion[4];
    WORD productVersion[4];
    LPCSTR companyName;
    LPCSTR productName;
    LPCSTR fileDescription;
    LPCSTR originalFilename;  // also the internal name, without its extension
};

// Supplied by the program: its resource table.
extern const RESOURCE_TABLE g_resourceTable;
// Supplied by the program where its resources are compiled in (the Windows build).
extern const VERSIONDEF g_versionInfo;
