// A scratch drive T: for every contract case: on the stand-in, a drive link of a fresh machine
// to a temporary folder; under Wine, the drive the runner maps to a temporary folder of its own
// (named in PGCONTRACT_DRIVE), emptied before every case.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/contract/calls.h"

namespace pg::contract {

class ContractTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Machine path below the scratch drive: at("dir\\f.txt") is "T:\\dir\\f.txt".
    static std::string at(const std::string& relative) { return "T:\\" + relative; }

    // Made through the calls themselves, which the cases then judge.
    static void MakeFolder(const std::string& path);
    static void MakeFile(const std::string& path, const std::string& content);
    static std::string ReadWholeFile(const std::string& path);
    // A second name (a hard link) for an existing file: CreateHardLinkA on Windows; here, where
    // the stand-in offers no call that makes one, the host's link().
    static bool MakeSecondName(const std::string& existing, const std::string& name);

    // Places the contract DLL (a shared object here, a PE DLL on Windows) at a machine path.
    void PlaceProbeDll(const std::string& path);

  private:
    std::string tmp_;  // the stand-in's temporary folder (machine root and drive)
};

// "ok", or "fail N" with the thread's last error, taken right after the call.
std::string Outcome(bool succeeded);
// "ok", or "fail N" for a registry call's own result code.
std::string RegOutcome(LONG result);

}  // namespace pg::contract
