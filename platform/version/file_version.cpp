// VERSION: the file-version resource of PE files on the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/opened_path.h"
#include "platform/version/pe_reader.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr off_t kLargestFile = 64 * 1024 * 1024;  // beyond any DLL worth asking about

bool HasFolder(const char* name) {
    return std::strpbrk(name, "\\/:") != nullptr;
}

// The file's bytes and its version block; sets the last error when there is none.
bool LoadVersionBlock(LPCSTR fileName, std::vector<std::uint8_t>* bytes,
                      pg::version::ByteRange* block) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A bare name is looked up the way a library is.
    char found[300];
    const char* machinePath = fileName;
    if (!HasFolder(fileName)) {
        DWORD length = SearchPathA(nullptr, fileName, nullptr, sizeof found, found, nullptr);
        if (length == 0 || length >= sizeof found) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        machinePath = found;
    }
    // Opened beneath its drive: the file that was looked up, never one a link swapped in leads to.
    auto resolved = pg::machine::Resolve(machinePath);
    int fd = resolved && resolved->exists ? pg::machine::OpenResolved(*resolved, O_RDONLY) : -1;
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestFile;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes->size()) {
            ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                bytes->resize(done);  // shorter than it said: use what is there
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    if (!ok || !pg::version::FindVersionResource(bytes->data(), bytes->size(), block)) {
        SetLastError(kErrorResourceTypeNotFound);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    std::vector<std::uint8_t> bytes;
    pg::version::ByteRange block;
    if (!LoadVersionBlock(fileName, &bytes, &block)) return 0;
    return static_cast<DWORD>(block.size);
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    if (data == nullptr || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::uint8_t> bytes;
    pg::version::ByteRange block;
    if (!LoadVersionBlock(fileName, &bytes, &block)) return FALSE;
    std::size_t copied = block.size < length ? block.size : length;
    auto* out = static_cast<std::uint8_t*>(data);
    std::memcpy(out, bytes.data() + block.offset, copied);
    // A block cut short says so in its own length, so that queries stay inside it.
    if (copied < block.size && copied >= 2) {
        out[0] = static_cast<std::uint8_t>(copied & 0xFF);
        out[1] = static_cast<std::uint8_t>((copied >> 8) & 0xFF);
    }
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::size_t size = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
    pg::version::ByteRange value;
    if (!pg::version::FindVersionValue(bytes, size, subBlock, &value)) return FALSE;
    *buffer = const_cast<std::uint8_t*>(bytes + value.offset);
    if (length) *length = static_cast<UINT>(value.size);
    return TRUE;
}

}  // extern "C"
