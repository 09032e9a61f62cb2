// The model's state, its lock with the delivery of changes and events, the handle table
// and the per-thread states.
#include "platform/ui/model.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace pg::ui::model {
namespace {

// Handles are (generation << 16) | (slot + 1): never 0, 1, 0xFFFF or -1, and a slot that is
// reused gets a new generation, so a stale handle is refused.
constexpr std::uintptr_t kSlotBits = 16;
constexpr std::uintptr_t kSlotMask = (1u << kSlotBits) - 1;

struct Listeners {
    std::mutex mutex;
    int nextId = 1;
    std::map<int, std::function<void(const Event&)>> events;
    std::map<int, std::function<void()>> changes;
};

Listeners& L() {
    static Listeners* listeners = new Listeners;
    return *listeners;
}

// Delivery happens one thread at a time so listeners see events in the order they were
// queued; recursive because a listener may itself change the model.
std::recursive_mutex& DeliveryMutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// Set by a thread that changed the model or queued an event: it delivers when it lets go of
// the lock (all queued events, in order). A thread that only looked never waits here.
thread_local bool t_changed = false;
// Set with a change: waiters on the generation are woken once, as the changer lets go of the
// lock, however many changes it made while it held it; t_notifyWindows when one of them was
// more than a control's content.
thread_local bool t_notify = false;
thread_local bool t_notifyWindows = false;

// With the lock held: the generation grows; its waiters are woken at the unlock.
void Grow() {
    M().generation.fetch_add(1);
    t_notify = true;
}

void GrowWindows() {
    M().windowGeneration.fetch_add(1);
    t_notifyWindows = true;
}

// Without the lock: wakes the waiters on the generation if this thread changed it.
void WakeWaiters() {
    if (!t_notify) return;
    // After the unlock: a waiter woken here need not wait for the mutex. It cannot miss the
    // change, since it looks at the generation under the mutex before it waits.
    const bool windows = t_notifyWindows;
    t_notify = false;
    t_notifyWindows = false;
    WakeChangeWaiters(windows);
}

// How long a thread that has nothing to do watches for work before it goes to sleep. Long
// enough to span the time a worker spends between two reports of its progress. Giving way
// to other threads between looks (sched_yield) would make a look now and then wait for a
// whole time slice of another thread, so the watch looks all the time.
constexpr std::chrono::microseconds kWatchBeforeSleep{200};
// How often the model mutex is tried before a thread sleeps on it.
constexpr int kTriesBeforeBlocking = 200;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// True when the process may run on more than one processor: on one, a watching thread only
// keeps the thread it waits for from running.
bool WatchingHelps() {
    static const bool helps = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
    }();
    return helps;
}

// Event and change listeners registered: without any, a changer's unlock has nothing to
// deliver and skips the delivery round.
std::atomic<int> g_listenerCount{0};

// With the listeners' mutex held, after a change of them.
void CountListeners() {
    g_listenerCount.store(static_cast<int>(L().events.size() + L().changes.size()),
                          std::memory_order_release);
}

// With the model mutex held, as a changer lets go of it: true when there is something for
// the listeners, which Deliver hands them once the mutex is released. With no listener the
// queued events are dropped here, as a delivery to nobody would drop them.
bool DeliveryDue() {
    if (!t_changed) return false;
    if (g_listenerCount.load(std::memory_order_acquire) > 0) return true;
    t_changed = false;
    if (!M().events.empty()) {
        M().events.clear();
        Grow();
    }
    return false;
}

// Takes the model mutex, spinning a little first: it is held for short stretches, and a
// thread that sleeps on it pays a wake-up worth many of them.
void Acquire(std::unique_lock<std::mutex>& lock) {
    const int tries = WatchingHelps() ? kTriesBeforeBlocking : 1;
    for (int round = 0; round < tries; ++round) {
        if (lock.try_lock()) return;
        CpuRelax();
    }
    lock.lock();
}

// Watches the thread's signals, without the lock, for a while; true once one came.
bool Watch(const ThreadState* self, std::uint32_t seen) {
    using Clock = std::chrono::steady_clock;
    auto signalled = [&] { return self->signals.load(std::memory_order_acquire) != seen; };
    if (!WatchingHelps()) return signalled();
    const auto start = Clock::now();
    do {
        for (int look = 0; look < 64; ++look) {
            if (signalled()) return true;
            CpuRelax();
        }
    } while (Clock::now() - start < kWatchBeforeSleep);
    return signalled();
}

void Deliver() {
    std::lock_guard delivery(DeliveryMutex());
    for (;;) {
        std::vector<Event> batch;
        bool changed = false;
        {
            std::lock_guard guard(M().mutex);
            batch.swap(M().events);
            changed = t_changed || !batch.empty();
            t_changed = false;
            if (!batch.empty()) {
                // Waiters on the generation look again once the events are out; those on
                // the windows only when an event was about more than a control's text.
                M().generation.fetch_add(1);
                const bool windows = std::any_of(batch.begin(), batch.end(),
                                                 [](const Event& e) { return e.kind != "text"; });
                if (windows) M().windowGeneration.fetch_add(1);
                WakeChangeWaiters(windows);
            }
        }
        if (!changed) return;
        std::vector<std::function<void(const Event&)>> eventListeners;
        std::vector<std::function<void()>> changeListeners;
        {
            std::lock_guard guard(L().mutex);
            for (auto& [id, fn] : L().events) eventListeners.push_back(fn);
            for (auto& [id, fn] : L().changes) changeListeners.push_back(fn);
        }
        for (const Event& event : batch)
            for (auto& fn : eventListeners) fn(event);
        for (auto& fn : changeListeners) fn();
    }
}

// Ends the state of a thread that finishes: its windows go, and whoever waits for it is
// released.
struct ThreadExit {
    ThreadState* state = nullptr;
    ~ThreadExit() {
        if (!state) return;
        Lock lock;
        state->alive = false;
        for (auto& slot : M().slots) {
            if (slot && slot->thread == state && slot->kind != Kind::Control) Destroy(slot.get());
        }
        for (auto& sent : state->sent) {
            sent->done = true;
            if (sent->sender) Signal(sent->sender);
        }
        state->sent.clear();
        state->posted.clear();
        state->inputPending = 0;
        Bump();
    }
};

thread_local ThreadExit t_exit;
thread_local DWORD t_threadId = 0;
std::atomic<DWORD> g_nextThreadId{1};

}  // namespace

Model& M() {
    static Model* model = new Model;
    return *model;
}

Lock::Lock() : lock_(M().mutex, std::defer_lock) {
    Acquire(lock_);
}

Lock::~Lock() {
    if (lock_.owns_lock()) unlock();
}

bool Lock::release() {
    const bool deliver = DeliveryDue();
    lock_.unlock();
    WakeWaiters();
    if (deliver) Deliver();
    return deliver;
}

void Lock::flush() {
    if (!DeliveryDue()) return;
    lock_.unlock();
    WakeWaiters();
    Deliver();
    Acquire(lock_);
}

void Lock::unlock() {
    release();
}

void Lock::lock() {
    Acquire(lock_);
}

void Lock::wait(ThreadState* self) {
    const std::uint32_t seen = self->signals.load(std::memory_order_relaxed);
    if (release()) {
        lock();  // listeners had something: the caller looks again before it waits
        return;
    }
    // A watch before sleeping: the answer to a cross-thread send, or the next message to a
    // thread that has just handled one, usually comes within microseconds, while putting a
    // thread to sleep and waking it again costs tens of them, on every message of a run that
    // reports its progress. Signals change only under the lock, so the check below and the
    // sleep cannot miss one.
    Watch(self, seen);
    Acquire(lock_);
    if (self->signals.load(std::memory_order_relaxed) == seen) self->wake.wait(lock_);
}

void WakeChangeWaiters(bool windowsChanged) {
    // The generation grew before this look (both sequentially consistent), and a waiter
    // counts itself before it looks at the generation: one of the two sees the other.
    if (M().changeWaiters.load() == 0 && (!windowsChanged || M().windowWaiters.load() == 0)) return;
    { std::lock_guard waiting(M().changedMutex); }  // a waiter that looked is now asleep
    M().changed.notify_all();
}

void Signal(ThreadState* thread) {
    thread->signals.fetch_add(1, std::memory_order_release);
    thread->wake.notify_all();
}

void Bump() {
    Grow();
    GrowWindows();
    t_changed = true;
}

void BumpContent() {
    Grow();
    t_changed = true;
}

bool EventsWanted() {
    return g_listenerCount.load(std::memory_order_acquire) > 0;
}

void QueueEvent(Event event) {
    M().events.push_back(std::move(event));
    t_changed = true;
}

Window* Find(HWND hwnd) {
    auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    std::uintptr_t slot = value & kSlotMask;
    std::uintptr_t generation = value >> kSlotBits;
    if (slot == 0 || slot > M().slots.size()) return nullptr;
    if (M().slotGeneration[slot - 1] != generation) return nullptr;
    return M().slots[slot - 1].get();
}

Window* Create(Kind kind) {
    Model& m = M();
    std::size_t index = 0;
    while (index < m.slots.size() && m.slots[index]) ++index;
    if (index == m.slots.size()) {
        if (index >= kSlotMask - 1) return nullptr;  // table full
        m.slots.emplace_back();
        m.slotGeneration.push_back(0);
    }
    ++m.slotGeneration[index];
    auto window = std::make_unique<Window>();
    window->kind = kind;
    window->hwnd = reinterpret_cast<HWND>(
        (static_cast<std::uintptr_t>(m.slotGeneration[index]) << kSlotBits) | (index + 1));
    Window* result = window.get();
    m.slots[index] = std::move(window);
    Bump();
    return result;
}

void Destroy(Window* window) {
    if (!window) return;
    for (HWND child : window->children) Destroy(Find(child));
    auto value = reinterpret_cast<std::uintptr_t>(window->hwnd);
    std::size_t index = (value & kSlotMask) - 1;
    if (M().active == window->hwnd) M().active = nullptr;
    M().slots[index].reset();
    Bump();
}

DWORD CurrentThreadId() {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

DWORD AllocateThreadId() {
    return g_nextThreadId.fetch_add(1);
}

void AdoptThreadId(DWORD id) {
    t_threadId = id;
}

ThreadState* Self() {
    DWORD id = CurrentThreadId();
    auto& slot = M().threads[id];
    if (!slot) {
        slot = std::make_unique<ThreadState>();
        slot->id = id;
        t_exit.state = slot.get();
    }
    return slot.get();
}

ThreadState* ThreadById(DWORD id) {
    auto it = M().threads.find(id);
    return it == M().threads.end() ? nullptr : it->second.get();
}

std::vector<Activation> SetActive(HWND hwnd) {
    Model& m = M();
    if (m.active == hwnd) return {};
    HWND old = m.active;
    m.active = hwnd;
    if (Window* w = Find(hwnd)) w->zOrder = m.nextZ++;
    Bump();
    std::vector<Activation> messages;
    if (Find(old)) messages.push_back({old, WA_INACTIVE, hwnd});
    if (hwnd) messages.push_back({hwnd, WA_ACTIVE, old});
    return messages;
}

HWND NextActive(const Window* leaving) {
    auto eligible = [&](const Window* w) {
        return w && w != leaving && w->kind != Kind::Control && w->visible && w->enabled &&
               w->thread->alive;
    };
    if (Window* owner = Find(leaving->owner); eligible(owner)) return owner->hwnd;
    const Window* best = nullptr;
    for (auto& slot : M().slots) {
        const Window* w = slot.get();
        if (!eligible(w)) continue;
        if (!best || (w->topmost && !best->topmost) ||
            (w->topmost == best->topmost && w->zOrder > best->zOrder))
            best = w;
    }
    return best ? best->hwnd : nullptr;
}

void DeliverActivations(Lock& lock, const std::vector<Activation>& messages) {
    for (const Activation& a : messages) {
        Window* w = Find(a.window);
        if (!w || w->kind != Kind::Dialog) continue;
        auto wParam = static_cast<WPARAM>(a.state);
        auto lParam = reinterpret_cast<LPARAM>(a.other);
        if (w->thread == Self()) {
            lock.unlock();
            DispatchTo(a.window, WM_ACTIVATE, wParam, lParam);
            lock.lock();
        } else {
            Notify(a.window, WM_ACTIVATE, wParam, lParam);
        }
    }
}

int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(value) * numerator;
    long long half = (denominator < 0 ? -denominator : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long magnitude = (product < 0 ? -product : product);
    long long d = denominator < 0 ? -denominator : denominator;
    long long q = (magnitude + half) / d;
    return static_cast<int>(negative ? -q : q);
}

int DluX(int x) {
    return MulDiv(x, 6, 4);
}
int DluY(int y) {
    return MulDiv(y, 13, 8);
}

int TemplateIdOf(const Window* window) {
    if (!window) return 0;
    if (window->kind == Kind::Control) window = Find(window->parent);
    return window ? window->templateId : 0;
}

}  // namespace pg::ui::model

namespace pg::ui {

int AddEventListener(std::function<void(const Event&)> listener) {
    std::lock_guard guard(model::L().mutex);
    int id = model::L().nextId++;
    model::L().events[id] = std::move(listener);
    model::CountListeners();
    return id;
}

void RemoveEventListener(int id) {
    std::lock_guard delivery(model::DeliveryMutex());  // not while an event is being delivered
    std::lock_guard guard(model::L().mutex);
    model::L().events.erase(id);
    model::CountListeners();
}

int AddChangeListener(std::function<void()> listener) {
    std::lock_guard guard(model::L().mutex);
    int id = model::L().nextId++;
    model::L().changes[id] = std::move(listener);
    model::CountListeners();
    return id;
}

void RemoveChangeListener(int id) {
    std::lock_guard delivery(model::DeliveryMutex());
    std::lock_guard guard(model::L().mutex);
    model::L().changes.erase(id);
    model::CountListeners();
}

void SetEventListener(std::function<void(const Event&)> listener) {
    std::lock_guard delivery(model::DeliveryMutex());
    std::lock_guard guard(model::L().mutex);
    if (listener)
        model::L().events[0] = std::move(listener);
    else
        model::L().events.erase(0);
    model::CountListeners();
}

void SetChangeListener(std::function<void()> listener) {
    std::lock_guard delivery(model::DeliveryMutex());
    std::lock_guard guard(model::L().mutex);
    if (listener)
        model::L().changes[0] = std::move(listener);
    else
        model::L().changes.erase(0);
    model::CountListeners();
}

void EmitEvent(Event event) {
    model::Lock lock;
    model::QueueEvent(std::move(event));
}

}  // namespace pg::ui
