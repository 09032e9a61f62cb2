// A fresh machine root in a temporary folder for every test, and small helpers to prepare
// and inspect real files in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pg::test {

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder of this test (the machine root is root() = tmp()/machine).
    const std::string& tmp() const { return tmp_; }
    const std::string& root() const { return root_; }

    // Host path of a machine path, e.g. host("C:\\WINDOWS").
    std::string host(const std::string& machinePath) const;
    // Machine path of a host file or folder; the folder that holds one outside the machine
    // gets a drive, as the installer's medium does (tmp()/medium becomes D:\\medium).
    std::string onMachine(const std::string& hostPath) const;

  private:
    std::string tmp_;
    std::string root_;
};

// Real-file helpers on host paths.
void WriteHostFile(const std::string& hostPath, const std::string& content);
std::string ReadHostFile(const std::string& hostPath);
bool HostExists(const std::string& hostPath);
bool HostIsDir(const std::string& hostPath);
void MakeHostDirs(const std::string& hostPath);
// Sets the last-write time, in seconds since the Unix epoch.
void SetHostMTime(const std::string& hostPath, std::int64_t unixSeconds);
std::int64_t HostMTime(const std::string& hostPath);

// The build folder (PGSETUP_BUILD_DIR, set by ctest).
std::string BuildDir();

}  // namespace pg::test
