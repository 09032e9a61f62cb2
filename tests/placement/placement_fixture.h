// A fresh machine with a journal on top of its own sentinel, helpers to lay out and look at
// files by their machine paths, and the test DLLs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {

struct Recorded {
    int kind;
    std::string path;
    bool operator==(const Recorded&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Recorded& entry);

// Names the cases of a table by their label field.
struct CaseLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.label;
    }
};

// Prints a case of a table as its label, so that test names and failures read well.
template <class Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

// Last-write times used by the tests, in seconds since the Unix epoch.
inline constexpr std::int64_t kOld = 1'000'000'000;
inline constexpr std::int64_t kNew = 1'100'000'000;

class PlacementTestFixture : public MachineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The entries above the first JOURNAL_END, newest first.
    std::vector<Recorded> Journal() const;

    // No probe left open and no library left loaded since SetUp.
    void ExpectReleased() const;

    void MakeDir(const std::string& machinePath) const;
    void MakeFile(const std::string& machinePath, const std::string& content,
                  std::int64_t mtime = kOld) const;
    void SetAttributes(const std::string& machinePath, DWORD attributes) const;
    DWORD Attributes(const std::string& machinePath) const;  // INVALID_FILE_ATTRIBUTES if none
    bool Exists(const std::string& machinePath) const;
    bool IsDir(const std::string& machinePath) const;
    std::string Content(const std::string& machinePath) const;
    std::int64_t MTime(const std::string& machinePath) const;

    // Copies test DLL 'name' (e.g. "selfreg_ok.dll") to machineFolder\name.
    void PutTestDll(const std::string& name, const std::string& machineFolder,
                    std::int64_t mtime = kOld) const;
    std::string TestDllContent(const std::string& name) const;
    // Lines the test DLLs' exports wrote since SetUp ("selfreg_ok DllRegisterServer", ...).
    std::vector<std::string> DllLog() const;

    JournalEntry sentinel{JOURNAL_END};
    JournalEntry* head = &sentinel;

  private:
    int findHandlesAtStart_ = 0;
    int modulesAtStart_ = 0;
    std::string dllLog_;
};

// The cases of this fixture run on both stacks.
class PlacementTest : public pg::test::OnBothStacksOf<PlacementTestFixture> {};

}  // namespace pg::test
