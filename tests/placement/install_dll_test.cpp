// Self-registering DLLs: copy, register, and take back a new copy that does not register.
#include <string>
#include <vector>

#include "engine/placement.h"
#include "tests/placement/placement_fixture.h"

namespace pg::test {

using Lines = std::vector<std::string>;

constexpr const char* kSystem = "C:\\WINDOWS\\SYSTEM";

// One DLL and what registering it must give. The log holds the lines that the test DLLs write when
// their entry point runs; an empty log means that no entry point was reached.
struct RegisterCase {
    const char* label;
    const char* dll;  // nullptr: no file at the path
    int result;
    Lines log;
};

class RegisterTest : public PlacementTestFixture,
                     public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTest, ReleasesTheLibraryOnEveryPath) {
    const RegisterCase& c = GetParam();
    // A null dll stands for a path with no file behind it, so a name that was never put there is
    // used.
    std::string path = std::string("C:\\Src\\") + (c.dll ? c.dll : "absent.dll");
    if (c.dll != nullptr) PutTestDll(c.dll, "C:\\Src");

    EXPECT_EQ(RegisterDll(path.c_str()), c.result);
    EXPECT_EQ(DllLog(), c.log);
    ExpectReleased();
}

// Only plain success counts. S_FALSE passes the usual SUCCEEDED test, yet its row expects 0,
// although the log shows that the entry point ran.
INSTANTIATE_TEST_SUITE_P(
    Exports, RegisterTest,
    ::testing::Values(
        RegisterCase{"Success", "selfreg_ok.dll", 1, {"selfreg_ok DllRegisterServer"}},
        RegisterCase{
            "FalseIsFailure", "selfreg_sfalse.dll", 0, {"selfreg_sfalse DllRegisterServer"}},
        RegisterCase{"Failure", "selfreg_fail.dll", 0, {"selfreg_fail DllRegisterServer"}},
        RegisterCase{"MissingExport", "selfreg_none.dll", 0, {}},
        RegisterCase{"MissingFile", nullptr, 0, {}}),
    CaseLabel());

TEST_P(PlacementTest, RegisterRefusesAFileThatIsNoLibrary) {
    // The name ends in .dll but the content is text, so the loader refuses it and there is no
    // module to ask for an export.
    MakeFile("C:\\Src\\text.dll", "not a library");
    EXPECT_EQ(RegisterDll("C:\\Src\\text.dll"), 0);
    ExpectReleased();
}

struct InstallCase {
    const char* label;
    const char* dll;
    bool destExists;  // an existing, newer copy in the system directory
    // 1 means copied and registered, -1 copied but not registered; a copy that fails gives 0. So
    // -1 does not mean what it does for CopyInstallFile, where an existing file was kept.
    int result;
    bool staysInstalled;
};

class InstallTest : public PlacementTestFixture,
                    public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTest, RegistersAndJournalsOnlyNewCopies) {
    const InstallCase& c = GetParam();
    std::string installed = std::string(kSystem) + "\\" + c.dll;
    PutTestDll(c.dll, "C:\\Src", kOld);
    if (c.destExists) {
        // Newer than the source and read-only, two things that can make the ordinary policy keep a
        // file. A DLL is replaced all the same.
        MakeFile(installed, "a newer build", kNew);
        SetAttributes(installed, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    }

    EXPECT_EQ(InstallDll(c.dll, "C:\\Src", kSystem, &head), c.result);
    ExpectReleased();

    std::string name(c.dll);
    // "selfreg_ok.dll" has 14 characters; cut to 10 it is "selfreg_ok", the name that the DLL
    // writes to the log.
    name.resize(name.size() - 4);  // without ".dll"
    // One line in each case: registration is tried once, and a failure is not followed by another
    // attempt.
    EXPECT_EQ(DllLog(), Lines{name + " DllRegisterServer"});
    EXPECT_EQ(Exists(installed), c.staysInstalled);
    if (c.staysInstalled) {
        // Compared with the new DLL even where registration failed: a replaced file is not
        // restored, so the new build stays.
        EXPECT_EQ(Content(installed), TestDllContent(c.dll));
    }
    std::vector<Recorded> journaled;
    // An entry needs both a file that this call created and a registration that worked. A new copy
    // that failed is already deleted, and a replaced file was there before the run, so neither is
    // journaled.
    if (!c.destExists && c.result == 1) journaled.push_back({JOURNAL_DLL, installed});
    EXPECT_EQ(Journal(), journaled);
}

INSTANTIATE_TEST_SUITE_P(
    Dlls, InstallTest,
    ::testing::Values(
        InstallCase{"NewCopyRegistered", "selfreg_ok.dll", false, 1, true},
        InstallCase{"NewCopyNotRegisteredIsDeleted", "selfreg_fail.dll", false, -1, false},
        InstallCase{"NewCopyFalseIsDeleted", "selfreg_sfalse.dll", false, -1, false},
        InstallCase{"NewerReadOnlyCopyReplacedAndRegistered", "selfreg_ok.dll", true, 1, true},
        InstallCase{"ReplacedCopyStaysWhenNotRegistered", "selfreg_fail.dll", true, -1, true}),
    CaseLabel());

TEST_P(PlacementTest, InstallDllWithoutExportsIsTakenBack) {
    PutTestDll("selfreg_none.dll", "C:\\Src");
    // The library loads but has no DllRegisterServer to call. That counts as a failed
    // registration, so the new copy is deleted as well.
    EXPECT_EQ(InstallDll("selfreg_none.dll", "C:\\Src", kSystem, &head), -1);
    EXPECT_FALSE(Exists(std::string(kSystem) + "\\selfreg_none.dll"));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, InstallDllWithMissingSourceFails) {
    MakeDir("C:\\Src");
    // 0 rather than -1, because the copy already failed; the empty log confirms that registration
    // was not tried.
    EXPECT_EQ(InstallDll("absent.dll", "C:\\Src", kSystem, &head), 0);
    EXPECT_TRUE(DllLog().empty());
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// A DLL whose source folder is the system directory is the installer's own file: it is
// registered, but never deleted or journaled.
TEST_P(PlacementTest, InstallDllFromItsOwnFolderNeitherDeletesNorJournals) {
    PutTestDll("selfreg_fail.dll", kSystem);
    PutTestDll("selfreg_ok.dll", kSystem);

    // The source differs from kSystem in its separators only and still counts as the same folder.
    // Deleting after this failure would destroy the one copy there is.
    EXPECT_EQ(InstallDll("selfreg_fail.dll", "C:/WINDOWS/SYSTEM", kSystem, &head), -1);
    EXPECT_TRUE(Exists(std::string(kSystem) + "\\selfreg_fail.dll"));
    EXPECT_EQ(InstallDll("selfreg_ok.dll", kSystem, kSystem, &head), 1);

    EXPECT_EQ(DllLog(), (Lines{"selfreg_fail DllRegisterServer", "selfreg_ok DllRegisterServer"}));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, InstallDllWithoutJournalRegisters) {
    PutTestDll("selfreg_ok.dll", "C:\\Src");
    // With a null journal pointer the DLL is still copied and registered, and the result is the
    // same as with a journal.
    EXPECT_EQ(InstallDll("selfreg_ok.dll", "C:\\Src", kSystem, nullptr), 1);
    EXPECT_TRUE(Exists(std::string(kSystem) + "\\selfreg_ok.dll"));
    ExpectReleased();
}

PG_ON_BOTH_STACKS(PlacementTest);

}  // namespace pg::test
