// Releasing pages from the working set. Windows keeps a released page's content (it goes to a
// standby list and comes back on the next touch); here the only release that keeps content
// for certain is dropping a page that is a copy of its file or of shared memory: the next
// read maps the same bytes again. A private page (heap, stack, a copy-on-write page that a
// relocation or a write made) would come back as zeros or as the file's original bytes, so it
// is never released. Only mappings without write access are touched, so no page can turn
// private between the look and the release.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

std::string ReadAll(const char* path) {
    std::string text;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// The parts of [begin, end) that lie in mappings nobody can write through.
std::vector<Range> ReadOnlyParts(std::uintptr_t begin, std::uintptr_t end) {
    std::vector<Range> parts;
    const std::string maps = ReadAll("/proc/self/maps");
    std::size_t at = 0;
    while (at < maps.size()) {
        std::size_t lineEnd = maps.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = maps.size();
        unsigned long low = 0, high = 0;
        char perms[5] = {};
        const std::string line = maps.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &low, &high, perms) != 3) continue;
        if (perms[1] == 'w' || high <= begin || low >= end) continue;
        parts.push_back({low > begin ? low : begin, high < end ? high : end});
    }
    return parts;
}

// Drops the pages of a read-only part that are mapped copies of a file or of shared memory.
void DropSharedPages(const Range& part, std::uintptr_t pageSize) {
    constexpr std::uint64_t kPresent = 1ull << 63;
    constexpr std::uint64_t kFileOrShared = 1ull << 61;
    int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::size_t pages = (part.end - part.begin) / pageSize;
    std::vector<std::uint64_t> flags(pages);
    const auto offset = static_cast<off_t>(part.begin / pageSize * sizeof(std::uint64_t));
    ssize_t got = pread(fd, flags.data(), pages * sizeof(std::uint64_t), offset);
    close(fd);
    if (got != static_cast<ssize_t>(pages * sizeof(std::uint64_t))) return;
    std::size_t run = 0;  // pages [run, i) are to be dropped
    for (std::size_t i = 0; i <= pages; ++i) {
        bool droppable = i < pages && (flags[i] & kPresent) != 0 && (flags[i] & kFileOrShared) != 0;
        if (droppable) continue;
        if (i > run) {
            // A page that cannot be dropped (locked, or not an ordinary mapping) stays: the
            // release is a saving, never a requirement.
            madvise(reinterpret_cast<void*>(part.begin + run * pageSize), (i - run) * pageSize,
                    MADV_DONTNEED);
        }
        run = i + 1;
    }
}

}  // namespace

extern "C" BOOL VirtualUnlock(LPVOID address, std::size_t size) {
    if (address == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(address);
    if (first + size < first || first + size + pageSize < first + size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every page that holds a byte of the range, as Windows counts them.
    const std::uintptr_t begin = first / pageSize * pageSize;
    const std::uintptr_t end = (first + size + pageSize - 1) / pageSize * pageSize;
    for (const Range& part : ReadOnlyParts(begin, end)) DropSharedPages(part, pageSize);
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
}
