// The machine is sealed: no file call follows a link out of its drive, however the link was
// planted, while links that stay on the drive work. Run as root, a failure here would be a
// real write outside the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/host_features.h"
#include "platform/files/host_files.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

const std::string kTarget = "C:\\Program Files\\Pelm\\Pageglow";

class SealedTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Pelm", nullptr));
        ASSERT_TRUE(CreateDirectoryA(kTarget.c_str(), nullptr));
        outside_ = tmp() + "/outside";
        MakeOutside();
        before_ = Snapshot();
    }

    // The user's own files outside the machine, made afresh.
    void MakeOutside() {
        std::filesystem::remove_all(outside_);
        MakeHostDirs(outside_ + "/Backgrounds");
        WriteHostFile(outside_ + "/Backgrounds/Bark.jpg", "user's own bark");
        WriteHostFile(outside_ + "/Backgrounds/Kept.jpg", "user's read-only file");
        MakeHostReadOnly(outside_ + "/Backgrounds/Kept.jpg");
        WriteHostFile(outside_ + "/log.txt", "user's log\n");
        WriteHostFile(outside_ + "/notes.txt", "read-only notes");
        MakeHostReadOnly(outside_ + "/notes.txt");
    }

    // Every name, mode and content below the outside folder.
    std::string Snapshot() const {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(outside_)) {
            all += entry.path().string() + " " + std::to_string(HostMode(entry.path().string()));
            if (entry.is_regular_file()) all += " " + ReadHostFile(entry.path().string());
            all += "\n";
        }
        return all;
    }

    void Plant(const std::string& name, const std::string& linkTarget) {
        fs::create_symlink(linkTarget, host(kTarget) + "/" + name);
    }

    std::string outside_;
    std::string before_;
};

struct Escape {
    const char* label;
    const char* name;    // planted in the target folder
    const char* target;  // where its link leads ("@" stands for the outside folder)
    std::function<bool(const std::string& path)> call;  // a call on a path through the link
};

bool CopyOnto(const std::string& path, BOOL failIfExists) {
    return CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", path.c_str(), failIfExists) != FALSE;
}

bool OpenFor(const std::string& path, DWORD access, DWORD disposition) {
    HANDLE file = CreateFileA(path.c_str(), access, 0, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, "x\r\n", 3, &written, nullptr);
    CloseHandle(file);
    return true;
}

TEST_P(SealedTest, NoCallFollowsALinkOutOfTheDrive) {
    const Escape cases[] = {
        {"folder link: new file", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) { return CopyOnto(p + "\\New.jpg", TRUE); }},
        {"folder link: replaced file", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) { return CopyOnto(p + "\\Bark.jpg", FALSE); }},
        {"folder link: made writable", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) {
             return SetFileAttributesA((p + "\\Kept.jpg").c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
         }},
        {"folder link: deleted file", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) { return DeleteFileA((p + "\\Bark.jpg").c_str()) != FALSE; }},
        {"folder link: new folder", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) { return CreateDirectoryA((p + "\\Sub").c_str(), nullptr); }},
        {"folder link: read", "Backgrounds", "@/Backgrounds",
         [](const std::string& p) {
             return GetFileAttributesA((p + "\\Bark.jpg").c_str()) != INVALID_FILE_ATTRIBUTES;
         }},
        {"relative folder link climbing out", "Backgrounds", "../../../../outside/Backgrounds",
         [](const std::string& p) { return CopyOnto(p + "\\Bark.jpg", FALSE); }},
        {"uninstall file appended to", "PG.UNI", "@/log.txt",
         [](const std::string& p) { return OpenFor(p, FILE_APPEND_DATA, OPEN_ALWAYS); }},
        {"uninstall file created", "PG.UNI", "@/made.txt",
         [](const std::string& p) { return OpenFor(p, GENERIC_WRITE, OPEN_ALWAYS); }},
        {"uninstall file truncated", "PG.UNI", "@/log.txt",
         [](const std::string& p) { return OpenFor(p, GENERIC_WRITE, CREATE_ALWAYS); }},
        {"read-only file made writable", "Readme.txt", "@/notes.txt",
         [](const std::string& p) {
             return SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
         }},
        {"read-only file read", "Readme.txt", "@/notes.txt",
         [](const std::string& p) { return OpenFor(p, GENERIC_READ, OPEN_EXISTING); }},
        {"read-only file as a copy's source", "Readme.txt", "@/notes.txt",
         [](const std::string& p) { return CopyFileA(p.c_str(), "C:\\copy.txt", FALSE) != FALSE; }},
        {"link to the host's root", "Root", "/",
         [](const std::string& p) {
             return OpenFor(p + "\\tmp\\pgsetup-escape", GENERIC_WRITE, CREATE_NEW);
         }},
    };
    for (const Escape& c : cases) {
        SCOPED_TRACE(c.label);
        std::string linkTarget = c.target;
        if (linkTarget[0] == '@') linkTarget = outside_ + linkTarget.substr(1);
        Plant(c.name, linkTarget);
        SetLastError(0);
        EXPECT_FALSE(c.call(kTarget + "\\" + c.name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(Snapshot(), before_);
        EXPECT_FALSE(HostExists("/tmp/pgsetup-escape"));
        fs::remove(host(kTarget) + "/" + c.name);
    }
    EXPECT_FALSE(HostExists(host("C:\\") + "/copy.txt"));
}

TEST_P(SealedTest, LinksThatStayOnTheDriveWork) {
    fs::create_symlink("../../../WINDOWS/SYSTEM", host(kTarget) + "/System");
    fs::create_symlink("../../../WINDOWS/Fonts", host(kTarget) + "/Fonts");
    fs::create_symlink("Missing.txt", host(kTarget) + "/Dangling.txt");

    EXPECT_NE(GetFileAttributesA((kTarget + "\\System\\MSVCRT40.DLL").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((kTarget + "\\system\\msvcrt40.dll").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CopyOnto(kTarget + "\\Fonts\\Copied.dll", TRUE));
    EXPECT_TRUE(HostExists(host("C:\\WINDOWS\\Fonts") + "/Copied.dll"));
    // A link to a name not yet there is followed when the file is made.
    EXPECT_TRUE(OpenFor(kTarget + "\\Dangling.txt", GENERIC_WRITE, OPEN_ALWAYS));
    EXPECT_EQ(ReadHostFile(host(kTarget) + "/Missing.txt"), "x\r\n");
    // Above the drive's root, ".." stays at the root as on Windows.
    EXPECT_NE(GetFileAttributesA("C:\\..\\..\\WINDOWS"), INVALID_FILE_ATTRIBUTES);
}

// A folder swapped for a link to the outside after the path was looked up: the call acts on
// what it opened beneath the drive, never on the name again. The swap runs at a named point
// of the call, so the test is the same on every run.
struct LateSwap {
    const char* label;
    const char* point;  // where the swap happens ("Resolved": right after the lookup)
    const char* name;   // the file below Backgrounds that the call is on
    bool unnamedCopies;
    // What a call that finished did in the folder it had opened before the swap.
    enum Done { kChangedNothing, kCopied, kRemoved } done;
    std::function<bool(const std::string& path)> call;
};

TEST_P(SealedTest, AFolderSwappedForALinkAfterTheLookupLeadsNowhere) {
    const std::string real = host(kTarget) + "/Backgrounds";
    const std::string checked = real + ".checked";  // where the swap moves the real folder
    auto makeRealFolder = [&] {
        fs::remove_all(checked);
        fs::remove(real);
        MakeHostDirs(real);
        WriteHostFile(real + "/Bark.jpg", "our bark");
        WriteHostFile(real + "/Kept.jpg", "our kept");
        MakeHostReadOnly(real + "/Kept.jpg");
        MakeHostDirs(real + "/Empty");
        fs::create_symlink("Bark.jpg", real + "/Link.jpg");
    };
    const LateSwap cases[] = {
        {"attributes set", "Resolved", "Kept.jpg", true, LateSwap::kChangedNothing,
         [](const std::string& p) {
             return SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
         }},
        {"attributes set on a folder", "Resolved", "", true, LateSwap::kChangedNothing,
         [](const std::string& p) {
             return SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
         }},
        {"new copy linked in", "CopyFileA.data", "New.jpg", true, LateSwap::kCopied,
         [](const std::string& p) { return CopyOnto(p, TRUE); }},
        {"replacing copy renamed in", "CopyFileA.data", "Bark.jpg", true, LateSwap::kCopied,
         [](const std::string& p) { return CopyOnto(p, FALSE); }},
        {"new unnamed copy", "Resolved", "New.jpg", true, LateSwap::kCopied,
         [](const std::string& p) { return CopyOnto(p, TRUE); }},
        {"replacing unnamed copy", "Resolved", "Bark.jpg", true, LateSwap::kCopied,
         [](const std::string& p) { return CopyOnto(p, FALSE); }},
        {"copy through a temporary name", "Resolved", "New.jpg", false, LateSwap::kCopied,
         [](const std::string& p) { return CopyOnto(p, TRUE); }},
        {"replacing copy through a temporary name", "Resolved", "Bark.jpg", false,
         LateSwap::kCopied, [](const std::string& p) { return CopyOnto(p, FALSE); }},
        {"file deleted", "Resolved", "Bark.jpg", true, LateSwap::kRemoved,
         [](const std::string& p) { return DeleteFileA(p.c_str()) != FALSE; }},
        // A link is looked up by its whole path, and its folder opened after the lookup.
        {"link deleted", "Resolved", "Link.jpg", true, LateSwap::kRemoved,
         [](const std::string& p) { return DeleteFileA(p.c_str()) != FALSE; }},
        {"folder removed", "Resolved", "Empty", true, LateSwap::kRemoved,
         [](const std::string& p) { return RemoveDirectoryA(p.c_str()) != FALSE; }},
    };
    // With the file calls' shortcuts, a call acts on what its lookup opened; without them, on
    // what it opens after the lookup: the same answers either way.
    for (const bool fewerCalls : {true, false}) {
        for (const LateSwap& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (fewerCalls ? "" : ", fewer calls off"));
            MakeOutside();
            makeRealFolder();
            machine::UseUnnamedCopies(c.unnamedCopies);
            tuning::Switches switches = Switches();
            switches.fewerCalls = fewerCalls;
            Reopen(switches);
            const std::string path =
                kTarget + "\\Backgrounds" + (*c.name ? std::string("\\") + c.name : std::string());
            faults::RunAt(c.point, path, [&] {
                fs::rename(real, checked);
                fs::create_symlink(outside_ + "/Backgrounds", real);
            });
            SetLastError(0);
            const bool done = c.call(path);
            faults::Reset();
            machine::UseUnnamedCopies(true);
            Reopen(Switches());
            EXPECT_TRUE(fs::is_symlink(real)) << "the swap did not happen";
            EXPECT_EQ(Snapshot(), before_);
            // Either the call met the link and failed as for any link out of the drive, or it
            // finished in the folder it had opened before the swap.
            if (!done) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
            } else if (c.done == LateSwap::kCopied) {
                EXPECT_EQ(ReadHostFile(checked + "/" + c.name), "MSVCRT40 runtime stand-in\n");
            } else if (c.done == LateSwap::kRemoved) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(checked + "/" + c.name)));
            }
        }
    }
}

// A drive link is the one deliberate way out: a user adds one to reach a host folder.
TEST_P(SealedTest, ADriveLinkReachesTheHostFolderItNames) {
    fs::create_symlink(outside_, root() + "/dosdevices/h:");
    EXPECT_TRUE(CopyOnto("H:\\Backgrounds\\New.jpg", TRUE));
    EXPECT_TRUE(HostExists(outside_ + "/Backgrounds/New.jpg"));
    // Beneath it, a link out of that drive is refused as on any other.
    fs::create_symlink(host("C:\\WINDOWS"), outside_ + "/Windows");
    EXPECT_EQ(GetFileAttributesA("H:\\Windows\\SYSTEM"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

PG_ON_BOTH_STACKS(SealedTest);

}  // namespace
}  // namespace pg::test
