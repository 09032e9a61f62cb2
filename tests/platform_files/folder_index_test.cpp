// The names kept per folder against real changes: another process changes a folder between our
// calls, and every lookup must still find what a fresh reading of the folder finds; our own
// changes must not cost a reading of the folder, and a folder only read must not be watched.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/names.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "C:\\Program Files\\App";

// Runs a shell command in the host folder dir, in another process, and waits for its end.
void Foreign(const std::string& dir, const std::string& command) {
    const std::string line = "cd '" + dir + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The name a lookup of name must find in a folder that holds present, read afresh: the exact
// spelling, else the first match ignoring case in byte order, else the name as spelt.
std::string Expected(const std::vector<std::string>& present, const std::string& name) {
    for (const std::string& entry : present) {
        if (entry == name) return entry;
    }
    const std::string folded = machine::names::Folded(name);
    for (const std::string& entry : present) {
        if (machine::names::Folded(entry) == folded) return entry;
    }
    return name;
}

class FolderIndexTest : public MachineTest {
  protected:
    // These cases are about the index itself: the machine is opened with it whatever the
    // environment says.
    tuning::Switches Switches() const override { return tuning::Tuned(); }
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA(kApp, nullptr));
        dir_ = host(kApp);
        for (const char* name : {"Ours1.txt", "Ours2.txt", "Ours3.txt", "Gone.txt"}) {
            ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at(name).c_str(), TRUE));
        }
        WriteHostFile(host("C:\\Program Files") + "/Other.txt", "o");
        // A second folder of ours, watched as well.
        ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Busy", nullptr));
        for (const char* name : {"C:\\Program Files\\Busy\\a", "C:\\Program Files\\Busy\\b"}) {
            ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", name, TRUE));
        }
    }
    std::string at(const std::string& name) const { return std::string(kApp) + "\\" + name; }

    // Runs body for each case, each on a fresh machine.
    template <typename Case, typename Body>
    void EachOnAFreshMachine(const std::vector<Case>& cases, Body body) {
        bool first = true;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (!first) {
                TearDown();
                SetUp();
            }
            first = false;
            body(c);
        }
    }

    // Every name on disk (the first ones in three spellings), the given ones, and one that is
    // nowhere.
    void ExpectLookupsAsOnDisk(const std::vector<std::string>& extra) {
        std::vector<std::string> probes = extra;
        probes.push_back("Missing.txt");
        const std::vector<std::string> present = HostNames(dir_);
        for (const std::string& name : present) {
            probes.push_back(name);
            if (probes.size() > 120) continue;  // other spellings of the first names only
            std::string upper = name, lower = name;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            probes.push_back(upper);
            probes.push_back(lower);
        }
        for (const std::string& name : probes) {
            const std::string found = Expected(present, name);
            EXPECT_EQ(machine::ToHost(at(name)), dir_ + "/" + found) << name;
            const bool there = fs::exists(dir_ + "/" + found);
            EXPECT_EQ(GetFileAttributesA(at(name).c_str()) != INVALID_FILE_ATTRIBUTES, there)
                << name;
        }
    }

    std::string dir_;
};

// A folder this process changed keeps its names across our own adds and removes, including a
// delete by exact spelling, which carries no stamp of the folder: a lookup afterwards is
// answered without reading the folder again, and answered right.
TEST_F(FolderIndexTest, OurOwnChangesKeepTheNames) {
    ASSERT_NE(GetFileAttributesA(at("ours1.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(at("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_GE(machine::Folders().Watched(), 1u);
    const std::uint64_t reads = machine::Folders().Reads();

    ASSERT_TRUE(DeleteFileA(at("Gone.txt").c_str()));  // exact spelling
    ASSERT_TRUE(CreateDirectoryA(at("Sub").c_str(), nullptr));
    ASSERT_TRUE(RemoveDirectoryA(at("Sub").c_str()));
    ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at("New.txt").c_str(), TRUE));
    HANDLE made = CreateFileA(at("Made.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    EXPECT_EQ(GetFileAttributesA(at("gone.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(at("SUB").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(machine::ToHost(at("NEW.TXT")), dir_ + "/New.txt");
    EXPECT_EQ(machine::ToHost(at("made.TXT")), dir_ + "/Made.txt");
    EXPECT_EQ(machine::Folders().Reads(), reads);
    ExpectLookupsAsOnDisk({"gone.txt", "sub"});
}

// Between two of our calls another process changes the folder; the lookups after it, and our
// calls on the names it touched, see the folder as it is.
TEST_F(FolderIndexTest, ChangesByAnotherProcessAreSeen) {
    struct Case {
        const char* what;
        const char* command;
        std::vector<std::string> probes;
    };
    const std::vector<Case> cases = {
        {"a new name", "touch Foreign.txt", {"foreign.txt"}},
        {"one of ours removed", "rm Ours2.txt", {"ours2.txt"}},
        {"one of ours renamed to another case", "mv Ours1.txt OURS1.TXT", {"ours1.txt"}},
        {"a case variant beside ours", "touch OURS3.TXT", {"ours3.txt", "Ours3.txt"}},
        {"a name moved in", "mv ../Other.txt .", {"other.txt"}},
        {"a name moved out", "mv Ours3.txt ..", {"ours3.txt"}},
        {"a folder made", "mkdir Sub", {"SUB"}},
        {"a name replaced by another file", "rm Ours1.txt && touch Ours1.txt", {"OURS1.txt"}},
        // Before any lookup reads the queue that holds the event of our own delete.
        {"the name our delete just removed made again", "touch Gone.txt", {"gone.txt"}},
        {"the same in another case", "touch GONE.TXT", {"Gone.txt", "GONE.TXT"}},
        {"more events than one read takes",
         "seq 300 | sed 's/^/A name long enough to fill the queue /' | tr '\\n' '\\0' | "
         "xargs -0 touch",
         {"a name long enough to fill the queue 300"}},
        {"ours changed behind many changes elsewhere",
         "cd ../Busy && seq 300 | sed 's/^/A name long enough to fill the queue /' | "
         "tr '\\n' '\\0' | xargs -0 touch && cd ../App && touch Last.txt",
         {"last.txt"}},
    };
    EachOnAFreshMachine(cases, [&](const Case& c) {
        // The names are kept and watched, and a delete of ours has just edited them: the
        // folder's new times are taken at the next lookup, on the queue's word alone.
        EXPECT_EQ(GetFileAttributesA(at("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_TRUE(DeleteFileA(at("Gone.txt").c_str()));

        Foreign(dir_, c.command);
        ExpectLookupsAsOnDisk(c.probes);

        // Our calls on the names it touched: each answers as the disk is.
        for (const std::string& name : c.probes) {
            const std::string onDisk = dir_ + "/" + Expected(HostNames(dir_), name);
            const bool there = fs::exists(onDisk);
            const BOOL copied =
                CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at(name).c_str(), TRUE);
            EXPECT_EQ(copied != FALSE, !there) << name;
            if (!copied) {
                EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_EXISTS}) << name;
            }
            EXPECT_EQ(DeleteFileA(at(name).c_str()) != FALSE, !fs::is_directory(onDisk)) << name;
        }
        ExpectLookupsAsOnDisk(c.probes);
    });
}

// Another process removes a name just before our call on it: the call fails as on disk, and
// the names kept afterwards show it gone.
TEST_F(FolderIndexTest, AForeignChangeToTheNameOfOurNextCall) {
    EXPECT_EQ(GetFileAttributesA(at("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(GetFileAttributesA(at("ours2.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    Foreign(dir_, "rm Ours2.txt && touch Late.txt");
    EXPECT_FALSE(DeleteFileA(at("Ours2.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    HANDLE late = CreateFileA(at("LATE.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(late, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_EXISTS});
    ExpectLookupsAsOnDisk({"ours2.txt", "late.txt"});
}

// Another process makes the very name a copy of ours is making, while the copy runs: the copy
// fails, and the names kept afterwards show the other process's file.
TEST_F(FolderIndexTest, AForeignChangeToOurNameDuringOurCall) {
    EXPECT_EQ(GetFileAttributesA(at("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    faults::RunAt("CopyFileA.data", at("Race.txt"), [&] { Foreign(dir_, "touch Race.txt"); });
    EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at("Race.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_EXISTS});
    faults::Reset();
    ExpectLookupsAsOnDisk({"race.txt"});
}

// The index is forgotten (leftovers of a killed run removed, the machine root changed) during
// a call of ours on a folder, and the folder changes meanwhile: the counts of our changes
// restart at zero and come back to what the call saw when it began. The call must not take
// that for a folder nobody touched. A lookup keeping the names it read before the changes
// would have them trusted on the word of the watch set up again meanwhile; a copy in flight
// must not edit names kept since into names it no longer knows.
TEST_F(FolderIndexTest, ACallAcrossAForgettingOfTheIndex) {
    struct Case {
        const char* what;
        const char* point;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"while the copy's lookup reads the names", "NamesRead", dir_},
        {"while the copy writes", "CopyFileA.data", at("Made.txt")},
    };
    EachOnAFreshMachine(cases, [&](const Case& c) {
        machine::Folders().ForgetAll();
        ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at("First.txt").c_str(), TRUE));
        bool forgotten = false;
        faults::RunAt(c.point, c.path, [&] {
            forgotten = true;
            Foreign(dir_, "touch Late.txt");
            machine::Folders().ForgetAll();
            // As many changes of ours as the call saw, and a lookup that watches again.
            ASSERT_TRUE(
                CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at("Meanwhile.txt").c_str(), TRUE));
            EXPECT_EQ(GetFileAttributesA(at("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        });
        ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", at("Made.txt").c_str(), TRUE));
        faults::Reset();
        ASSERT_TRUE(forgotten);
        ExpectLookupsAsOnDisk({"late.txt", "meanwhile.txt", "made.txt"});
    });
}

// Looking only, as start-up does, watches nothing (a watch costs the process its teardown at
// exit); the first change of ours to a folder has it watched from its next lookup on.
TEST_F(FolderIndexTest, AFolderOnlyReadIsNotWatched) {
    machine::Folders().ForgetAll();
    const std::string system = host("C:\\WINDOWS\\SYSTEM");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\msvcrt40.dll"), system + "/MSVCRT40.DLL");
        EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\SYSTEM\\absent.dll"), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(machine::Folders().Watched(), 0u);
    // Unwatched and just written, its names are read again at each lookup: a change is seen.
    Foreign(system, "touch Absent.DLL");
    EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\absent.dll"), system + "/Absent.DLL");

    ASSERT_TRUE(
        CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", "C:\\WINDOWS\\SYSTEM\\Copy.dll", TRUE));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\SYSTEM\\other.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(machine::Folders().Watched(), 1u);
}

}  // namespace
}  // namespace pg::test
