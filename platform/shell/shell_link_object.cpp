#include "platform/shell/shell_link_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/beneath.h"
#include "platform/files/host_files.h"
#include "platform/files/name_changes.h"
#include "platform/files/opened_path.h"
#include "platform/files/temp_files.h"
#include "platform/shell/codepage.h"
#include "platform/shell/link_format.h"
#include "platform/testing.h"

namespace pg::shell {
namespace {

std::atomic<int> g_liveObjects{0};

// Sets the failure bit and the Win32 facility above the low 16 bits: 5 (access denied) becomes
// 0x80070005. Zero names no error but still comes out as a failure.
HRESULT FromWin32(DWORD error) {
    if (error == 0) return E_FAIL;
    return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

DWORD FromErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_WRITE_FAULT;
    }
}

// A write may take only part: if 60 of 100 bytes go out, the next turn starts at byte 60 with 40
// left. On false, errno still tells the caller why.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

constexpr std::string_view kTempTag = "pglink";

// Writes bytes to a temporary file beside the looked-up path and renames it into place, both in
// the folder that holds it, opened beneath its drive: a folder on the way swapped for a link
// after the lookup is never followed. 0 or the Win32 error. An existing read-only file or a
// directory of that name is not replaced.
DWORD ReplaceFileAtomically(pg::machine::HostPath& path, const std::vector<std::uint8_t>& bytes) {
    if (path.isDriveRoot || !path.parentExists) return ERROR_PATH_NOT_FOUND;
    auto folder = pg::machine::HeldFolder::Holding(path);
    if (!folder.ok()) return pg::machine::OpenError(errno);
    const std::string name(pg::machine::BaseName(path.path));
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
        pg::machine::OwnedFd existing(pg::machine::OpenResolved(path));
        if (existing.ok() && ::fstat(existing.get(), &st) == 0 && pg::machine::IsReadOnly(st))
            return ERROR_ACCESS_DENIED;
    }

    // Named by this process, so that what a killed save left is known and cleared (it would
    // otherwise keep its program group folder from ever being removed).
    folder.RemoveLeftoversOnce(kTempTag);
    const std::string temp(
        pg::machine::BaseName(pg::machine::temp::NameBeside(path.path, kTempTag)));
    int fd = folder.Create(temp, O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FromErrno(errno);
    // Not flushed to the disk: a kill loses nothing that write() has handed to the kernel, and
    // the rename shows the link only whole. A flush would guard against a power loss only,
    // which no file setup writes is guarded against, and it cost 0.3-15 ms a link here.
    DWORD error = 0;
    if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, bytes.data(), bytes.size()))
        error = FromErrno(errno);
    const std::string tempPath = folder.dir() + "/" + temp;
    if (error == 0 && !pg::machine::WriteAttributesAt(fd, tempPath, FILE_ATTRIBUTE_ARCHIVE))
        error = ERROR_WRITE_FAULT;
    if (::close(fd) != 0 && error == 0) error = FromErrno(errno);
    if (error == 0 && !folder.Rename(temp, name, false)) error = FromErrno(errno);
    if (error != 0) folder.RemoveFile(temp);
    return error;
}

}  // namespace

ShellLinkObject::ShellLinkObject() {
    g_liveObjects.fetch_add(1);
}
ShellLinkObject::~ShellLinkObject() {
    g_liveObjects.fetch_sub(1);
}

ShellLinkObject* ShellLinkObject::Create() {
    return new ShellLinkObject();
}

HRESULT ShellLinkObject::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (pg::faults::ShouldFail("QueryInterface")) return E_NOINTERFACE;
    return GetInterface(iid, object);
}

HRESULT ShellLinkObject::GetInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // COM wants one and the same pointer for every IUnknown query on an object, so that query
    // always gets the IShellLinkA base.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IShellLinkA)) {
        *object = static_cast<IShellLinkA*>(this);
    } else if (IsEqualGUID(iid, IID_IPersistFile)) {
        *object = static_cast<IPersistFile*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ShellLinkObject::AddRef() {
    return references_.fetch_add(1) + 1;
}

ULONG ShellLinkObject::Release() {
    // fetch_sub gives the value before the subtraction, so just one caller sees zero. The result
    // is kept in a local because the members are gone after the delete.
    ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT ShellLinkObject::SetPath(LPCSTR file) {
    if (file == nullptr) return E_INVALIDARG;
    target_ = std::string(file);
    return S_OK;
}

// Cuts the text to fit and always ends it with a zero: "C:\a.txt" with maxPath 4 gives "C:\".
// S_FALSE means that no path was ever set; an empty one that was set gives S_OK.
HRESULT ShellLinkObject::GetPath(LPSTR file, int maxPath) {
    if (file == nullptr || maxPath <= 0) return E_INVALIDARG;
    std::string_view target = target_ ? std::string_view(*target_) : std::string_view();
    std::size_t count = std::min(target.size(), static_cast<std::size_t>(maxPath - 1));
    if (count > 0) std::memcpy(file, target.data(), count);
    file[count] = '\0';
    return target_ ? S_OK : S_FALSE;
}

HRESULT ShellLinkObject::Save(LPCOLESTR fileName, BOOL remember) {
    if (fileName == nullptr || fileName[0] == 0) return E_INVALIDARG;
    std::u16string_view wide(fileName);
    std::optional<std::string> machinePath = UnicodeToAnsi(wide);
    if (!machinePath) return E_INVALIDARG;  // not a name this machine can hold
    if (pg::faults::ShouldFail("IPersistFile::Save", machinePath->c_str()))
        return FromWin32(GetLastError());
    auto resolved = pg::machine::Resolve(*machinePath);
    if (!resolved) return FromWin32(ERROR_PATH_NOT_FOUND);

    DWORD error = ReplaceFileAtomically(*resolved, EncodeShellLink(target_));
    if (error != 0) return FromWin32(error);
    // Recorded only once the file is in place, so a failed save keeps the earlier name.
    if (remember) currentFile_ = std::u16string(wide);
    return S_OK;
}

int LiveLinkObjects() {
    return g_liveObjects.load();
}

}  // namespace pg::shell
