// Releasing pages from the working set: a released page that is a copy of its file leaves the
// process, and every page reads the same afterwards, whatever kind of memory it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace pg::test {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 8;

// How many pages of [address, address + size) are mapped into the process now; -1 when the
// kernel does not tell.
int PresentPages(const void* address, std::size_t size) {
    int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<std::uint64_t> flags(size / kPage);
    auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / kPage * 8);
    ssize_t got = pread(fd, flags.data(), flags.size() * 8, offset);
    close(fd);
    if (got != static_cast<ssize_t>(flags.size() * 8)) return -1;
    int present = 0;
    for (std::uint64_t f : flags) present += (f >> 63) != 0 ? 1 : 0;
    return present;
}

std::vector<char> Pattern(char seed) {
    std::vector<char> bytes(kPages * kPage);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i % 251);
    return bytes;
}

class VirtualUnlockTest : public ::testing::Test {
  public:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("pg_memory_test." + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        file_ = (folder_ / "pages").string();
        std::ofstream(file_, std::ios::binary).write(fileBytes_.data(), fileBytes_.size());
    }
    void TearDown() override {
        for (auto& [address, size] : maps_) munmap(address, size);
        std::filesystem::remove_all(folder_);
    }
    // The file mapped privately with the given protection, every page read once.
    char* MapFile(int protection) {
        int fd = open(file_.c_str(), protection & PROT_WRITE ? O_RDWR : O_RDONLY);
        EXPECT_GE(fd, 0);
        void* address = mmap(nullptr, fileBytes_.size(), protection, MAP_PRIVATE, fd, 0);
        close(fd);
        EXPECT_NE(address, MAP_FAILED);
        maps_.push_back({address, fileBytes_.size()});
        auto* bytes = static_cast<char*>(address);
        volatile char sum = 0;
        for (std::size_t i = 0; i < fileBytes_.size(); i += kPage) sum = sum + bytes[i];
        return bytes;
    }
    // Releases the range; the call always reports that nothing was locked.
    static void Release(void* address, std::size_t size) {
        SetLastError(0);
        EXPECT_FALSE(VirtualUnlock(address, size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    }

    const std::vector<char> fileBytes_ = Pattern('a');
    std::filesystem::path folder_;
    std::string file_;
    std::vector<std::pair<void*, std::size_t>> maps_;
};

TEST_F(VirtualUnlockTest, AReadOnlyCopyOfAFileLeavesTheProcessAndReadsTheSameAgain) {
    char* bytes = MapFile(PROT_READ);
    int before = PresentPages(bytes, fileBytes_.size());
    if (before < 0) GTEST_SKIP() << "the kernel does not show which pages are mapped";
    EXPECT_EQ(before, static_cast<int>(kPages));

    // An unaligned range stands for every page that holds a byte of it.
    Release(bytes + 10, 3 * kPage - 20);
    EXPECT_EQ(PresentPages(bytes, fileBytes_.size()), static_cast<int>(kPages) - 3);
    Release(bytes, fileBytes_.size());
    EXPECT_EQ(PresentPages(bytes, fileBytes_.size()), 0);

    EXPECT_EQ(std::memcmp(bytes, fileBytes_.data(), fileBytes_.size()), 0);
}

// Memory whose only copy is in the process: releasing it the way a file's copy is released
// would bring it back as zeros, or as the file's bytes under what was written.
TEST_F(VirtualUnlockTest, MemoryThatOnlyTheProcessHoldsKeepsItsContent) {
    struct Case {
        const char* what;
        char* (*make)(VirtualUnlockTest&);
    };
    const Case cases[] = {
        {"heap",
         [](VirtualUnlockTest& t) {
             static std::vector<char> heap;
             heap = Pattern('x');
             (void)t;
             return heap.data();
         }},
        {"a written private copy of a file, made read-only afterwards",
         [](VirtualUnlockTest& t) {
             char* bytes = t.MapFile(PROT_READ | PROT_WRITE);
             std::vector<char> written = Pattern('x');
             std::memcpy(bytes, written.data(), written.size());
             EXPECT_EQ(mprotect(bytes, written.size(), PROT_READ), 0);
             return bytes;
         }},
        {"a written private copy of a file, still writable",
         [](VirtualUnlockTest& t) {
             char* bytes = t.MapFile(PROT_READ | PROT_WRITE);
             std::vector<char> written = Pattern('x');
             std::memcpy(bytes, written.data(), written.size());
             return bytes;
         }},
    };
    const std::vector<char> expected = Pattern('x');
    for (const Case& c : cases) {
        char* bytes = c.make(*this);
        Release(bytes, expected.size());
        EXPECT_EQ(std::memcmp(bytes, expected.data(), expected.size()), 0) << c.what;
    }
}

TEST_F(VirtualUnlockTest, NoRangeIsAnInvalidParameter) {
    char* bytes = MapFile(PROT_READ);
    for (auto [address, size] :
         {std::pair<void*, std::size_t>{nullptr, kPage}, std::pair<void*, std::size_t>{bytes, 0}}) {
        SetLastError(0);
        EXPECT_FALSE(VirtualUnlock(address, size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(std::memcmp(bytes, fileBytes_.data(), fileBytes_.size()), 0);
}

}  // namespace
}  // namespace pg::test
