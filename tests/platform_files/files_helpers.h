// Small host-side looks at files, for the file calls' tests.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pg::test {

inline mode_t HostMode(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Removes every write bit, as a read-only medium or `chmod a-w` does.
inline void MakeHostReadOnly(const std::string& hostPath) {
    chmod(hostPath.c_str(), HostMode(hostPath) & 07555);
}

// The stored attribute text, "" when there is none.
inline std::string HostDosAttrib(const std::string& hostPath) {
    char text[64];
    ssize_t n = getxattr(hostPath.c_str(), "user.DOSATTRIB", text, sizeof text);
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
}

// The names in a host folder, sorted.
inline std::vector<std::string> HostNames(const std::string& hostDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(hostDir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// FILETIME ticks of a Unix time.
inline std::uint64_t TicksOf(std::int64_t unixSeconds, long nanoseconds = 0) {
    return (static_cast<std::uint64_t>(unixSeconds) + 11644473600ull) * 10000000ull +
           static_cast<std::uint64_t>(nanoseconds) / 100;
}

}  // namespace pg::test
