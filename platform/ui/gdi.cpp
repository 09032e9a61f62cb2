// GDI32 as a recorder: each device context collects its drawing calls as a display list,
// committed to its window when the context is released (GetDC/ReleaseDC) or ended
// (BeginPaint/EndPaint). The last committed paint of a window wins.
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/testing.h"
#include "platform/ui/model.h"
#include "platform/ui/text_metrics.h"

namespace pg::ui::model {
namespace {

enum class ObjectKind { Pen, Brush, Font };

struct GdiObject {
    ObjectKind kind;
    std::optional<COLORREF> color;  // nullopt: the null pen or brush
    int stockIndex = -1;            // -1 for created objects
};

struct DeviceContext {
    HWND window = nullptr;
    bool fromBeginPaint = false;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    int bkMode = OPAQUE;
    COLORREF textColor = 0;
    UINT align = TA_LEFT | TA_TOP;
    std::vector<PaintOp> ops;
};

// Handle values: a tag in the high bits keeps the families apart from each other and from
// window handles; numbers are never reused.
constexpr std::uintptr_t kDcTag = std::uintptr_t{0xDC} << 32;
constexpr std::uintptr_t kObjectTag = std::uintptr_t{0xB7} << 32;
constexpr std::uintptr_t kStockTag = std::uintptr_t{0x57} << 32;

// A handful of entries live at a time (a paint holds one context and two brushes), so a
// flat table searched from the newest end beats a tree: no node to make or free per call.
template <typename T>
class HandleTable {
  public:
    T* find(std::uintptr_t handle) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (it->first == handle) return &it->second;
        return nullptr;
    }
    T& add(std::uintptr_t handle) { return entries_.emplace_back(handle, T{}).second; }
    bool erase(std::uintptr_t handle) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->first != handle) continue;
            entries_.erase(std::next(it).base());
            return true;
        }
        return false;
    }
    std::size_t size() const { return entries_.size(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

  private:
    std::vector<std::pair<std::uintptr_t, T>> entries_;
};

// Held for a few hundred instructions at most and seldom wanted by two threads at once, so a
// waiter spins (giving way now and then) instead of sleeping; one atomic exchange to take it.
class SpinLock {
  public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held_{false};
};

// The recorder's state has a lock of its own: drawing touches no window, so a worker that
// paints a bar neither waits for the model's lock nor holds it up. Taken after the model's
// lock where both are needed, never the other way round.
struct Gdi {
    SpinLock mutex;
    std::uintptr_t next = 1;
    HandleTable<DeviceContext> dcs;
    HandleTable<GdiObject> objects;
};

Gdi& G() {
    static Gdi* gdi = new Gdi;
    return *gdi;
}

using GdiLock = std::lock_guard<SpinLock>;

std::optional<GdiObject> Stock(int index) {
    switch (index) {
        case WHITE_BRUSH:
            return GdiObject{ObjectKind::Brush, RGB(255, 255, 255), index};
        case BLACK_BRUSH:
            return GdiObject{ObjectKind::Brush, RGB(0, 0, 0), index};
        case NULL_BRUSH:
            return GdiObject{ObjectKind::Brush, std::nullopt, index};
        case WHITE_PEN:
            return GdiObject{ObjectKind::Pen, RGB(255, 255, 255), index};
        case BLACK_PEN:
            return GdiObject{ObjectKind::Pen, RGB(0, 0, 0), index};
        case NULL_PEN:
            return GdiObject{ObjectKind::Pen, std::nullopt, index};
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
            return GdiObject{ObjectKind::Font, std::nullopt, index};
        default:
            return std::nullopt;
    }
}

HGDIOBJ StockHandle(int index) {
    return reinterpret_cast<HGDIOBJ>(kStockTag | static_cast<std::uintptr_t>(index + 1));
}

// With the GDI lock held.
std::optional<GdiObject> Object(HGDIOBJ handle) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & ~std::uintptr_t{0xFFFFFFFF}) == kStockTag) {
        return Stock(static_cast<int>(value & 0xFFFFFFFF) - 1);
    }
    if (GdiObject* object = G().objects.find(value)) return *object;
    return std::nullopt;
}

DeviceContext* Dc(HDC dc) {
    return G().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
}

HDC NewDc(HWND window, bool fromBeginPaint) {
    GdiLock gdi(G().mutex);
    std::uintptr_t value = kDcTag | G().next++;
    DeviceContext& dc = G().dcs.add(value);
    dc.window = window;
    dc.fromBeginPaint = fromBeginPaint;
    dc.pen = StockHandle(BLACK_PEN);
    dc.brush = StockHandle(WHITE_BRUSH);
    dc.font = StockHandle(SYSTEM_FONT);
    return reinterpret_cast<HDC>(value);
}

// With the model's lock held: the context's drawing becomes its window's paint and the
// context goes. False when the context is not one of the kind given for that window.
bool CommitAndRelease(HWND window, HDC handle, bool fromBeginPaint) {
    std::vector<PaintOp> ops;
    {
        GdiLock gdi(G().mutex);
        DeviceContext* dc = Dc(handle);
        if (!dc || dc->fromBeginPaint != fromBeginPaint || dc->window != window) return false;
        ops = std::move(dc->ops);
        G().dcs.erase(reinterpret_cast<std::uintptr_t>(handle));
    }
    if (Window* w = Find(window)) {
        w->paint = std::move(ops);
        w->paintSerial = M().nextPaintSerial++;
        BumpContent();
    }
    return true;
}

}  // namespace
}  // namespace pg::ui::model

namespace pg::counters {

int LiveDCs() {
    pg::ui::model::GdiLock gdi(pg::ui::model::G().mutex);
    return static_cast<int>(pg::ui::model::G().dcs.size());
}

int LiveGdiObjects() {
    pg::ui::model::GdiLock gdi(pg::ui::model::G().mutex);
    return static_cast<int>(pg::ui::model::G().objects.size());
}

}  // namespace pg::counters

using namespace pg::ui::model;

extern "C" {

HDC GetDC(HWND window) {
    Lock lock;
    if (!Find(window)) return nullptr;
    return NewDc(window, false);
}

int ReleaseDC(HWND window, HDC dc) {
    Lock lock;
    return CommitAndRelease(window, dc, false) ? 1 : 0;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Lock lock;
    Window* w = Find(window);
    if (!w || !paint) return nullptr;
    w->paintPending = false;
    HDC dc = NewDc(window, true);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    Lock lock;
    return CommitAndRelease(window, paint->hdc, true) ? TRUE : FALSE;
}

DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_BTNFACE:
            return RGB(192, 192, 192);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        default:
            return RGB(0, 0, 0);
    }
}

HGDIOBJ GetStockObject(int index) {
    return Stock(index) ? StockHandle(index) : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    std::optional<GdiObject> o = Object(object);
    if (!context || !o) return nullptr;
    HGDIOBJ* slot = o->kind == ObjectKind::Pen     ? &context->pen
                    : o->kind == ObjectKind::Brush ? &context->brush
                                                   : &context->font;
    HGDIOBJ previous = *slot;
    *slot = object;
    return previous;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiLock gdi(G().mutex);
    std::uintptr_t value = kObjectTag | G().next++;
    G().objects.add(value) = GdiObject{ObjectKind::Brush, color & 0x00FFFFFFu, -1};
    return reinterpret_cast<HBRUSH>(value);
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiLock gdi(G().mutex);
    auto value = reinterpret_cast<std::uintptr_t>(object);
    if ((value & ~std::uintptr_t{0xFFFFFFFF}) == kStockTag) return Object(object) ? TRUE : FALSE;
    if (!G().objects.find(value)) return FALSE;
    // An object still selected into a device context cannot be deleted.
    for (auto& [handle, dc] : G().dcs)
        if (dc.pen == object || dc.brush == object || dc.font == object) return FALSE;
    G().objects.erase(value);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    if (!context) return FALSE;
    pg::ui::PaintOp op;
    op.kind = pg::ui::PaintOp::Kind::Rectangle;
    op.rect = RECT{left, top, right, bottom};
    if (auto brush = Object(context->brush)) op.fill = brush->color;
    if (auto pen = Object(context->pen)) op.outline = pen->color;
    context->ops.push_back(std::move(op));
    return TRUE;
}

int SetBkMode(HDC dc, int mode) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = context->bkMode;
    context->bkMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    if (!context) return 0xFFFFFFFFu;  // CLR_INVALID
    COLORREF previous = context->textColor;
    context->textColor = color & 0x00FFFFFFu;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    if (!context) return GDI_ERROR;
    UINT previous = context->align;
    context->align = align;
    return previous;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    GdiLock gdi(G().mutex);
    DeviceContext* context = Dc(dc);
    if (!context || length < 0 || (!text && length > 0)) return FALSE;
    pg::ui::PaintOp op;
    op.kind = pg::ui::PaintOp::Kind::Text;
    op.x = x;
    op.y = y;
    op.text.assign(text ? text : "", static_cast<std::size_t>(length));
    op.textColor = context->textColor;
    op.align = context->align;
    op.bkMode = context->bkMode;
    if (auto font = Object(context->font)) op.font = font->stockIndex;
    context->ops.push_back(std::move(op));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    int font = SYSTEM_FONT;
    {
        GdiLock gdi(G().mutex);
        DeviceContext* context = Dc(dc);
        if (!context || length < 0 || (!text && length > 0) || !size) return FALSE;
        if (auto f = Object(context->font)) font = f->stockIndex;
    }
    size->cx = pg::ui::model::TextWidth(
        font, std::string_view(text ? text : "", static_cast<std::size_t>(length)));
    size->cy = pg::ui::model::TextHeight(font);
    return TRUE;
}

}  // extern "C"
