// A product tree of one's own on the medium: its folders and files are the product, copied as
// they are (bytes and last-write times), in place of the generated sample.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace pg::medium {

struct TreeCounts {
    std::size_t dirs = 0;
    std::size_t files = 0;
    std::size_t bytes = 0;
};

// Copies every folder and file of tree into out, an existing folder that holds at most the
// installer's own entries. Refuses (returns the message) a tree that is not a folder, a root
// entry named like one of the installer's (reserved), and an entry that is neither a plain
// file nor a folder (a link, a device): the medium holds the product and nothing else.
std::optional<std::string> CopyProductTree(const std::string& tree, const std::string& out,
                                           const std::set<std::string>& reserved,
                                           TreeCounts& counts);

}  // namespace pg::medium
