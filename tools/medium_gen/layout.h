// The shape of the sample PageGlow medium: every directory and file, its kind and its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pg::medium {

// Library: a PE DLL that loads (a version resource and nothing else), versioned 1.0, padded
// to its size after its last section.
enum class Kind { Directory, Gif, Png, Jpeg, Html, Text, Help, Exe, Library, Copy };

struct Item {
    std::string path;  // relative to the medium's root, "/"-separated: "Backgrounds/Bark.jpg"
    Kind kind;
    std::size_t size;    // generated kinds; 0 for directories and copies
    std::string source;  // Copy: the host file copied in
};

struct Inputs {
    std::string fontsDir;           // the TrueType fonts of fonts-liberation2
    std::vector<std::string> dlls;  // the seven self-registering DLLs, in the order of kDllNames
};

// The seven self-registering DLLs of System/SSR Dlls, in the order Inputs::dlls gives them.
extern const char* const kDllNames[7];

// Every item, each directory before what it holds. The order otherwise is not the manifest's.
std::vector<Item> Layout(const Inputs& inputs);

}  // namespace pg::medium
