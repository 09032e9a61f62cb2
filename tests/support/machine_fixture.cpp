/*
 * Gives a test a temporary folder with a machine root inside it, and wraps the file calls tests
 * use on host paths. SetUp must run first, because the path members depend on the root it opens.
 * The opened root and the fault settings lie outside the fixture object, so TearDown resets them
 * before it deletes the folder.
 */
#include "tests/support/machine_fixture.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/machine.h"
#include "platform/testing.h"

namespace fs = std::filesystem;

namespace pg::test {

void MachineTest::SetUp() {
    std::string tmpl = (fs::temp_directory_path() / "pgsetup-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the result
    // points into that buffer.
    char* made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    tmp_ = made;
    root_ = tmp_ + "/machine";
    pg::faults::Reset();
    pg::machine::UseRoot(root_, Switches());
}

void MachineTest::Reopen(const tuning::Switches& switches) {
    pg::machine::UseRoot(root_, switches);
}

void MachineTest::TearDown() {
    pg::faults::Reset();
    // Puts the environment's switches back after a suite's own Switches() or a Reopen.
    pg::machine::UseRoot(root_, tuning::FromEnvironment());
    std::error_code ec;
    // Read-only files and folders are no obstacle to root, but restore write bits anyway.
    for (auto it = fs::recursive_directory_iterator(tmp_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
    fs::remove_all(tmp_, ec);
}

std::string MachineTest::host(const std::string& machinePath) const {
    auto mapped = pg::machine::ToHost(machinePath);
    EXPECT_TRUE(mapped.has_value()) << machinePath;
    return mapped.value_or(std::string());
}

std::string MachineTest::onMachine(const std::string& hostPath) const {
    std::string machinePath = pg::machine::ToMachine(hostPath);
    // A path inside the machine is done here; otherwise its parent folder is given a drive and the
    // file name is appended.
    if (!machinePath.empty()) return machinePath;
    const fs::path path(hostPath);
    const std::string drive = pg::machine::AddMediumDrive(path.parent_path().string());
    EXPECT_FALSE(drive.empty()) << hostPath;
    if (drive.empty()) return drive;
    return drive + path.filename().string();
}

void WriteHostFile(const std::string& hostPath, const std::string& content) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << hostPath;
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    // A missing file reads as an empty string, so callers that care must check HostExists.
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool HostExists(const std::string& hostPath) {
    struct stat st {};
    // lstat does not follow links, so a dangling link exists here, whereas HostIsDir judges the
    // link's target.
    return lstat(hostPath.c_str(), &st) == 0;
}

bool HostIsDir(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeHostDirs(const std::string& hostPath) {
    fs::create_directories(hostPath);
}

void SetHostMTime(const std::string& hostPath, std::int64_t unixSeconds) {
    struct timeval times[2] = {{static_cast<time_t>(unixSeconds), 0},
                               {static_cast<time_t>(unixSeconds), 0}};
    ASSERT_EQ(utimes(hostPath.c_str(), times), 0) << hostPath;
}

std::int64_t HostMTime(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return -1;
    return st.st_mtime;
}

std::string BuildDir() {
    const char* dir = std::getenv("PGSETUP_BUILD_DIR");
    // A variable that is set but empty counts as unset.
    return dir && *dir ? dir : PGSETUP_BUILD_DIR_DEFAULT;
}

}  // namespace pg::test
