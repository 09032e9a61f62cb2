// What the registry calls cost on real hive files: a query (a read of the file, and a parse
// unless the cached one still matches), a changed value (a locked rewrite), a stored value set
// again (no rewrite), and a hive holding a key deeper than any that can be read.
// Run with:  build/default/tests/registry/pgsetup_hive_bench
// and again with PGSETUP_HIVE_CACHE=off to see what the parse cache saves.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/machine.h"
#include "platform/win32.h"

namespace {

const char kKey[] = "Software\\Bench";

// A fresh machine root whose user hive holds 'values' values under kKey.
void FreshRoot(int values) {
    static int serial = 0;
    static const std::string base = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "pgsetup-bench-XXXXXX").string();
        return std::string(mkdtemp(tmpl.data()));
    }();
    std::string root = base + "/machine" + std::to_string(++serial);
    pg::machine::UseRoot(root);
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n";
    for (int i = 0; i < values; ++i)
        text += "\"Value" + std::to_string(i) + "\"=\"C:\\\\Program Files\\\\Pelm\\\\Pageglow\\\\" +
                std::to_string(i) + "\"\r\n";
    std::ofstream(pg::machine::UserHivePath(), std::ios::binary | std::ios::trunc) << text;
}

LONG Query(const char* name) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    BYTE buffer[300];
    DWORD size = sizeof buffer;
    rc = RegQueryValueExA(key, name, nullptr, nullptr, buffer, &size);
    RegCloseKey(key);
    return rc;
}

LONG Set(const std::string& data) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(key, "Value0", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return rc;
}

void BM_Query(benchmark::State& state) {
    FreshRoot(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (Query("Value1") != ERROR_SUCCESS) state.SkipWithError("query failed");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) *
        static_cast<int64_t>(std::filesystem::file_size(pg::machine::UserHivePath())));
}
BENCHMARK(BM_Query)->Arg(10)->Arg(368)->Arg(10000);

void BM_ChangedValue(benchmark::State& state) {
    FreshRoot(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state)
        if (Set("C:\\Apps\\" + std::to_string(++n)) != ERROR_SUCCESS)
            state.SkipWithError("write failed");
}
BENCHMARK(BM_ChangedValue)->Arg(10)->Arg(368)->Arg(10000);

void BM_SameValueAgain(benchmark::State& state) {
    FreshRoot(static_cast<int>(state.range(0)));
    Set("C:\\Apps");
    for (auto _ : state)
        if (Set("C:\\Apps") != ERROR_SUCCESS) state.SkipWithError("write failed");
}
BENCHMARK(BM_SameValueAgain)->Arg(10)->Arg(368)->Arg(10000);

// A header 'levels' levels deep, read by the next call; the query finds nothing in it.
void BM_DeepKeyHive(benchmark::State& state) {
    FreshRoot(1);
    std::string path = "HKEY_CURRENT_USER\\Software";
    for (int64_t i = 1; i < state.range(0); ++i) path += "\\k";
    std::string text = "REGEDIT4\r\n\r\n[" + path + "]\r\n\"V\"=\"deep\"\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(pg::machine::UserHivePath(), std::ios::binary | std::ios::trunc) << text;
        state.ResumeTiming();
        Query("V");
    }
}
BENCHMARK(BM_DeepKeyHive)->Arg(500)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
