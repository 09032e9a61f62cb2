/*
 * Walks a folder tree depth first and recreates it under an existing target, stopping at the first
 * problem and handing its message back. CopyProductTree checks the root and starts CopyFolder,
 * which calls itself for each subfolder and adds to one shared TreeCounts. What was copied before
 * a failure stays in place.
 */
#include "tools/medium_gen/product_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace pg::medium {

namespace fs = std::filesystem;

namespace {

// The last-write time of source, to the nanosecond, given to target as well.
bool CopyTimes(const fs::path& source, const fs::path& target) {
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) return false;
    // The source's last-write time fills both slots, so its access time is not carried over.
    struct timespec times[2] = {st.st_mtim, st.st_mtim};
    return utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// An empty result means success. Names are checked against reserved only when atRoot is true, so
// the same name deeper in the tree is accepted.
std::optional<std::string> CopyFolder(const fs::path& from, const fs::path& to, bool atRoot,
                                      const std::set<std::string>& reserved, TreeCounts& counts) {
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& source = it->path();
        const std::string name = source.filename().string();
        if (atRoot && reserved.count(name)) {
            return "the product tree holds " + source.string() +
                   ", a name the installer keeps for itself in the medium's root";
        }
        const fs::path target = to / name;
        // symlink_status looks at the link itself and not at what it points to, so links reach the
        // refusal below instead of being followed.
        fs::file_status status = it->symlink_status(ec);
        if (ec) return "cannot read " + source.string() + ": " + ec.message();
        if (fs::is_directory(status)) {
            if (!fs::create_directory(target, ec) || ec) return "cannot create " + target.string();
            if (auto problem = CopyFolder(source, target, false, reserved, counts)) return problem;
            ++counts.dirs;
        } else if (fs::is_regular_file(status)) {
            if (!fs::copy_file(source, target, ec) || ec)
                return "cannot copy " + source.string() + ": " + ec.message();
            counts.bytes += static_cast<std::size_t>(fs::file_size(target, ec));
            ++counts.files;
        } else {
            return "cannot use " + source.string() +
                   ": not a plain file or folder (a link or a device)";
        }
        // A folder is dated after its contents are copied, since each entry created in it would
        // renew its time.
        if (!CopyTimes(source, target)) return "cannot date " + target.string();
    }
    // A failure to open the folder or to step to its next entry ends the loop and is reported
    // here.
    if (ec) return "cannot read " + from.string() + ": " + ec.message();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CopyProductTree(const std::string& tree, const std::string& out,
                                           const std::set<std::string>& reserved,
                                           TreeCounts& counts) {
    std::error_code ec;
    if (!fs::is_directory(tree, ec)) return "the product tree " + tree + " is not a folder";
    return CopyFolder(tree, out, true, reserved, counts);
}

}  // namespace pg::medium
