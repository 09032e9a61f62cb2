// The shell's folder browser: a modal window of the model that the view or the scripted
// user answers with a folder path or a cancel. Item lists carry the chosen path and come
// from the shell allocator.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/ui/model.h"

// The path sits in the same block as its length. sizeof already counts one character of path, so a
// block of sizeof(ITEMIDLIST) plus the length has room for the terminator too.
struct ITEMIDLIST {
    std::size_t length;
    char path[1];  // length characters and a terminator
};

namespace pg::ui::model {
namespace {

// Raised by Alloc and lowered by Free without the model's lock, hence atomic. A failed malloc or a
// null passed to Free leaves it alone.
std::atomic<int> g_liveBlocks{0};

class ShellAllocator final : public IMalloc {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        static const IID kUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        if (IsEqualGUID(iid, kUnknown)) {
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }  // one allocator for the process
    ULONG Release() override { return 1; }
    void* Alloc(std::size_t size) override {
        // A zero size asks for one byte, because malloc(0) may return null and a caller would take
        // that for a failure.
        void* block = std::malloc(size ? size : 1);
        if (block) ++g_liveBlocks;
        return block;
    }
    void Free(void* block) override {
        if (!block) return;
        --g_liveBlocks;
        std::free(block);
    }
};

ShellAllocator& Allocator() {
    static ShellAllocator allocator;
    return allocator;
}

std::string DisplayName(const std::string& path) {
    // Trailing separators are dropped first, then the last part is cut out: C:/Games/ has end 8
    // and start 3 and gives Games. A lone / keeps end at 1, finds itself, puts start at 1 and so
    // comes back whole; an empty path stays empty.
    std::size_t end = path.size();
    while (end > 1 && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
    std::size_t start = path.find_last_of("\\/", end ? end - 1 : 0);
    start = start == std::string::npos ? 0 : start + 1;
    if (start >= end) return path;
    return path.substr(start, end - start);
}

}  // namespace
}  // namespace pg::ui::model

namespace pg::ui {
int LiveShellAllocations() {
    return model::g_liveBlocks.load();
}
}  // namespace pg::ui

using namespace pg::ui::model;

extern "C" {

HRESULT SHGetMalloc(IMalloc** malloc) {
    if (!malloc) return E_INVALIDARG;
    *malloc = &Allocator();
    return S_OK;
}

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!info) return nullptr;
    // Copied now because the same buffer receives the chosen folder's name at the end. The bound
    // of MAX_PATH - 1 stops the read even when no terminator is found.
    std::string initial;
    if (info->pszDisplayName)
        initial.assign(info->pszDisplayName, strnlen(info->pszDisplayName, MAX_PATH - 1));
    Lock lock;
    ThreadState* self = Self();
    if (self->quitPending) return nullptr;  // a pending quit cancels at once
    Window* ownerWindow = info->hwndOwner ? Find(info->hwndOwner) : nullptr;
    Window* browser = Create(Kind::FolderBrowser);
    if (!browser) return nullptr;
    HWND hwnd = browser->hwnd;
    HWND owner = ownerWindow ? ownerWindow->hwnd : nullptr;
    browser->thread = self;
    browser->owner = owner;
    browser->text = "Browse for Folder";
    browser->browseTitle = info->lpszTitle ? info->lpszTitle : "";
    browser->browseInitial = initial;
    browser->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    browser->client = FrameClient(browser->style, 320, 360);
    browser->width = browser->client.right + browser->client.left;
    browser->height = browser->client.bottom + browser->client.left;
    browser->x = (M().screenWidth - browser->width) / 2;
    browser->y = (M().screenHeight - browser->height) / 2;
    // Remembers whether this call disabled the owner; one that was disabled before stays disabled
    // afterwards.
    bool ownerDisabled = false;
    if (ownerWindow && ownerWindow->enabled) {
        ownerWindow->enabled = false;
        ownerDisabled = true;
    }
    DeliverActivations(lock, ShowLocked(browser, true));

    // The wait holds the handle, not the pointer: if the window is destroyed meanwhile, the wait
    // ends without an answer and the call returns null, as for a cancel.
    ModalLoop(lock, [hwnd] {
        Window* w = Find(hwnd);
        return !w || w->answered;
    });
    std::optional<std::string> chosen;
    if (Window* w = Find(hwnd)) {
        if (w->answered) chosen = w->browseResult;
        DeliverActivations(lock, HideLocked(w, false));
        Destroy(Find(hwnd));
    }
    if (Window* o = Find(owner); o && ownerDisabled) {
        o->enabled = true;
        Bump();
        if (o->visible && M().active != owner) DeliverActivations(lock, SetActive(owner));
    }
    lock.unlock();
    if (!chosen) return nullptr;

    auto* item = static_cast<ITEMIDLIST*>(Allocator().Alloc(sizeof(ITEMIDLIST) + chosen->size()));
    if (!item) return nullptr;
    item->length = chosen->size();
    std::memcpy(item->path, chosen->c_str(), chosen->size() + 1);
    // Written only on success; a cancel or a failed allocation leaves the caller's buffer as it
    // was.
    if (info->pszDisplayName) {
        std::string name = DisplayName(*chosen);
        CopyText(name, info->pszDisplayName, static_cast<int>(MAX_PATH));
    }
    return item;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path) {
    if (!path) return FALSE;
    // With MAX_PATH at 260, a length of 259 still fits with its terminator and 260 is refused. A
    // refusal empties the buffer, so no old text passes for a path.
    if (!idList || idList->length >= MAX_PATH) {
        path[0] = '\0';
        return FALSE;  // no room for the full path in a MAX_PATH buffer
    }
    std::memcpy(path, idList->path, idList->length + 1);
    return TRUE;
}

}  // extern "C"
