// The Windows side of a comparison: the real setup.exe run under Wine by the scripted user, and
// what it left in the Wine prefix, read back in the stand-in's terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/setup_process.h"

namespace pg::wine {

// The Windows build (build/windows beside this build, or PGSETUP_WINDOWS_BUILD): empty when
// its medium or the scripted user is missing.
std::string WindowsBuildDir();

// A test that runs the Windows build under Wine: skipped without that build. The Wine user
// works below the test's folder, in wine_, the folder RunOnWine is given.
class WineTest : public pg::e2e::E2eTest {
  protected:
    void SetUp() override;
    std::string wine_;
};

struct WineRun {
    int exitCode = -1;
    std::string output;                  // the run's own messages
    std::vector<pg::e2e::Event> events;  // the transcript
};

// Runs the script with scripts/wine-setup.sh in runDir; a later run in the same folder is a
// run on the same machine. version, when given, is the Windows version Wine reports; program,
// when given, the Windows path of the program walked in place of the medium's setup.exe.
WineRun RunOnWine(const std::string& runDir, const std::vector<std::string>& script,
                  const std::string& version = "", const std::string& program = "");

// The booted prefix every run's prefix is a copy of (scripts/wine/common.sh), once a run made it.
std::string TemplatePrefix();

// Makes runDir/prefix, the copy of the booted prefix that RunOnWine(runDir, ...) then runs in,
// so that a test can change the machine before the first run; 0 on success.
int MakeWinePrefix(const std::string& runDir);

// A Wine path in the stand-in's names: the system folder, the Windows folder, the common
// Start-menu programs (the stand-in's machine under an NT version).
std::string Normalised(const std::string& winePath);

// One value of a registry file, in the stand-in's REGEDIT4 form or Wine's own, as its bytes
// (a text value with its terminator); nullopt when absent. key without the root key's name.
std::optional<std::string> RegistryValue(const std::string& file, const std::string& key,
                                         const std::string& name);

// The keys of a registry file whose path ends in suffix, with their default values.
struct KeyDefault {
    std::string key;
    std::string value;
    bool operator==(const KeyDefault&) const = default;
};
std::vector<KeyDefault> KeysEndingIn(const std::string& file, const std::string& suffix);

}  // namespace pg::wine
