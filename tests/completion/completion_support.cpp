#include "tests/completion/completion_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

extern char** environ;

namespace pg::test {

// The sentinel is a member of this object, so popping has to stop before it.
RunJournal::~RunJournal() {
    while (head != nullptr && head->kind != JOURNAL_END) head = JournalPop(head);
}

std::vector<std::pair<int, std::string>> RunJournal::Entries() const {
    std::vector<std::pair<int, std::string>> out;
    for (const JournalEntry* e = head; e != nullptr && e->kind != JOURNAL_END; e = e->next)
        out.emplace_back(e->kind, e->path);
    return out;
}

std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop would not see end of file once the
    // child exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // Reaped only after the output is drained: a child with more output than the pipe holds would
    // block while the parent waited for it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::optional<std::string> LinkTargetByReader(const std::string& hostPath) {
    // The reader prints strings of the link's code page as UTF-8; ask for Windows-1252.
    auto out = RunProgram({"lnkinfo", "-c", "windows-1252", hostPath});
    if (!out) return std::nullopt;
    const std::string key = "Local path";
    std::size_t at = out->find(key);
    if (at == std::string::npos) return std::nullopt;
    std::size_t colon = out->find(": ", at);
    std::size_t end = out->find('\n', at);
    if (colon == std::string::npos || colon > end) return std::nullopt;
    // In "Local path : C:\a" the search hits the colon followed by a space, not the drive's colon,
    // and leaves C:\a.
    return out->substr(colon + 2, end - colon - 2);
}

std::string AddDrive(const std::string& root, char letter, const std::string& hostFolder) {
    std::filesystem::create_directories(hostFolder);
    std::string link = root + "/dosdevices/" +
                       static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + ":";
    // Letter 'D' gives the link name "d:"; a link already there makes this throw.
    std::filesystem::create_directory_symlink(hostFolder, link);
    return hostFolder;
}

}  // namespace pg::test
