// Whole runs into one target folder: the first commits its files, its folder and its three
// links; a second finds all of it there and its block in the uninstall file holds only the
// three links it saved again.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "journal/uninstall_reader.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "sample/uninstall/removal.h"
#include "tests/completion/answered_boxes.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Where the removal's progress callback appends, and what (it takes no captures).
std::string g_appendPath;
std::string g_appendText;

const char kTarget[] = "C:\\Program Files\\Pelm\\Pageglow";
const std::string kGroup = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";

class InstallRunTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        source_ = tmp() + "/medium";
        MakeHostDirs(source_ + "/Samples");
        WriteHostFile(source_ + "/PageGlow.exe", "MZ program");
        WriteHostFile(source_ + "/Readme.txt", "Read me");
        WriteHostFile(source_ + "/Samples/a.gif", "GIF89a");
        std::snprintf(g_sourceDir, sizeof(g_sourceDir), "%s", onMachine(source_).c_str());
        std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kTarget);
        g_isNT = 0;
        MakeHostDirs(host(kTarget));  // made when the user confirmed the folder
    }
    void TearDown() override {
        std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kDefaultTargetDir);
        EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
        EXPECT_EQ(pg::counters::LiveComObjects(), 0);
        MachineTest::TearDown();
    }

    // One run on a worker thread, without a page: it asks nothing when nothing fails.
    int Run() {
        int result = -1;
        std::thread([&] { result = RunInstall(nullptr, g_sourceDir, g_targetDir); }).join();
        return result;
    }

    std::string source_;
};

// The three links a run saves, newest first.
std::string Links() {
    return "1 " + kGroup + "\\Readme File.lnk\r\n" + "1 " + kGroup +
           "\\PageGlow UnInstall.lnk\r\n" + "1 " + kGroup + "\\PageGlow.lnk\r\n";
}

// The block of a first run into kTarget: everything the small product and its links made.
std::string FirstBlock() {
    const std::string target = kTarget;
    return "<UnInstall Infomation>\r\n" + Links() + "2 " + kGroup + "\r\n" + "1 " + target +
           "/Samples\\a.gif\r\n" + "1 " + target + "\\Readme.txt\r\n" + "1 " + target +
           "\\PageGlow.exe\r\n" + "2 " + target + "/Samples\r\n";  // dirs as the manifest has them
}

TEST_P(InstallRunTest, ASecondInstallRecordsOnlyTheLinks) {
    const std::string target = kTarget;
    const std::string links = Links();
    const std::string firstBlock = FirstBlock();
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")), firstBlock);

    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")),
              firstBlock + "<UnInstall Infomation>\r\n" + links);
    EXPECT_EQ(ReadHostFile(host(target + "\\Samples\\a.gif")), "GIF89a");
}

// A finished run whose uninstall file could not be written keeps its record, marked as a
// committed run's: a later setup writes it into PG.UNI as a block of its own and never rolls
// it back, and the uninstaller removes it, from PG.UNI or from the record itself.
TEST_P(InstallRunTest, AFinishedRunThatNoUninstallFileListsIsKeptAndRemovedLater) {
    const std::string target = kTarget;
    const std::string uni = target + "\\PG.UNI";
    const std::string rec = target + "\\PG.REC";
    struct Case {
        const char* name;
        bool setupQuitBetween;
    };
    for (const Case c : {Case{"the uninstaller reads the record", false},
                         Case{"a setup quit at once lists it in PG.UNI first", true}}) {
        SCOPED_TRACE(c.name);
        pg::faults::FailPath("CreateFileA", uni);
        EventLog log;
        ASSERT_EQ(RunAnswering(log, {IDOK},
                               [&] { return RunInstall(nullptr, g_sourceDir, g_targetDir); }),
                  1);
        pg::faults::Reset();
        ASSERT_EQ(log.Boxes(), 1);
        EXPECT_FALSE(HostExists(host(uni)));
        UninstallFileText record;
        ASSERT_EQ(ParseUninstallText(ReadHostFile(host(rec)), &record).status, UninstallRead::Read);
        ASSERT_EQ(record.blocks.size(), 1u);
        EXPECT_TRUE(record.blocks[0].committed);
        EXPECT_EQ(record.blocks[0].entries.size(), 8u);

        if (c.setupQuitBetween) {
            g_cancelRequested.store(1, std::memory_order_relaxed);
            EXPECT_EQ(Run(), 0);
            g_cancelRequested.store(0, std::memory_order_relaxed);
            EXPECT_FALSE(HostExists(host(rec)));
            EXPECT_EQ(ReadHostFile(host(uni)), FirstBlock());
            EXPECT_EQ(ReadHostFile(host(target + "\\Samples\\a.gif")), "GIF89a");
            EXPECT_TRUE(HostExists(host(kGroup + "\\PageGlow.lnk")));
        }

        RemovalPlan plan;
        ASSERT_TRUE(PlanRemoval(kTarget, &plan)) << plan.problem;
        EXPECT_EQ(plan.steps.size(), 8u);
        std::vector<std::string> notRemoved;
        CarryOutRemoval(plan, nullptr, nullptr, &notRemoved);
        EXPECT_TRUE(notRemoved.empty()) << notRemoved.front();
        EXPECT_FALSE(HostExists(host(target)));
        EXPECT_FALSE(HostExists(host(kGroup)));
        MakeHostDirs(host(kTarget));  // for the next case, as the user's confirmation makes it
    }
}

// The same on a real full disk: a tmpfs of 8 MiB as drive T:, filled up the moment the run
// opens PG.UNI. The block cannot be written; the record, whose first line is rewritten in
// place, takes no room and is kept.
TEST_F(InstallRunTest, OnAFullDiskTheFinishedRunsRecordIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::string disk = tmp() + "/small-disk";
    std::filesystem::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "mounting refused";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    AddDrive(root(), 'T', disk);
    const std::string target = "T:\\Pageglow";
    const std::string filler = disk + "/filler";
    std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", target.c_str());
    MakeHostDirs(host(target));
    pg::faults::RunAt("CreateFileA", target + "\\PG.UNI", [&] {
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        static const char block[65536] = {};
        while (file != nullptr && std::fwrite(block, 1, sizeof block, file) == sizeof block) {
        }
        if (file != nullptr) std::fclose(file);
    });

    EventLog log;
    ASSERT_EQ(
        RunAnswering(log, {IDOK}, [&] { return RunInstall(nullptr, g_sourceDir, g_targetDir); }),
        1);
    pg::faults::Reset();
    EXPECT_EQ(log.Taken(),
              (std::vector<Event>{{"shell", "explore", "C:\\WINDOWS\\Fonts"},
                                  {"box", "Warning",
                                   "Couldn't create uninstall file, you will have to uninstall "
                                   "program by hand.",
                                   "OK"}}));
    EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")), "");
    UninstallFileText record;
    ASSERT_EQ(ParseUninstallText(ReadHostFile(host(target + "\\PG.REC")), &record).status,
              UninstallRead::Read);
    ASSERT_EQ(record.blocks.size(), 1u);
    EXPECT_TRUE(record.blocks[0].committed);
    EXPECT_EQ(record.blocks[0].entries.size(), 8u);

    // Room again: the next setup, quit at once, lists the finished run and removes none of it.
    std::filesystem::remove(filler);
    g_cancelRequested.store(1, std::memory_order_relaxed);
    EXPECT_EQ(Run(), 0);
    g_cancelRequested.store(0, std::memory_order_relaxed);
    EXPECT_FALSE(HostExists(host(target + "\\PG.REC")));
    UninstallFileText listed;
    ASSERT_EQ(ParseUninstallText(ReadHostFile(host(target + "\\PG.UNI")), &listed).status,
              UninstallRead::Read);
    ASSERT_EQ(listed.blocks.size(), 1u);
    EXPECT_EQ(listed.blocks[0].entries.size(), 8u);
    EXPECT_EQ(ReadHostFile(host(target + "\\Samples\\a.gif")), "GIF89a");
}

// An uninstall file or recovery record above the cap: setup shows one box naming it, its size
// and the cap, and changes nothing; the uninstaller refuses it the same way.
TEST_P(InstallRunTest, ListsLargerThanTheCapAreRefusedAndNothingChanges) {
    const std::string target = kTarget;
    for (const char* name : {"PG.UNI", "PG.REC"}) {
        SCOPED_TRACE(name);
        const std::string list = target + "\\" + name;
        const std::uintmax_t size = kMaxUninstallFileBytes + 1;
        WriteHostFile(host(list), "<UnInstall Infomation>\r\n");
        std::filesystem::resize_file(host(list), size);  // sparse: no disk taken
        const std::string about =
            list + " is 67108865 bytes long; at most 67108864 bytes (64 MiB) are read.";

        EventLog log;
        EXPECT_EQ(RunAnswering(log, {IDOK},
                               [&] { return RunInstall(nullptr, g_sourceDir, g_targetDir); }),
                  0);
        EXPECT_EQ(
            log.Taken(),
            (std::vector<Event>{{"box", "Error", about + "\n\nSetup has changed nothing.", "OK"}}));
        EXPECT_EQ(std::filesystem::file_size(host(list)), size);
        EXPECT_FALSE(HostExists(host(target + "\\PageGlow.exe")));
        EXPECT_FALSE(HostExists(host(target + "\\Samples")));
        for (const char* other : {"PG.UNI", "PG.REC"})
            EXPECT_EQ(HostExists(host(target + "\\" + other)), std::string(other) == name);

        RemovalPlan plan;
        EXPECT_FALSE(PlanRemoval(kTarget, &plan));
        EXPECT_EQ(plan.problem,
                  "Pelm PageGlow cannot be removed: " + about.substr(0, about.size() - 1) +
                      ".\n\nNothing has been removed.");
        EXPECT_TRUE(plan.steps.empty());
        std::filesystem::remove(host(list));
    }
}

// Blocks that another program appends to PG.UNI while the uninstaller works are read before
// the file would go: the file stays, holding them, and the closing box says why.
TEST_P(InstallRunTest, AnUninstallFileAddedToDuringTheRemovalIsKept) {
    const std::string target = kTarget;
    const std::string uni = target + "\\PG.UNI";
    ASSERT_EQ(Run(), 1);
    RemovalPlan plan;
    ASSERT_TRUE(PlanRemoval(kTarget, &plan)) << plan.problem;
    const std::string added = "<UnInstall Infomation>\r\n1 C:\\Other\\new.txt\r\n";
    int steps = 0;
    auto appendOnce = [](void* context, int done, int, const char*) {
        int* count = static_cast<int*>(context);
        if (done == 3 && (*count)++ == 0) {
            // Another program's block, appended between two of the removal's steps.
            std::FILE* file = std::fopen(g_appendPath.c_str(), "ab");
            std::fputs(g_appendText.c_str(), file);
            std::fclose(file);
        }
    };
    g_appendPath = host(uni);
    g_appendText = added;
    std::vector<std::string> notRemoved;
    CarryOutRemoval(plan, appendOnce, &steps, &notRemoved);
    EXPECT_EQ(ReadHostFile(host(uni)), FirstBlock() + added);
    EXPECT_EQ(notRemoved, (std::vector<std::string>{
                              uni + " (another program added 2 lines to it during the removal)",
                              target + " (the folder holds other files)"}));
    EXPECT_FALSE(HostExists(host(target + "\\PageGlow.exe")));
    EXPECT_FALSE(HostExists(host(kGroup)));
}

PG_ON_BOTH_STACKS(InstallRunTest);

}  // namespace
}  // namespace pg::test
