/*
 * Gives placement tests a fresh machine, a journal chain to push onto and counts that reveal
 * leaked find handles or libraries. SetUp records the counts and names a log file for the test
 * DLLs through an environment variable; TearDown frees the chain, compares the counts and then
 * hands over to the base class. The file helpers take machine paths, turn them into host paths
 * with host() and work on the host files from there. DllLog reads back what the DLLs wrote to the
 * log.
 */
#include "tests/placement/placement_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/files/machine.h"
#include "platform/testing.h"

namespace fs = std::filesystem;

namespace pg::test {

std::ostream& operator<<(std::ostream& out, const Recorded& entry) {
    return out << "{" << entry.kind << ", \"" << entry.path << "\"}";
}

void PlacementTestFixture::SetUp() {
    // The base goes first: tmp() is used below, and whatever the base opens is then part of the
    // starting counts and not held against the test.
    MachineTest::SetUp();
    findHandlesAtStart_ = pg::counters::OpenFindHandles();
    modulesAtStart_ = pg::counters::LoadedModules();
    dllLog_ = tmp() + "/dll.log";
    setenv("PGSETUP_TEST_DLL_LOG", dllLog_.c_str(), 1);
}

// The sentinel is a member of the fixture, so the loop stops in front of it and does not pop it. A
// null head, which a test may leave, ends the loop too.
void PlacementTestFixture::TearDown() {
    // Whatever a test left on the chain, its entries are ours to free.
    while (head != nullptr && head != &sentinel) head = JournalPop(head);
    ExpectReleased();
    unsetenv("PGSETUP_TEST_DLL_LOG");
    MachineTest::TearDown();
}

// Stops at the first end entry, so entries below one in the middle of the chain are not listed. An
// entry above it must have a path, since a std::string is built from it.
std::vector<Recorded> PlacementTestFixture::Journal() const {
    std::vector<Recorded> entries;
    for (const JournalEntry* e = head; e != nullptr && e->kind != JOURNAL_END; e = e->next) {
        entries.push_back({e->kind, e->path});
    }
    return entries;
}

// Compares for equality, so a handle or library released once too often fails as well. Tests call
// it right after the step they check, and TearDown calls it again.
void PlacementTestFixture::ExpectReleased() const {
    EXPECT_EQ(pg::counters::OpenFindHandles(), findHandlesAtStart_) << "a probe was left open";
    EXPECT_EQ(pg::counters::LoadedModules(), modulesAtStart_) << "a library was left loaded";
}

void PlacementTestFixture::MakeDir(const std::string& machinePath) const {
    MakeHostDirs(host(machinePath));
}

// Creates the parent folders first and sets the time last, because writing the content would
// change it.
void PlacementTestFixture::MakeFile(const std::string& machinePath, const std::string& content,
                                    std::int64_t mtime) const {
    std::string path = host(machinePath);
    MakeHostDirs(fs::path(path).parent_path().string());
    WriteHostFile(path, content);
    SetHostMTime(path, mtime);
}

void PlacementTestFixture::SetAttributes(const std::string& machinePath, DWORD attributes) const {
    ASSERT_TRUE(pg::machine::WriteAttributes(host(machinePath), attributes)) << machinePath;
}

DWORD PlacementTestFixture::Attributes(const std::string& machinePath) const {
    return pg::machine::ReadAttributes(host(machinePath));
}

bool PlacementTestFixture::Exists(const std::string& machinePath) const {
    return HostExists(host(machinePath));
}

bool PlacementTestFixture::IsDir(const std::string& machinePath) const {
    return HostIsDir(host(machinePath));
}

std::string PlacementTestFixture::Content(const std::string& machinePath) const {
    return ReadHostFile(host(machinePath));
}

std::int64_t PlacementTestFixture::MTime(const std::string& machinePath) const {
    return HostMTime(host(machinePath));
}

void PlacementTestFixture::PutTestDll(const std::string& name, const std::string& machineFolder,
                                      std::int64_t mtime) const {
    MakeFile(machineFolder + "\\" + name, TestDllContent(name), mtime);
}

// Uses EXPECT because ASSERT does not compile in a function that returns a value.
std::string PlacementTestFixture::TestDllContent(const std::string& name) const {
    std::string built = std::string(PGSETUP_TEST_DLL_DIR) + "/" + name;
    EXPECT_TRUE(HostExists(built)) << built;
    return ReadHostFile(built);
}

// Reads the log from its start on each call, so lines from earlier steps of the same test are
// included.
std::vector<std::string> PlacementTestFixture::DllLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadHostFile(dllLog_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace pg::test
