#include "tests/contract/contract_fixture.h"

#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/machine.h"
#include "platform/testing.h"
#endif

namespace pg::contract {

namespace {

// Written without a backslash: EmptyFolder adds its own, which gives T:\* for the first search.
constexpr const char* kDrive = "T:";

#ifdef _WIN32
// Removes everything below a folder with the calls themselves; the drive is the runner's own.
void EmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE list = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (list == INVALID_HANDLE_VALUE) return;
    // Entries are collected first and deleted after the search is closed, so the listing does not
    // change under the search and no open handle keeps a folder from being removed.
    std::vector<std::pair<std::string, bool>> entries;
    do {
        const std::string name = found.cFileName;
        // Following these two names would lead back into the same folder or up to its parent.
        if (name == "." || name == "..") continue;
        entries.emplace_back(folder + "\\" + name,
                             (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(list, &found));
    FindClose(list);
    for (const auto& [path, isFolder] : entries) {
        // DeleteFileA refuses a read-only file, and some cases leave one behind, so the attribute
        // is cleared first.
        SetFileAttributesA(path.c_str(),
                           isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
        if (isFolder) {
            // RemoveDirectoryA takes only an empty folder, so the contents have to go before it.
            EmptyFolder(path);
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    }
}
#endif

}  // namespace

void ContractTest::SetUp() {
#ifdef _WIN32
    const char* drive = std::getenv("PGCONTRACT_DRIVE");
    // This check has to stay ahead of EmptyFolder, which deletes whatever the drive holds. The
    // skip ends only this SetUp; a derived one must ask IsSkipped before it goes on.
    if (drive == nullptr || std::string(drive) != kDrive) {
        GTEST_SKIP() << "no scratch drive: run through scripts/wine-contract.sh";
    }
    EmptyFolder(kDrive);
#else
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "pgcontract-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, hence the writable buffer. tmp_ is
    // set only after it succeeded.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp_ = tmpl;
    pg::faults::Reset();
    // Comes before the link below, which goes into machine/dosdevices, a folder that nothing in
    // this function creates.
    pg::machine::UseRoot(tmp_ + "/machine");
    fs::create_directory(tmp_ + "/drive_t");
    fs::create_directory_symlink(tmp_ + "/drive_t", tmp_ + "/machine/dosdevices/t:");
#endif
}

void ContractTest::TearDown() {
#ifndef _WIN32
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tmp_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // A folder without write permission would not let its entries be removed, so the owner's
        // write bit is put back before remove_all.
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
    fs::remove_all(tmp_, ec);
#endif
}

void ContractTest::MakeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path << " " << GetLastError();
}

void ContractTest::MakeFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    EXPECT_EQ(written, content.size());
    EXPECT_TRUE(CloseHandle(file));
}

std::string ContractTest::ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A marker, so that a file that cannot be opened is told apart from an empty one, which gives
    // "".
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end. A failed read ends the loop too and returns what
    // was read so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        content.append(buffer, got);
    }
    CloseHandle(file);
    return content;
}

void ContractTest::PlaceProbeDll(const std::string& path) {
#ifdef _WIN32
    // The DLL lies beside the test program.
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string dll(self, length);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "pgcontract.dll";
    ASSERT_TRUE(CopyFileA(dll.c_str(), path.c_str(), FALSE)) << dll << " " << GetLastError();
#else
    namespace fs = std::filesystem;
    auto host = pg::machine::ToHost(path);
    ASSERT_TRUE(host.has_value()) << path;
    fs::copy_file(PGCONTRACT_DLL, *host);
#endif
}

bool ContractTest::MakeSecondName(const std::string& existing, const std::string& name) {
#ifdef _WIN32
    return CreateHardLinkA(name.c_str(), existing.c_str(), nullptr) != FALSE;
#else
    auto from = pg::machine::ToHost(existing);
    auto to = pg::machine::ToHost(name);
    return from && to && link(from->c_str(), to->c_str()) == 0;
#endif
}

std::string Outcome(bool succeeded) {
    // The call under test runs while the argument is evaluated, so its error is still in place
    // here. Anything put before this line could overwrite it.
    const DWORD error = GetLastError();
    return succeeded ? "ok" : "fail " + std::to_string(error);
}

std::string RegOutcome(LONG result) {
    return result == ERROR_SUCCESS ? "ok" : "fail " + std::to_string(result);
}

}  // namespace pg::contract
