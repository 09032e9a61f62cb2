// Random content put into a target folder before a run: copies of the medium's files that are
// older or newer than the medium's, read-only ones, directories where files belong, folders
// made ahead of the run, and the user's own files beside them.
#pragma once

#include <random>
#include <string>

namespace pg::harness {

// Fills hostTarget (the target folder's host path) from a few random manifest records, whose
// sources are in hostMedium. Returns a one-line description for failure messages.
std::string FillRandomTarget(std::mt19937& random, const std::string& hostMedium,
                             const std::string& hostTarget);

}  // namespace pg::harness
