// The scripted user (PGSETUP_SCRIPT) and the transcript (PGSETUP_TRANSCRIPT).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace pg::script {

// Saves a PNG of the screen; supplied by a view, empty without one.
using ShotHook = std::function<bool(const std::string& file)>;

// Reads PGSETUP_SCRIPT and PGSETUP_TRANSCRIPT; opens the transcript and starts the scripted
// user on a thread of its own. Does nothing for variables that are not set.
// PGSETUP_SCRIPT_STEP_SECONDS, when set, is the step bound below in seconds (1 to 3600).
void Start(ShotHook shot);

// Records the exit event, stops the scripted user and closes the transcript. Steps not yet
// carried out get one last try; one that cannot be carried out ends the process with exit
// code 3.
void Finish(int exitCode);

// How long a step may wait before it fails (30 s unless a test says otherwise).
void SetStepBound(std::chrono::milliseconds bound);

}  // namespace pg::script
