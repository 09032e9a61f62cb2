// Taking an install of PageGlow back out, from what its uninstall file lists: the work of the
// product's uninstaller without its windows, so that tests and the harness can run it too.
#pragma once

#include <string>
#include <vector>

#include "journal/uninstall_reader.h"

struct RemovalPlan {
    std::string folder;                 // the install folder, where PG.UNI lies
    std::string uninstallFile;          // folder\PG.UNI
    std::string recoveryRecord;         // folder\PG.REC, what a killed install left listed
    std::vector<UninstallEntry> steps;  // in the order they are undone
    std::vector<int> cutLines;          // lines of PG.UNI a killed writer cut off
    std::string problem;                // why there is nothing to do, for the user
};

// Reads the folder's uninstall file and the recovery record of a killed install. The steps are
// the record's entries, newest first (that install came after every completed one), then every
// block's entries, the newest block first and each block in its own order (its newest change
// first). False, with the problem set, when there is neither file or one cannot be read
// whole; nothing is changed then.
bool PlanRemoval(const char* folder, RemovalPlan* plan);

// Told before each step: how many are done, of how many, and the path about to be removed.
using RemovalProgress = void (*)(void* context, int done, int total, const char* path);

// Undoes every step with the journal's own undo operations, then removes the saved install
// folder when it names this one, the recovery record and the uninstall file, and the folder
// when it is empty. What was already gone is passed over; what could not be removed is listed,
// with the reason.
void CarryOutRemoval(const RemovalPlan& plan, RemovalProgress progress, void* context,
                     std::vector<std::string>* notRemoved);

// The text of the closing box.
std::string ClosingText(const std::vector<std::string>& notRemoved);
