// Taking an install of PageGlow back out, from what its uninstall file lists: the work of the
// product's uninstaller without its windows, so that tests and the harness can run it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal/uninstall_reader.h"

// The entries to undo, in their order, held compactly: every path once, with its terminator,
// in one text, and per step its kind and where its path starts. A list of the shortest lines
// ("1 x") then takes about twice its file's size, and a real one little more than its size.
class RemovalSteps {
  public:
    struct Step {
        int kind;
        const char* path;
    };
    std::size_t size() const { return kinds_.size(); }
    bool empty() const { return kinds_.empty(); }
    Step operator[](std::size_t i) const { return {kinds_[i], text_.data() + at_[i]}; }

    // Room for the steps a file of that many bytes can hold, taken once: the memory is used
    // only as it is filled, and the steps are never copied to grow.
    void Reserve(std::uint64_t fileBytes);
    void Add(int kind, std::string_view path);
    // Puts the steps [from, to) in the opposite order.
    void Reverse(std::size_t from, std::size_t to);

  private:
    std::string text_;
    std::vector<std::uint32_t> at_;
    std::vector<std::int32_t> kinds_;
};

struct RemovalPlan {
    std::string folder;                // the install folder, where PG.UNI lies
    std::string uninstallFile;         // folder\PG.UNI
    std::string recoveryRecord;        // folder\PG.REC, what a killed or unlisted install left
    RemovalSteps steps;                // in the order they are undone
    std::vector<int> cutLines;         // lines of PG.UNI a killed writer cut off
    std::uint64_t uninstallBytes = 0;  // of PG.UNI, read: what lies beyond came later
    std::string problem;               // why there is nothing to do, for the user
};

// Reads the folder's uninstall file and the recovery record of a killed install or of one
// whose uninstall file was not written. The steps are the record's entries, newest first
// (that install came after every listed one), then every block's entries, the newest block
// first and each block in its own order (its newest change first). False, with the problem
// set, when there is neither file or one cannot be read whole (or is larger than the reader
// reads); nothing is changed then.
bool PlanRemoval(const char* folder, RemovalPlan* plan);

// Told before each step: how many are done, of how many, and the path about to be removed.
using RemovalProgress = void (*)(void* context, int done, int total, const char* path);

// Undoes every step with the journal's own undo operations, then removes the saved install
// folder when it names this one, the recovery record and the uninstall file, and the folder
// when it is empty. What was already gone is passed over; what could not be removed is listed,
// with the reason. An uninstall file that another program added to during the removal is
// kept, with what was added, and listed.
void CarryOutRemoval(const RemovalPlan& plan, RemovalProgress progress, void* context,
                     std::vector<std::string>* notRemoved);

// The text of the closing box.
std::string ClosingText(const std::vector<std::string>& notRemoved);
