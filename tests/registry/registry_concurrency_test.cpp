// Several processes, and several threads, writing one machine's registry at the same time:
// afterwards every value is there.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/tuning.h"
#include "platform/win32.h"
#include "tests/registry/reg_values.h"
#include "tests/support/machine_fixture.h"

// Puts four writers to work on one registry at once and then reads back each value they wrote,
// first with child processes and then with threads. The process test builds an environment that
// points the children at the fixture's machine and holds them on a shared pipe until all are
// spawned. It then waits for each to exit before checking anything. The thread test drives the
// same calls inside one process, reading each value back while the other threads still write.
extern char** environ;

namespace {

using pg::test::ReadValue;

class RegistryConcurrencyTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {};

constexpr int kWriters = 4;
constexpr int kValuesEach = 40;

TEST_P(RegistryConcurrencyTest, ValuesWrittenByProcessesAtOnceAreAllThere) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<std::string> env;
    // An inherited PGSETUP_MACHINE is dropped, since a duplicate entry could win over the one
    // appended below and send the children to another machine.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PGSETUP_MACHINE=", 0) != 0) env.emplace_back(*e);
    env.push_back("PGSETUP_MACHINE=" + root());
    for (std::string& entry : pg::tuning::AsEnvironment(pg::machine::Tuning()))
        env.push_back(entry);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not grow or change until the last
    // spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // The descriptor keeps its number in the child, so passing it as text is enough.
        std::string fd = std::to_string(start[0]);
        std::string prefix = "w" + std::to_string(w);
        std::string count = std::to_string(kValuesEach);
        // Half the writers share a key; the others create keys of their own as they go.
        std::string key = w % 2 ? "Software\\Shared" : "Software\\Own" + std::to_string(w);
        std::vector<char*> argv = {const_cast<char*>(REGISTRY_WRITER),
                                   fd.data(),
                                   key.data(),
                                   prefix.data(),
                                   count.data(),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Without this each child would hold its own write end, and its read would never see end
        // of file.
        posix_spawn_file_actions_addclose(&actions, start[1]);
        pid_t pid = 0;
        // posix_spawn returns the error number itself rather than setting errno, hence the
        // comparison with 0.
        ASSERT_EQ(posix_spawn(&pid, REGISTRY_WRITER, &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // every writer starts now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    for (int w = 0; w < kWriters; ++w) {
        // Must match the choice made when spawning: writers 1 and 3 share a key, while 0 and 2 use
        // Own0 and Own2. The prefix keeps names apart, so w1-5 and w3-5 are separate values.
        std::string key = w % 2 ? "Software\\Shared" : "Software\\Own" + std::to_string(w);
        for (int i = 0; i < kValuesEach; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            auto value = ReadValue(HKEY_CURRENT_USER, key.c_str(), name.c_str());
            ASSERT_EQ(value.status, ERROR_SUCCESS) << key << " " << name;
            EXPECT_EQ(value.bytes, pg::test::Sz(name + " data"));
        }
    }
    // The fresh machine's own values survived every rewrite.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, pg::test::kShellFoldersKey, "Fonts").bytes,
              pg::test::Sz("C:\\WINDOWS\\Fonts"));
    // A position of 0 means the hive file still starts with its header line.
    EXPECT_EQ(pg::test::ReadHostFile(pg::machine::UserHivePath()).rfind("REGEDIT4\r\n", 0), 0u);
}

TEST_P(RegistryConcurrencyTest, ValuesWrittenByThreadsAtOnceAreAllThere) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kValuesEach; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(pg::test::WriteValue(HKEY_CURRENT_USER, "Software\\Threads", name.c_str(),
                                               REG_SZ, pg::test::Sz(name)),
                          ERROR_SUCCESS);
                // Read back at once, while other threads are still rewriting the same key.
                EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Threads", name.c_str()).status,
                          ERROR_SUCCESS);
            }
        });
    }
    // All writers must be done before the final pass, which catches values lost to a later write
    // by another thread.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kWriters; ++t) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Threads", name.c_str()).bytes,
                      pg::test::Sz(name));
        }
    }
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

PG_ON_BOTH_STACKS(RegistryConcurrencyTest);

}  // namespace
