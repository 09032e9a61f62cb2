// The installer's own entry with and without the view: the scripted user drives a real
// `setup` process to its end, through the close box, and takes a shot of the screen.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/machine_fixture.h"

extern char** environ;

namespace pg::test {
namespace {

struct EntryCase {
    const char* name;
    std::vector<std::string> environment;  // NAME=value, over a cleaned copy of ours
    bool shot;
    const char* stderrNote;  // expected on standard error, or nullptr
    bool loadsQt;            // whether any Qt library is mapped into the process
};

class EntryTest : public MachineTest, public testing::WithParamInterface<EntryCase> {
  protected:
    // Runs setup to its end; returns its exit status.
    int RunSetup(const std::vector<std::string>& extra,
                 std::string program = BuildDir() + "/medium/setup") {
        std::vector<std::string> env;
        auto inherited = [](const std::string& entry) {
            for (const char* prefix :
                 {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "PGSETUP_"}) {
                if (entry.rfind(prefix, 0) == 0) return false;
            }
            return true;
        };
        for (char** e = environ; *e; ++e) {
            if (inherited(*e)) env.emplace_back(*e);
        }
        env.push_back("PGSETUP_MACHINE=" + root());
        env.push_back("PGSETUP_SCRIPT=" + tmp() + "/script.txt");
        env.push_back("PGSETUP_TRANSCRIPT=" + tmp() + "/transcript.txt");
        for (const auto& e : extra) env.push_back(e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        std::string errors = tmp() + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_P(EntryTest, TheScriptedUserClosesTheWizardAndTheExitCodeIsZero) {
    const EntryCase& c = GetParam();
    const std::string shot = tmp() + "/screen.png";
    std::string script = "expect-page 101\n";
    if (c.shot) script += "shot " + shot + "\n";
    script += "close\n";
    WriteHostFile(tmp() + "/script.txt", script);

    // The loader names every library it maps on standard error.
    std::vector<std::string> environment = c.environment;
    environment.push_back("LD_DEBUG=files");
    EXPECT_EQ(RunSetup(environment), 0);
    const std::string transcript = ReadHostFile(tmp() + "/transcript.txt");
    EXPECT_NE(transcript.find("open\t101\tInstaller - Welcome"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("exit\t0"), std::string::npos) << transcript;
    if (c.shot) {
        const QImage image(QString::fromStdString(shot));
        EXPECT_EQ(image.size(), QSize(1024, 768));
    }
    const std::string errors = ReadHostFile(tmp() + "/stderr.txt");
    if (c.stderrNote) {
        EXPECT_NE(errors.find(c.stderrNote), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors.find("no display found"), std::string::npos) << errors;
    }
    EXPECT_EQ(errors.find("file=libQt6Core.so") != std::string::npos, c.loadsQt);
    EXPECT_EQ(errors.find("file=libQt6Widgets.so") != std::string::npos, c.loadsQt);
}

// A setup whose view module is missing says so and ends; without a view it runs as before.
TEST_F(EntryTest, WithoutItsViewModuleSetupSaysSoUnlessNoViewIsWanted) {
    const std::string program = tmp() + "/setup";
    std::filesystem::copy_file(BuildDir() + "/medium/setup", program);
    WriteHostFile(tmp() + "/script.txt", "expect-page 101\nclose\n");
    EXPECT_EQ(RunSetup({"QT_QPA_PLATFORM=offscreen"}, program), 1);
    const std::string errors = ReadHostFile(tmp() + "/stderr.txt");
    EXPECT_NE(errors.find("setup: cannot load the view"), std::string::npos) << errors;
    EXPECT_NE(errors.find("PGSETUP_VIEW=none"), std::string::npos) << errors;
    EXPECT_EQ(RunSetup({"PGSETUP_VIEW=none"}, program), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Views, EntryTest,
    testing::Values(EntryCase{"Offscreen", {"QT_QPA_PLATFORM=offscreen"}, true, nullptr, true},
                    EntryCase{"NoDisplayFallsBackToOffscreen", {}, true, "no display found", true},
                    EntryCase{"WithoutView", {"PGSETUP_VIEW=none"}, false, nullptr, false}),
    [](const testing::TestParamInfo<EntryCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pg::test
