// A program's dialog templates as a dialog manager makes them, written as lines of text: the
// same runs, in the same form, that template_probe.exe writes under Wine with the real USER32
// (tests/wine/probe), here made by the stand-in's model from the resource table. Comparing
// the two, a known difference is allowed only as a row of the table below, with its reason.
#pragma once

#include <string>
#include <vector>

#include "platform/resource_description.h"

namespace pg::wine {

// The runs of a script ("dump", "keys TEMPLATE KEY...", '#' comments) made by the model on the
// table's templates: the lines template_probe writes for them.
std::vector<std::string> ModelRuns(const RESOURCE_TABLE& table,
                                   const std::vector<std::string>& script);

// A text file's lines (without their line ends); empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// A difference that the comparison allows, and why.
struct KnownDifference {
    const char* what;    // what differs
    const char* wine;    // Wine's value
    const char* ours;    // the model's value
    const char* right;   // which is right for the system being modelled
    const char* reason;  // why it differs, and why that one is right
};
const std::vector<KnownDifference>& KnownDifferences();

// Compares the model's lines with Wine's for the same script. Each difference is either one
// of the known differences (allowed, counted by its row) or returned as a message.
struct Comparison {
    std::vector<std::string> faults;  // differences no row allows
    std::vector<int> allowed;         // per row of KnownDifferences, how often it allowed one
};
Comparison Compare(const RESOURCE_TABLE& table, const std::vector<std::string>& wine,
                   const std::vector<std::string>& ours);

}  // namespace pg::wine
