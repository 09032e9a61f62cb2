/*
 * Recognizes a window by its class, caption and child controls, and formats transcript lines.
 * TemplateOf and IsFolderBrowser both reject a window that fails IsDialog before they look inside
 * it. Nothing is kept between calls, so an answer holds just for the moment of asking.
 */
#include "tests/windows/installer_windows.h"

#include <cstring>

#include "platform/resource_description.h"
#include "sample/uninstall/uninstall_resources.h"

namespace pg::drive {

std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return "";
    // One character more than the length, for the terminator GetWindowTextA writes; the resize
    // below cuts it off.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

bool IsDialog(HWND window) {
    char name[16] = {};
    return GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0;
}

namespace {

BOOL CALLBACK FindTreeView(HWND child, LPARAM found) {
    char name[32] = {};
    if (GetClassNameA(child, name, sizeof name) > 0 && std::strcmp(name, "SysTreeView32") == 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool IsFolderBrowser(HWND window) {
    bool found = false;
    if (IsDialog(window)) EnumChildWindows(window, FindTreeView, reinterpret_cast<LPARAM>(&found));
    return found;
}

int TemplateOf(HWND window) {
    if (!IsDialog(window)) return 0;
    const std::string caption = TextOf(window);
    // The installer's pages and dialogs, and the product uninstaller's.
    for (const RESOURCE_TABLE* table : {&g_resourceTable, &g_uninstallResourceTable}) {
        for (int i = 0; i < table->dialogCount; ++i) {
            const DLGTEMPLATEDEF& dialog = table->dialogs[i];
            // A template without a caption matches a window whose text is empty.
            if (caption != (dialog.caption ? dialog.caption : "")) continue;
            bool all = true;
            for (int k = 0; k < dialog.itemCount && all; ++k) {
                const WORD id = dialog.items[k].id;
                // Label ids are skipped, since they identify no particular control. Extra controls
                // in the window do not prevent a match, and the first template that fits wins.
                all = id == IDC_STATIC_ITEM || GetDlgItem(window, id) != nullptr;
            }
            if (all) return dialog.id;
        }
    }
    return 0;
}

std::string TranscriptLine(const std::string& kind, std::initializer_list<std::string> fields) {
    std::string line = kind;
    for (const std::string& field : fields) {
        line += '\t';
        // Escaping keeps a field on one line and in one column: kind "text" with field "a<TAB>b"
        // gives text<TAB>a\tb.
        for (char c : field) {
            if (c == '\n') {
                line += "\\n";
            } else if (c == '\t') {  // a tab separates fields
                line += "\\t";
            } else {
                line += c;
            }
        }
    }
    return line;
}

}  // namespace pg::drive
