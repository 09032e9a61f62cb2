// The folder index's watches: a folder put in the place of a watched one is watched itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/folder_watch.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pgwatch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        machine::watch::UnwatchAll();
        fs::remove_all(root_);
    }
    // The folders Drain says changed.
    static std::vector<std::string> Drained() {
        std::vector<std::string> changed;
        machine::watch::Drain([](const std::string&, std::string_view) { return false; },
                              [&](const std::string& dir) { changed.push_back(dir); });
        return changed;
    }
    static bool WatchPath(const std::string& path, const std::string& dir) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool watched = machine::watch::Watch(fd, dir);
        close(fd);
        return watched;
    }
    std::string root_;
};

// Another program moves the watched folder away (or removes it) and makes a new one under its
// name: the next watch of the name is on the new folder, whose changes are then queued.
TEST_F(FolderWatchTest, AFolderMadeInThePlaceOfAWatchedOneIsWatchedItself) {
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved away" : "removed");
        const std::string dir = root_ + "/Target";
        fs::create_directory(dir);
        ASSERT_TRUE(WatchPath(dir, "C:\\Target"));
        if (moved) {
            fs::rename(dir, root_ + "/Target.old");
        } else {
            fs::remove(dir);
        }
        fs::create_directory(dir);
        EXPECT_EQ(Drained(), std::vector<std::string>{"C:\\Target"});

        ASSERT_TRUE(WatchPath(dir, "C:\\Target"));
        std::ofstream(dir + "/new.txt") << "x";
        EXPECT_EQ(Drained(), std::vector<std::string>{"C:\\Target"})
            << "a change in the new folder was not queued";
        machine::watch::UnwatchAll();
        fs::remove_all(dir);
        fs::remove_all(root_ + "/Target.old");
    }
}

}  // namespace
}  // namespace pg::test
