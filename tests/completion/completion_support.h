// Helpers of the completion tests: a run's journal on top of its sentinel, and reading a
// link file back with a Shell Link reader of the host.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal.h"

namespace pg::test {

// A journal as a run holds it: the sentinel in this object, the head on top of it. Entries
// left at the end are freed without being undone.
class RunJournal {
  public:
    RunJournal() = default;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    void Push(int kind, const std::string& path) { head = JournalPush(head, kind, path.c_str()); }
    // The entries above the sentinel, newest first.
    std::vector<std::pair<int, std::string>> Entries() const;
    bool AtSentinel() const { return head == &sentinel; }

    JournalEntry sentinel{JOURNAL_END};
    JournalEntry* head = &sentinel;
};

using Entries = std::vector<std::pair<int, std::string>>;

// The target path that `lnkinfo` (Debian's liblnk-utils) finds in a link file: its
// "Local path". nullopt when the reader fails or names no local path.
std::optional<std::string> LinkTargetByReader(const std::string& hostPath);

// Standard output of a program run with an argument vector (no shell); nullopt when it
// could not be run or did not exit with 0.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv);

// Adds drive letter X: to the machine root, backed by a fresh host folder; returns it.
std::string AddDrive(const std::string& root, char letter, const std::string& hostFolder);

}  // namespace pg::test
