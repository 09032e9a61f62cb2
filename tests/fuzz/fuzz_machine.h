// A machine root of its own for a fuzz target, made once per process.
#pragma once

#include <string>

namespace pg::fuzz {

// Boots a fresh machine root in a temporary folder the first time it is called.
const std::string& MachineRoot();

}  // namespace pg::fuzz
