// Temporary files beside the file they become, named by the process that made them, so that
// a later run can tell a leftover of a killed process from one still being written.
#pragma once

#include <string>
#include <string_view>

namespace pg::machine::temp {

// A fresh name in the folder of hostPath: ".<tag>-<pid>-<start>-<serial>.tmp", where start is
// the process's start time, which tells a process from a later one given the same id.
std::string NameBeside(const std::string& hostPath, std::string_view tag);

// Whether a name has the form NameBeside gives names of this tag, whoever made it.
bool IsTempName(std::string_view name, std::string_view tag);

// Whether a name made by NameBeside (or the older ".<tag>-<pid>-<serial>.tmp") belongs to a
// process that has ended. Names of this process, of a live one, and other names are kept.
bool IsLeftover(std::string_view name, std::string_view tag);

}  // namespace pg::machine::temp
