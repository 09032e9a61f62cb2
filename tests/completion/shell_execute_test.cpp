// ShellExecuteA "explore": the request recorded as a shell event, and the file manager
// started on the host folder (without a shell) only when a display is there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/install_run.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

class ShellEvents {
  public:
    ShellEvents() {
        pg::ui::SetEventListener([this](const pg::ui::Event& event) {
            if (event.kind != "shell") return;
            std::lock_guard lock(mutex_);
            events_.push_back(event.fields);
        });
    }
    ~ShellEvents() { pg::ui::SetEventListener(nullptr); }
    std::vector<std::vector<std::string>> Taken() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> events_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

bool Succeeded(HINSTANCE result) {
    return reinterpret_cast<UINT_PTR>(result) > 32;
}

using ShellExecuteTest = MachineTest;

TEST_F(ShellExecuteTest, EveryRequestIsRecordedAndOnlyAFolderIsOpened) {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ShellEvents events;
    WriteHostFile(host("C:\\WINDOWS\\win.ini"), "");
    EXPECT_TRUE(Succeeded(ShellExecuteA(nullptr, "explore", "C:\\WINDOWS\\Fonts", nullptr,
                                        "C:\\WINDOWS\\Fonts", SW_SHOWMINNOACTIVE)));
    EXPECT_TRUE(Succeeded(ShellExecuteA(nullptr, "explore", "c:/windows/FONTS", nullptr, nullptr,
                                        SW_SHOWMINNOACTIVE)));
    EXPECT_FALSE(Succeeded(ShellExecuteA(nullptr, "explore", "C:\\Gone", nullptr, nullptr, 7)));
    EXPECT_FALSE(
        Succeeded(ShellExecuteA(nullptr, "explore", "C:\\WINDOWS\\win.ini", nullptr, nullptr, 7)));
    EXPECT_FALSE(Succeeded(ShellExecuteA(nullptr, "print", "C:\\WINDOWS", nullptr, nullptr, 7)));
    EXPECT_EQ(events.Taken(), (std::vector<std::vector<std::string>>{
                                  {"explore", "C:\\WINDOWS\\Fonts"},
                                  {"explore", "c:/windows/FONTS"},
                                  {"explore", "C:\\Gone"},
                                  {"explore", "C:\\WINDOWS\\win.ini"},
                                  {"print", "C:\\WINDOWS"},
                              }));
}

TEST_F(ShellExecuteTest, OpenFontsFolderExploresTheFolderAndAlwaysGivesOne) {
    ShellEvents events;
    EXPECT_EQ(OpenFontsFolder("C:\\WINDOWS\\Fonts"), 1);
    EXPECT_EQ(OpenFontsFolder("C:\\No Such Fonts"), 1);  // the outcome is not looked at
    EXPECT_EQ(events.Taken(), (std::vector<std::vector<std::string>>{
                                  {"explore", "C:\\WINDOWS\\Fonts"},
                                  {"explore", "C:\\No Such Fonts"},
                              }));
}

// A stand-in file manager on PATH writes its arguments into a pipe that the test reads.
class FileManagerTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::string bin = tmp() + "/bin";
        MakeHostDirs(bin);
        fifo_ = tmp() + "/opened";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        WriteHostFile(bin + "/xdg-open",
                      "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > \"$PGSETUP_TEST_FIFO\"\n");
        ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
        path_.emplace("PATH", (bin + ":" + std::getenv("PATH")).c_str());
        fifoEnv_.emplace("PGSETUP_TEST_FIFO", fifo_.c_str());
        // Held open for reading so that the stand-in's open never blocks on us.
        reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
    }
    void TearDown() override {
        if (reader_ >= 0) close(reader_);
        fifoEnv_.reset();
        path_.reset();
        MachineTest::TearDown();
    }

    // The next line the stand-in wrote; a generous guard keeps a fault from hanging the run.
    std::string NextLine() {
        std::string line;
        for (;;) {
            pollfd wait{reader_, POLLIN, 0};
            if (poll(&wait, 1, 30000) <= 0) return line + "<nothing came>";
            char c;
            ssize_t got = read(reader_, &c, 1);
            if (got == 1) {
                if (c == '\n') return line;
                line.push_back(c);
            } else if (got == 0) {
                // Writer closed without a full line yet: wait for the next writer.
                pollfd again{reader_, POLLIN, 0};
                if (poll(&again, 1, 30000) <= 0) return line + "<nothing came>";
            }
        }
    }

    std::string fifo_;
    int reader_ = -1;
    std::optional<ScopedEnv> path_;
    std::optional<ScopedEnv> fifoEnv_;
};

TEST_P(FileManagerTest, StartsOnlyWithARealDisplayAndPassesTheFolderAsOneArgument) {
    // A folder name that a shell would split and expand.
    const std::string folder = "C:\\Fonts $(touch pwned); `id` 'x'";
    MakeHostDirs(host(folder));
    MakeHostDirs(host("C:\\Offscreen"));
    ScopedEnv display("DISPLAY", ":7");
    ShellEvents events;
    {
        ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
        EXPECT_TRUE(Succeeded(ShellExecuteA(nullptr, "explore", "C:\\Offscreen", nullptr, nullptr,
                                            SW_SHOWMINNOACTIVE)));
    }
    {
        ScopedEnv qpa("QT_QPA_PLATFORM", "xcb");
        EXPECT_TRUE(Succeeded(ShellExecuteA(nullptr, "explore", folder.c_str(), nullptr, nullptr,
                                            SW_SHOWMINNOACTIVE)));
    }
    // The first and only start is for the second request, with the mapped host folder.
    EXPECT_EQ(NextLine(), "1|" + host(folder));
    EXPECT_EQ(events.Taken().size(), 2u);
}

PG_ON_BOTH_STACKS(FileManagerTest);

}  // namespace
}  // namespace pg::test
