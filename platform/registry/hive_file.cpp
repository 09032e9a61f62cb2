#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/name_changes.h"
#include "platform/files/temp_files.h"

namespace pg::registry {
namespace {

// The last parse of each hive, with the exact bytes it was made from: a file is read whole on
// every call anyway, and comparing its bytes is exact where file times are not.
struct CachedHive {
    std::string rootName;
    std::string text;
    std::shared_ptr<Hive> hive;
};

std::map<std::string, CachedHive>& Cache() {
    static std::map<std::string, CachedHive> cache;
    return cache;
}

void Remember(const std::string& hivePath, const std::string& rootName, std::string text,
              std::shared_ptr<Hive> hive) {
    if (!HiveCacheEnabled()) return;
    // Tests move between many machine roots: keep only a few hives.
    if (Cache().size() > 8 && Cache().count(hivePath) == 0) Cache().clear();
    Cache()[hivePath] = CachedHive{rootName, std::move(text), std::move(hive)};
}

LONG ErrorOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ELOOP:  // a link in the hive's place
        case EISDIR:
        case ENXIO:
            return kErrorBadDb;
        default:
            return kErrorCantRead;
    }
}

// The file's bytes; a missing file reads as empty. Only a regular file of at most
// kMaxHiveBytes holding hive text is read: a link, a FIFO or a device is never opened for
// reading in earnest, so it cannot hang or flood the process.
LONG ReadHiveText(const std::string& hivePath, std::string* text, struct stat* st) {
    text->clear();
    *st = {};
    int fd = open(hivePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ErrorOf(errno);
    LONG result = ERROR_SUCCESS;
    if (fstat(fd, st) != 0) {
        result = kErrorCantRead;
    } else if (!S_ISREG(st->st_mode)) {
        result = kErrorBadDb;
    } else if (st->st_size > kMaxHiveBytes) {
        result = kErrorFileTooLarge;
    } else {
        text->reserve(static_cast<std::size_t>(st->st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = ErrorOf(errno);
                break;
            }
            if (n == 0) break;
            text->append(buf, static_cast<std::size_t>(n));
            if (static_cast<long long>(text->size()) > kMaxHiveBytes) {  // it grew meanwhile
                result = kErrorFileTooLarge;
                break;
            }
        }
    }
    close(fd);
    if (result == ERROR_SUCCESS && !IsHiveText(*text)) result = kErrorBadDb;
    if (result != ERROR_SUCCESS) text->clear();
    return result;
}

// The hive of those bytes: the cached parse when the bytes are the same.
std::shared_ptr<Hive> HiveOf(const std::string& hivePath, const std::string& rootName,
                             const std::string& text) {
    auto it = Cache().find(hivePath);
    if (it != Cache().end() && it->second.rootName == rootName && it->second.text == text)
        return it->second.hive;
    auto hive = std::make_shared<Hive>(ParseHive(text, rootName));
    Remember(hivePath, rootName, text, hive);
    return hive;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Temporary files of the hives, ".pghive-<pid>-<start>-<n>.tmp" beside them: a leftover of a
// killed writer is known by its process being gone.
constexpr char kTempTag[] = "pghive";

// A new file beside the hive, created exclusively and never through a link; *tmp is its name.
int CreateTemp(pg::machine::HeldFolder& folder, const std::string& hivePath, std::string* tmp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tmp =
            std::string(pg::machine::BaseName(pg::machine::temp::NameBeside(hivePath, kTempTag)));
        int fd = folder.Create(*tmp, O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes text as the hive's new file. 'old' is the hive file as it was read (st_mode 0 when
// there was none): its mode stays, and its owner when root writes it.
LONG ReplaceFile(const std::string& hivePath, const std::string& text, const struct stat& old) {
    bool existed = old.st_mode != 0;
    if (existed) {
        // What the user could not rewrite in place is not ours to replace.
        if (geteuid() != 0 && (old.st_uid != geteuid() ||
                               faccessat(AT_FDCWD, hivePath.c_str(), W_OK, AT_EACCESS) != 0))
            return ERROR_ACCESS_DENIED;
    }
    auto folder = pg::machine::HeldFolder::AtHostPath(FolderOf(hivePath));
    if (!folder.ok()) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    std::string tmp;
    int fd = CreateTemp(folder, hivePath, &tmp);
    if (fd < 0) return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    bool ok = true;
    if (existed) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && geteuid() == 0 && (old.st_uid != geteuid() || old.st_gid != getegid()))
            ok = fchown(fd, old.st_uid, old.st_gid) == 0;
    }
    ok = ok && WriteAll(fd, text);
    ok = (close(fd) == 0) && ok;
    if (ok) ok = folder.Rename(tmp, std::string(pg::machine::BaseName(hivePath)), false);
    if (!ok) folder.RemoveFile(tmp);
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The machine root holds the hives; its lock file guards every rewrite of either of them.
class MachineLock {
  public:
    explicit MachineLock(const std::string& hivePath) {
        // One shared name, so never replaced; a link in its place is refused, not followed.
        std::string path = FolderOf(hivePath) + "/registry.lock";
        int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        fd_ = open(path.c_str(), O_RDWR | flags, 0644);
        // flock needs no write access: a lock file made by another user serves as well.
        if (fd_ < 0 && errno == EACCES) fd_ = open(path.c_str(), O_RDONLY | flags);
        if (fd_ < 0) return;
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            Release();
            return;
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                Release();
                return;
            }
        }
    }
    ~MachineLock() { Release(); }  // closing releases the lock
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

}  // namespace

bool HiveCacheEnabled() {
    return pg::machine::Tuning().hiveCache;
}

LONG ReadHiveFile(const std::string& hivePath, const std::string& rootName,
                  std::shared_ptr<const Hive>* hive) {
    hive->reset();
    std::string text;
    struct stat st {};
    LONG result = ReadHiveText(hivePath, &text, &st);
    if (result != ERROR_SUCCESS) {
        Cache().erase(hivePath);
        return result;
    }
    *hive = HiveOf(hivePath, rootName, text);
    return ERROR_SUCCESS;
}

LONG ModifyHiveFile(const std::string& hivePath, const std::string& rootName,
                    const std::function<LONG(Hive& hive, bool* changed)>& change) {
    MachineLock lock(hivePath);
    if (!lock.Held()) return ERROR_CANTWRITE;
    // What killed writers left beside the hives.
    pg::machine::HeldFolder::AtHostPath(FolderOf(hivePath)).RemoveLeftoversOnce(kTempTag);
    // Another process may have written since our last read: start from the file as it is.
    std::string text;
    struct stat st {};
    LONG result = ReadHiveText(hivePath, &text, &st);
    if (result != ERROR_SUCCESS) {
        Cache().erase(hivePath);
        return result;
    }
    std::shared_ptr<Hive> hive = HiveOf(hivePath, rootName, text);
    // The change edits the parse in place, so the cache forgets it until the file holds it;
    // a parse someone still reads from is left alone.
    Cache().erase(hivePath);
    if (hive.use_count() > 1) hive = std::make_shared<Hive>(ParseHive(text, rootName));
    bool changed = false;
    result = change(*hive, &changed);
    if (result != ERROR_SUCCESS) return result;
    if (!changed) {
        Remember(hivePath, rootName, std::move(text), hive);
        return ERROR_SUCCESS;
    }
    std::string newText = hive->Text();
    result = ReplaceFile(hivePath, newText, st);
    if (result == ERROR_SUCCESS) Remember(hivePath, rootName, std::move(newText), hive);
    return result;
}

bool WriteHiveFile(const std::string& hivePath, const Hive& hive) {
    struct stat none {};
    return ReplaceFile(hivePath, hive.Text(), none) == ERROR_SUCCESS;
}

}  // namespace pg::registry
