// A machine root of its own for a fuzz target, made once per process and removed at its end.
#pragma once

#include <string>

namespace pg::fuzz {

// Boots a fresh machine root in a temporary folder the first time it is called; the folder is
// removed again when the process exits.
const std::string& MachineRoot();

// Removes every file and folder of the machine root that was not there right after it was
// booted: an input that makes folders leaves nothing for the next, nor on the disk.
void RemoveWhatInputsMade();

}  // namespace pg::fuzz
