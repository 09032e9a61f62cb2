// The pages before and after the install: Welcome, Target folder, Confirm details and Install
// complete, with the check of the chosen folder and the folder browser.
#include "wizard/pages.h"

#include <cstddef>
#include <cstring>

#include "engine/globals.h"
#include "engine/paths.h"
#include "engine/placement.h"
#include "wizard/feedback.h"
#include "wizard/folder_lines.h"
#include "wizard/resources.h"
#include "wizard/startup.h"
#include "wizard/target_names.h"

namespace {

const char kBrowseStart[] = "C:\\Program Files\\";
const char kBrowseTitle[] = "Select a folder";

// The Target folder page keeps at most 99 characters of its field in g_targetDir.
constexpr int kTargetFieldCount = 100;

const char kRefusedText[] =
    "Your target directory name should not contain any of the \ncharacters: \\ / : * ? \" < > |, "
    "or ASCII codes below 32.";
const char kNotDirectoryText[] = "Non-directory file found in path, try a different directory";
const char kCreateQuestion[] = "Target folder could not be found - Create?";
const char kCreateFailedText[] =
    "Error - Target directory could not be created.\nMake sure your directory name does not "
    "contain\nany of the characters: \\ / : * ? \" < > |, or ASCII\ncodes below 32.";

// The Target folder page's result buffer for the folder browser.
char s_browseResult[kPathSize];

// Copies at most size - 1 characters and always terminates.
void CopyBounded(char* destination, const char* source, std::size_t size) {
    std::size_t n = 0;
    for (; n + 1 < size && source[n] != '\0'; ++n) destination[n] = source[n];
    destination[n] = '\0';
}

// What the four pages do alike; true when the message was one of them.
bool HandleCommonMessage(HWND page, UINT message, bool topmost) {
    switch (message) {
        case WM_INITDIALOG:
            PlacePage(page, topmost);
            return true;
        case WM_CLOSE:
            PostQuitMessage(0);
            return true;
        case WM_PAGE_DONE:
            EndDialog(page, 0);
            return true;
        default:
            return false;
    }
}

// The Target folder page's field, looked up afresh by each step that uses it.
HWND TargetField(HWND page) {
    HWND field = GetDlgItem(page, IDC_TARGETDIR);
    if (field == nullptr) FatalError(0);
    return field;
}

void CopyFieldToTarget(HWND page) {
    HWND field = TargetField(page);
    if (field != nullptr) GetWindowTextA(field, g_targetDir, kTargetFieldCount);
}

void SetField(HWND page, const char* text) {
    HWND field = TargetField(page);
    if (field != nullptr) SetWindowTextA(field, text);
}

void Browse(HWND page) {
    if (BrowseForFolder(page, kBrowseStart, s_browseResult) == 0) return;
    CopyBounded(g_targetDir, s_browseResult, kPathSize);
    SetField(page, g_targetDir);
}

int MeasureInContext(const char* text, int length, void* context) {
    SIZE size{};
    if (!GetTextExtentPoint32A(static_cast<HDC>(context), text, length, &size)) return 0;
    return static_cast<int>(size.cx);
}

// Confirm details draws its folder itself, in the lines its text has room for, so that the
// folder the user is asked to confirm can be read whole; the control's text stays the folder.
void DrawConfirmedFolder(const DRAWITEMSTRUCT* item) {
    char folder[kPathSize];
    if (GetWindowTextA(item->hwndItem, folder, kPathSize) < 0) folder[0] = '\0';
    HDC dc = item->hDC;
    const RECT area = item->rcItem;
    const int width = area.right - area.left;

    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);  // the old text goes
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetTextAlign(dc, TA_LEFT | TA_TOP);

    FolderLines lines;
    LayOutFolder(folder, width, MeasureInContext, dc, &lines);
    SIZE line{};
    GetTextExtentPoint32A(dc, "Ag", 2, &line);
    for (int i = 0; i < lines.count; ++i) {
        const int length = static_cast<int>(std::strlen(lines.line[i]));
        const int extent = MeasureInContext(lines.line[i], length, dc);
        const int left = extent < width ? (width - extent) / 2 : 0;  // centred
        TextOutA(dc, area.left + left, area.top + i * static_cast<int>(line.cy), lines.line[i],
                 length);
    }

    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    DeleteObject(face);
}

bool IsRefusedCharacter(unsigned char c) {
    if (c >= 1 && c <= 31) return true;
    return c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

}  // namespace

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (HandleCommonMessage(page, message, true)) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_NEXT) {
        ShowPage(page, IDD_TARGET);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK TargetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (HandleCommonMessage(page, message, false)) return TRUE;
    if (message == WM_ACTIVATE) {
        SetField(page, g_targetDir);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_NEXT:
            ShowPage(page, IDD_CONFIRM);
            return TRUE;
        case IDC_PREVIOUS:
            ShowPage(page, IDD_WELCOME);
            return TRUE;
        case IDC_TARGETDIR:
            if (HIWORD(wParam) != EN_CHANGE) return FALSE;
            CopyFieldToTarget(page);
            return TRUE;
        case IDC_RESET:
            SetField(page, kDefaultTargetDir);
            return TRUE;
        case IDC_BROWSE:
            Browse(page);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK ConfirmPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleCommonMessage(page, message, false)) return TRUE;
    if (message == WM_ACTIVATE) {
        HWND shown = GetDlgItem(page, IDC_CONFIRMDIR);
        if (shown != nullptr) SetWindowTextA(shown, g_targetDir);
        return TRUE;
    }
    if (message == WM_DRAWITEM && wParam == IDC_CONFIRMDIR) {
        DrawConfirmedFolder(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_INSTALL:
            if (ValidateTargetDir(page, g_targetDir) != 0) ShowPage(page, IDD_PROGRESS);
            return TRUE;
        case IDC_NEXT:  // Previous on this page
            ShowPage(page, IDD_TARGET);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK CompletePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (HandleCommonMessage(page, message, false)) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_EXIT) {
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

int ValidateTargetDir(HWND owner, const char* target) {
    for (const char* p = target;; ++p) {
        if (IsRefusedCharacter(static_cast<unsigned char>(*p))) {
            MessageBoxA(owner, kRefusedText, "Error", MB_OK);
            return 0;
        }
        if (*p == '\0') break;
    }

    // The folder as the file calls will name it: "C:\Pelm\App " is made as "C:\Pelm\App", and
    // the install, the saved folder and the links must use the name that exists.
    // A path too long for a path buffer is left as it is, for the probe and the creation to
    // refuse.
    const char* folder = target;
    char normalised[kPathSize];
    if (NormaliseTargetNames(target, normalised, sizeof normalised)) {
        CopyBounded(g_targetDir, normalised, kPathSize);
        folder = g_targetDir;
    }

    // The shared probe, which also finds a folder typed with a trailing separator ("C:\Apps\")
    // and a drive root ("D:\"): FindFirstFileA alone finds neither, so such a folder would be
    // offered for creation and then refused.
    WIN32_FIND_DATAA found{};
    if (ProbePath(folder, &found)) {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
        MessageBoxA(owner, kNotDirectoryText, "Error", MB_OK);
        return 0;
    }

    // Only Yes creates: a box that answers anything else (Esc or Alt+F4 give IDCANCEL on some
    // systems even for Yes and No) leaves the user on the page, as No does.
    if (MessageBoxA(owner, kCreateQuestion, "Warning", MB_YESNO) != IDYES) return 0;
    if (CreateDirectoryChain(folder, nullptr, nullptr) != PLACE_FAILED) return 1;
    MessageBoxA(owner, kCreateFailedText, "Error", MB_OK);
    return 0;
}

int BrowseForFolder(HWND owner, const char* initialPath, char* result) {
    CopyBounded(result, initialPath, MAX_PATH);

    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator))) allocator = nullptr;

    int chosen = 0;
    for (;;) {
        BROWSEINFOA info{};
        info.hwndOwner = owner;
        info.pidlRoot = nullptr;
        info.pszDisplayName = result;
        info.lpszTitle = kBrowseTitle;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        info.lpfn = nullptr;
        info.lParam = 0;
        info.iImage = 0;
        LPITEMIDLIST item = SHBrowseForFolderA(&info);
        if (item == nullptr) break;
        BOOL gotPath = SHGetPathFromIDListA(item, result);
        if (allocator != nullptr) allocator->Free(item);
        if (gotPath) {
            chosen = 1;
            break;
        }
    }
    if (allocator != nullptr) allocator->Release();
    return chosen;
}
