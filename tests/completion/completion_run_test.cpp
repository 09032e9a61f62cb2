// Whole runs into one target folder: the first commits its files, its folder and its three
// links; a second finds all of it there and its block in the uninstall file holds only the
// three links it saved again.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

const char kTarget[] = "C:\\Program Files\\Pelm\\Pageglow";
const std::string kGroup = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";

class InstallRunTest : public MachineTest {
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

TEST_F(InstallRunTest, ASecondInstallRecordsOnlyTheLinks) {
    const std::string target = kTarget;
    const std::string links = "1 " + kGroup + "\\Readme File.lnk\r\n" + "1 " + kGroup +
                              "\\PageGlow UnInstall.lnk\r\n" + "1 " + kGroup + "\\PageGlow.lnk\r\n";
    const std::string firstBlock = "<UnInstall Infomation>\r\n" + links + "2 " + kGroup +
                                   "\r\n"
                                   "1 " +
                                   target +
                                   "/Samples\\a.gif\r\n"
                                   "1 " +
                                   target +
                                   "\\Readme.txt\r\n"
                                   "1 " +
                                   target +
                                   "\\PageGlow.exe\r\n"
                                   "2 " +
                                   target + "/Samples\r\n";  // dirs as the manifest writes them
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")), firstBlock);

    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")),
              firstBlock + "<UnInstall Infomation>\r\n" + links);
    EXPECT_EQ(ReadHostFile(host(target + "\\Samples\\a.gif")), "GIF89a");
}

}  // namespace
}  // namespace pg::test
