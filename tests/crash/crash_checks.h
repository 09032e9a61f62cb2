// What a killed setup may leave on a machine, and what it must not.
#pragma once

#include <string>
#include <vector>

namespace pg::crash {

// The key names ("[HKEY_...\...]" without the brackets) of a hive file, in file order.
std::vector<std::string> KeysOf(const std::string& hiveText);

// Problems of an uninstall file read as blocks: the first line is a header; every line is a
// header, an entry "<kind> <path>" or the line end a block starts with after a cut line; a
// line cut short stands only last or right before a header. Empty when it reads well.
std::vector<std::string> BlockProblems(const std::string& bytes);

}  // namespace pg::crash
