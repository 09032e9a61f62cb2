// pgsetup_report_bench: what one progress report costs a worker whose page belongs to
// another thread that sits idle in the page's modal loop, as during an install.
//   build/default/tests/bench/pgsetup_report_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "engine/globals.h"
#include "platform/win32.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace {

std::atomic<HWND> g_page{nullptr};

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        g_page.store(page);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(page, 0);
        return TRUE;
    }
    return FALSE;
}

// The progress page, up on a thread of its own for the length of one benchmark.
class PageThread {
  public:
    PageThread() {
        g_hInstance = InstanceOfResources(&g_resourceTable);
        owner_ = std::thread([] {
            DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, PageProc, 0);
        });
        while (!g_page.load()) std::this_thread::yield();
    }
    ~PageThread() {
        SendMessageA(g_page.load(), WM_CLOSE, 0, 0);
        owner_.join();
        g_page.store(nullptr);
    }
    HWND page() const { return g_page.load(); }

  private:
    std::thread owner_;
};

void BM_PaintProgressBar(benchmark::State& state) {
    PageThread owner;
    int pos = 0;
    for (auto _ : state) {
        pos = pos % 3746 + 1;
        benchmark::DoNotOptimize(PaintProgressBar(owner.page(), nullptr, pos, 3746));
    }
}
BENCHMARK(BM_PaintProgressBar);

// One record's lines: the file's name on the status line, then the action line emptied and
// set, as the install does for every record.
void BM_StatusLines(benchmark::State& state) {
    PageThread owner;
    HWND status = GetStatusLine(owner.page());
    HWND action = GetActionLine(owner.page());
    for (auto _ : state) {
        SetLineText("C:\\Program Files\\Pelm\\Pageglow\\help\\topics\\t0123.htm", status);
        SetLineText("", action);
        SetLineText("Copying File", action);
    }
}
BENCHMARK(BM_StatusLines);

}  // namespace

BENCHMARK_MAIN();
