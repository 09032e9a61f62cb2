// walk_pages SETUP.EXE [FOLDER [LONG-FOLDER]]
// A Windows program that walks the real installer through a default install, pressing the
// buttons a person would: Next, Next, Install, Yes to the question whether to create the
// folder, and Exit. It prints each page as it comes, and ends with the installer's exit code.
// Given a FOLDER, it saves a picture of the whole screen at every page there, as
// FOLDER\1-welcome.bmp ... 6-install-complete.bmp (24-bit BMP), for the README's pictures of
// the pages under Wine (scripts/wine-pictures.sh); scripts/wine-install.sh walks without.
// Given a LONG-FOLDER as well, it first gives the Target folder page that folder, saves the
// Confirm details page it leads to as 3-confirm-long-folder.bmp, goes back with Previous and
// puts the page's own folder back before the walk goes on.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

DWORD g_process = 0;

struct Search {
    const char* caption;  // nullptr: the page without a caption that holds control `child`
    int child;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    Search& s = *reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != g_process || !IsWindowVisible(window)) return TRUE;
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    const bool match = s.caption != nullptr ? std::strcmp(text, s.caption) == 0
                                            : text[0] == '\0' && GetDlgItem(window, s.child);
    if (!match) return TRUE;
    s.found = window;
    return FALSE;
}

HWND WaitFor(const char* caption, int child) {
    for (int i = 0; i < 1200; ++i) {  // a minute
        Search s{caption, child, nullptr};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr) return s.found;
        Sleep(50);
    }
    std::fprintf(stderr, "walk_pages: no window \"%s\"\n", caption ? caption : "(progress)");
    return nullptr;
}

// The whole screen as a bottom-up 24-bit BMP file.
bool SaveScreen(const std::string& path) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3), size = stride * h;
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + size;
        FILE* out = std::fopen(path.c_str(), "wb");
        ok = out != nullptr && std::fwrite(&file, sizeof file, 1, out) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
             std::fwrite(bits, size, 1, out) == 1;
        if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok) std::fprintf(stderr, "walk_pages: cannot save %s\n", path.c_str());
    return ok;
}

DWORD g_start = 0;

// Says which page came; with a folder, lets it paint and saves the screen.
bool Picture(const std::string& folder, const char* name) {
    std::printf("%6lu ms  %s\n", GetTickCount() - g_start, name);
    std::fflush(stdout);
    if (folder.empty()) return true;
    Sleep(1500);
    return SaveScreen(folder + "\\" + name + ".bmp");
}

void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: walk_pages SETUP.EXE [FOLDER [LONG-FOLDER]]\n");
        return 2;
    }
    const std::string folder = argc >= 3 ? argv[2] : "";
    const char* longFolder = argc == 4 ? argv[3] : nullptr;
    g_start = GetTickCount();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[1], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "walk_pages: cannot start %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    g_process = process.dwProcessId;

    // Control ids of the pages' buttons.
    constexpr int kNext = 1001, kTargetDir = 1003, kInstall = 1007, kExit = 1014,
                  kProgressBar = 1016;
    bool ok = true;
    HWND page = WaitFor("Installer - Welcome", 0);
    ok = page && Picture(folder, "1-welcome");
    if (ok) Press(page, kNext);
    ok = ok && (page = WaitFor("Installer - Target Folder", 0)) &&
         Picture(folder, "2-target-folder");
    if (ok && longFolder != nullptr) {
        // The detour through Confirm details with a long folder, typed as a person would.
        char own[MAX_PATH] = "";
        HWND field = GetDlgItem(page, kTargetDir);
        // Another process's control: GetWindowTextA would not ask the control itself.
        SendMessageA(field, WM_GETTEXT, sizeof own, reinterpret_cast<LPARAM>(own));
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longFolder));
        Press(page, kNext);
        HWND confirm = nullptr;
        ok = (confirm = WaitFor("Installer - Confirm Details", 0)) &&
             Picture(folder, "3-confirm-long-folder");
        if (ok) Press(confirm, kNext);  // "< Previous" has the id of Next there
        ok = ok && (page = WaitFor("Installer - Target Folder", 0));
        if (ok)
            SendMessageA(GetDlgItem(page, kTargetDir), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(own));
    }
    if (ok) Press(page, kNext);
    ok = ok && (page = WaitFor("Installer - Confirm Details", 0)) &&
         Picture(folder, "3-confirm-details");
    if (ok) Press(page, kInstall);
    HWND box = nullptr;
    ok = ok && (box = WaitFor("Warning", 0)) && Picture(folder, "4-create-question");
    if (ok) PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    ok = ok && WaitFor(nullptr, kProgressBar) && Picture(folder, "5-progress");
    ok = ok && (page = WaitFor("Installer - Install complete", 0)) &&
         Picture(folder, "6-install-complete");
    if (ok) Press(page, kExit);
    if (!ok) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("%6lu ms  exit %lu\n", GetTickCount() - g_start, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok ? static_cast<int>(code) : 1;
}
