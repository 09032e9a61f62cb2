#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>

namespace pg::registry {
namespace {

struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

struct CachedHive {
    FileIdentity identity;
    // File times come from a coarse clock: a rewrite of the same size within the same tick
    // would keep the identity. A parse made while the file was that young is not trusted.
    bool trusted = false;
    std::shared_ptr<const Hive> hive;
};

std::map<std::string, CachedHive>& Cache() {
    static std::map<std::string, CachedHive> cache;
    return cache;
}

bool OldEnough(const FileIdentity& id) {
    if (!id.exists) return true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long ageNs = (static_cast<long long>(now.tv_sec) - id.mtime.tv_sec) * 1000000000LL +
                      (now.tv_nsec - id.mtime.tv_nsec);
    long long ctimeAgeNs = (static_cast<long long>(now.tv_sec) - id.ctime.tv_sec) * 1000000000LL +
                           (now.tv_nsec - id.ctime.tv_nsec);
    constexpr long long kMargin = 100LL * 1000000LL;  // well above any clock tick
    return ageNs > kMargin && ctimeAgeNs > kMargin;
}

bool ReadAll(int fd, std::string* out) {
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out->append(buf, static_cast<std::size_t>(n));
    }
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

void Remember(const std::string& hivePath, const FileIdentity& id,
              std::shared_ptr<const Hive> hive) {
    // Tests move between many machine roots: keep only a few hives.
    if (Cache().size() > 8 && Cache().count(hivePath) == 0) Cache().clear();
    CachedHive& entry = Cache()[hivePath];
    entry.identity = id;
    entry.trusted = OldEnough(id);
    entry.hive = std::move(hive);
}

// The machine root holds the hives; its lock file guards every rewrite of either of them.
std::string LockPathFor(const std::string& hivePath) {
    std::size_t slash = hivePath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : hivePath.substr(0, slash);
    return dir + "/registry.lock";
}

class MachineLock {
  public:
    explicit MachineLock(const std::string& hivePath) {
        fd_ = open(LockPathFor(hivePath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~MachineLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

bool ReplaceFile(const std::string& hivePath, const std::string& text) {
    std::string tmp = hivePath + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text);
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), hivePath.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

}  // namespace

std::shared_ptr<const Hive> ReadHiveFile(const std::string& hivePath, const std::string& rootName) {
    auto& cache = Cache();
    int fd = open(hivePath.c_str(), O_RDONLY | O_CLOEXEC);
    FileIdentity id;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0) id = IdentityOf(st);
    auto it = cache.find(hivePath);
    if (it != cache.end() && it->second.trusted && it->second.identity == id &&
        it->second.hive->RootName() == rootName) {
        if (fd >= 0) close(fd);
        return it->second.hive;
    }
    std::string text;
    if (fd >= 0) {
        if (!ReadAll(fd, &text)) text.clear();
        close(fd);
    }
    auto hive = std::make_shared<const Hive>(ParseHive(text, rootName));
    Remember(hivePath, id, hive);
    return hive;
}

LONG ModifyHiveFile(const std::string& hivePath, const std::string& rootName,
                    const std::function<LONG(Hive& hive, bool* changed)>& change) {
    MachineLock lock(hivePath);
    if (!lock.Held()) return ERROR_CANTWRITE;
    // Another process may have written since our last read: start from the file as it is.
    Hive copy = *ReadHiveFile(hivePath, rootName);
    bool changed = false;
    LONG result = change(copy, &changed);
    if (result != ERROR_SUCCESS || !changed) return result;
    std::string text = SerializeHive(copy);
    if (!ReplaceFile(hivePath, text)) {
        Cache().erase(hivePath);
        return ERROR_CANTWRITE;
    }
    struct stat st {};
    if (stat(hivePath.c_str(), &st) == 0) {
        Remember(hivePath, IdentityOf(st), std::make_shared<const Hive>(std::move(copy)));
    } else {
        Cache().erase(hivePath);
    }
    return ERROR_SUCCESS;
}

// The cache is left alone: this runs while a root boots, outside the registry's lock, and a
// file renamed into place never matches what was cached before.
bool WriteHiveFile(const std::string& hivePath, const Hive& hive) {
    return ReplaceFile(hivePath, SerializeHive(hive));
}

}  // namespace pg::registry
