// The Windows side of a comparison: the real setup.exe run under Wine by the scripted user, and
// what it left in the Wine prefix, read back in the stand-in's terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// A Windows machine as Wine plays it: a 32-bit Windows reporting an old version, or a 64-bit
// one (Wine's own version), which runs the 32-bit programs as a current 64-bit Windows does.
// The stand-in plays the same machine under its own name for the version.
struct WineSystem {
    const char* name;     // for the test's name
    bool win32;           // a 32-bit prefix (else a 64-bit one)
    const char* version;  // what Wine reports ("" for Wine's own)
    const char* standIn;  // the stand-in's version for the same machine
    bool nineX;           // Windows 95 or 98
};
// Windows 95, 98 and NT 4 on 32-bit Wine, and a current 64-bit Windows (the last, which a run
// given no machine is on).
extern const WineSystem kWineSystems[4];
inline const WineSystem& kCurrentWindows = kWineSystems[3];

inline void PrintTo(const WineSystem& machine, std::ostream* out) {
    *out << machine.name;
}
// A machine's name as a test's.
std::string MachineName(const ::testing::TestParamInfo<WineSystem>& machine);

// Where the system folder the 32-bit programs see lies in the prefix (below drive_c).
std::string SystemFolderOnDisk(const WineSystem& system);

// Where the product's program group lies in a prefix: the common Start menu's, or on Windows
// 95 and 98, which have none, the Wine user's own.
std::string ProgramGroupOnDisk(const std::string& prefix, const WineSystem& system);

struct WineRun {
    int exitCode = -1;
    std::string output;                  // the run's own messages
    std::vector<pg::e2e::Event> events;  // the transcript
};

// Runs the script with scripts/wine-setup.sh in runDir; a later run in the same folder is a
// run on the same machine. version, when given, is the Windows version Wine reports; program,
// when given, the Windows path of the program walked in place of the medium's setup.exe.
// win32 runs it in a 32-bit prefix (else a 64-bit one).
WineRun RunOnWine(const std::string& runDir, const std::vector<std::string>& script,
                  const std::string& version = "", const std::string& program = "",
                  bool win32 = false);
// The same on the given machine.
WineRun RunOnWine(const std::string& runDir, const std::vector<std::string>& script,
                  const WineSystem& system, const std::string& program = "");

// The booted prefix every run's prefix is a copy of (scripts/wine/common.sh), once a run made it.
std::string TemplatePrefix(bool win32 = false);

// Makes runDir/prefix, the copy of the booted prefix that RunOnWine(runDir, ...) then runs in,
// so that a test can change the machine before the first run; 0 on success.
int MakeWinePrefix(const std::string& runDir, bool win32 = false);

// A Wine path in the stand-in's names: the system folder, the Windows folder, the common
// Start-menu programs (the stand-in's machine under an NT version).
std::string Normalised(const std::string& winePath);

// One value of a registry file, in the stand-in's REGEDIT4 form or Wine's own, as its bytes
// (a text value with its terminator); nullopt when absent. key without the root key's name.
std::optional<std::string> RegistryValue(const std::string& file, const std::string& key,
                                         const std::string& name);

// The keys of a registry file whose path ends in suffix, with their default values. A key a
// 32-bit program wrote on a 64-bit Windows, which keeps it in the 32-bit view (Wow6432Node),
// is named as the program named it.
struct KeyDefault {
    std::string key;
    std::string value;
    bool operator==(const KeyDefault&) const = default;
};
std::vector<KeyDefault> KeysEndingIn(const std::string& file, const std::string& suffix);

}  // namespace pg::wine
