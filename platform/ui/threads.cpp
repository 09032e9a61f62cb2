// CreateThread: std::threads that the process joins before it exits. Each gets its thread
// id before it runs, so the creator can be told it.
#include <memory>
#include <thread>
#include <vector>

#include "platform/files/handle_table.h"
#include "platform/ui/model.h"

namespace pg::ui {
namespace {

struct Created {
    std::mutex mutex;
    std::vector<std::thread> threads;
};

Created& C() {
    static Created* created = new Created;
    return *created;
}

}  // namespace

void JoinCreatedThreads() {
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(C().mutex);
            threads.swap(C().threads);
        }
        if (threads.empty()) return;
        for (std::thread& t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();  // a created thread cannot wait for itself
            else
                t.join();
        }
    }
}

}  // namespace pg::ui

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD, LPDWORD threadId) {
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD id = pg::ui::model::AllocateThreadId();
    auto record = std::make_shared<DWORD>(id);
    HANDLE handle = pg::handles::Register(pg::handles::Kind::Thread, record);
    {
        std::lock_guard guard(pg::ui::C().mutex);
        pg::ui::C().threads.emplace_back([startAddress, parameter, id] {
            pg::ui::model::AdoptThreadId(id);
            startAddress(parameter);
        });
    }
    if (threadId) *threadId = id;
    return handle;
}

DWORD GetCurrentThreadId() {
    return pg::ui::model::CurrentThreadId();
}

}  // extern "C"
