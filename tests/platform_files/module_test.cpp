// LoadLibraryA, GetProcAddress and FreeLibrary on a real shared object in the machine.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

class ModuleTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fs::copy_file(PG_PROBE_DLL, host("C:\\WINDOWS\\SYSTEM\\PGPROBE.DLL"));
        before_ = counters::LoadedModules();
    }
    void TearDown() override {
        EXPECT_EQ(counters::LoadedModules(), before_);
        MachineTest::TearDown();
    }
    int before_ = 0;
};

// The exports return a 32-bit status; FARPROC is only the generic pointer type.
using Export = int(WINAPI*)();
Export AsExport(FARPROC proc) {
    return reinterpret_cast<Export>(reinterpret_cast<void (*)()>(proc));
}

TEST_P(ModuleTest, LoadsByMachinePathAndFindsExports) {
    HMODULE module = LoadLibraryA("c:\\windows\\system\\pgprobe.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(counters::LoadedModules(), before_ + 1);
    auto registerServer = AsExport(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    EXPECT_EQ(registerServer(), 0);
    EXPECT_EQ(GetProcAddress(module, "DllUnregisterServer"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);

    char path[300];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    EXPECT_EQ(std::string(path, length), "c:\\windows\\system\\pgprobe.dll");
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_P(ModuleTest, LoadingTwiceGivesOneCountedModule) {
    HMODULE first = LoadLibraryA("C:\\WINDOWS\\SYSTEM\\PGPROBE.DLL");
    HMODULE second = LoadLibraryA("C:/WINDOWS/SYSTEM/pgprobe.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(counters::LoadedModules(), before_ + 2);
    auto count = AsExport(GetProcAddress(first, "ProbeRegistrations"));
    auto registerServer = AsExport(GetProcAddress(second, "DllRegisterServer"));
    ASSERT_NE(count, nullptr);
    registerServer();
    EXPECT_EQ(count(), 1);  // one library in the process
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, "DllRegisterServer"), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    // Freed: the handle is stale now.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(first, "DllRegisterServer"), nullptr);
}

TEST_P(ModuleTest, FailedLoadsHoldNothing) {
    // A pipe under the name is no library, and its open would wait for a writer.
    ASSERT_EQ(mkfifo((host("C:\\WINDOWS\\SYSTEM") + "/pipe.dll").c_str(), 0755), 0);
    for (const char* path : {"C:\\WINDOWS\\SYSTEM\\missing.dll", "C:\\WINDOWS\\SYSTEM", "Q:\\x.dll",
                             "", "C:\\WINDOWS\\SYSTEM\\pipe.dll"}) {
        EXPECT_EQ(LoadLibraryA(path), nullptr) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << path;
    }
    // The machine's MSVCRT40.DLL is no library of this host: a bad image.
    EXPECT_EQ(LoadLibraryA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), 193u);
    faults::FailPath("LoadLibraryA", "C:\\WINDOWS\\SYSTEM\\PGPROBE.DLL", ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("c:/windows/system/PGPROBE.DLL"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// Whether the process has a file of the host mapped from below a folder.
bool MapsFileBelow(const std::string& folder) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(" " + folder + "/") != std::string::npos) return true;
    }
    return false;
}

// A folder swapped for a link out of the drive after the lookup: the library is opened beneath
// the drive, so nothing from outside is brought into the process.
TEST_P(ModuleTest, AFolderSwappedForALinkAfterTheLookupLoadsNothingFromOutside) {
    const std::string outside = tmp() + "/outside";
    fs::create_directories(outside);
    fs::copy_file(PG_PROBE_DLL, outside + "/pgprobe.dll");
    const std::string libs = host("C:\\Libs");
    fs::create_directories(libs);
    fs::copy_file(PG_PROBE_DLL, libs + "/pgprobe.dll");
    faults::RunAt("Resolved", "C:\\Libs\\pgprobe.dll", [&] {
        fs::rename(libs, libs + ".checked");
        fs::create_directory_symlink(outside, libs);
    });
    HMODULE module = LoadLibraryA("C:\\Libs\\pgprobe.dll");
    faults::Reset();
    EXPECT_TRUE(fs::is_symlink(libs)) << "the swap did not happen";
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(MapsFileBelow(outside));
    if (module) FreeLibrary(module);
}

// A library the loader keeps after its last FreeLibrary: a later load of another file is that
// other file, never the kept one met again under a name it was loaded by.
TEST_P(ModuleTest, AKeptLibraryIsNeverTakenForAnotherFile) {
    fs::create_directories(host("C:\\A"));
    fs::create_directories(host("C:\\B"));
    fs::copy_file(PG_KEPT_DLL, host("C:\\A\\kept.dll"));
    fs::copy_file(PG_PROBE_DLL, host("C:\\B\\other.dll"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HMODULE kept = LoadLibraryA("C:\\A\\kept.dll");
        ASSERT_NE(kept, nullptr);
        auto registerKept = AsExport(GetProcAddress(kept, "DllRegisterServer"));
        ASSERT_NE(registerKept, nullptr);
        registerKept();
        auto keptCount = AsExport(GetProcAddress(kept, "ProbeRegistrations"));
        EXPECT_EQ(keptCount(), round + 1);  // the loader kept it, and its count
        EXPECT_TRUE(FreeLibrary(kept));

        HMODULE other = LoadLibraryA("C:\\B\\other.dll");
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, kept);
        auto otherCount = AsExport(GetProcAddress(other, "ProbeRegistrations"));
        ASSERT_NE(otherCount, nullptr);
        EXPECT_EQ(otherCount(), 0);  // a library of its own
        EXPECT_TRUE(FreeLibrary(other));
    }
}

TEST_P(ModuleTest, ModuleHandlesAreNotClosedByCloseHandle) {
    HMODULE module = LoadLibraryA("C:\\WINDOWS\\SYSTEM\\PGPROBE.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(module)));
    EXPECT_TRUE(FreeLibrary(module));
}

PG_ON_BOTH_STACKS(ModuleTest);

}  // namespace
}  // namespace pg::test
