// Where the stand-in knowingly answers otherwise than Wine, and why. Every contract case goes
// through ExpectAnswer: a case that is not listed must give the same answer on both platforms,
// and a listed one must give exactly the answer its own platform's column holds, so a new
// difference, or a listed one that went away, fails the run on one of them.
#pragma once

#include <string>

namespace pg::contract {

struct KnownDifference {
    const char* scenario;  // the call and its argument, as the cases name it
    const char* wine;      // the answer under Wine
    const char* standIn;   // the stand-in's answer
    const char* reason;    // why the stand-in keeps its own
};

// The row for a scenario, or null when both platforms must agree.
const KnownDifference* FindKnownDifference(const std::string& scenario);

// True in the Windows build (run under Wine), false on the stand-in.
bool OnWine();

// Checks one observed answer: `common` when the scenario is not listed, else this platform's
// column of its row.
void ExpectAnswer(const std::string& scenario, const std::string& observed,
                  const std::string& common);

}  // namespace pg::contract
