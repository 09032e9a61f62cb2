// manifest_gen TREE OUTPUT.cpp [--exclude NAME]... [--product FOLDER]
// Walks TREE, checks the table, and writes OUTPUT.cpp only when the table is sound. NAMEs are
// entries of TREE's root that are not part of the product (the installer itself). FOLDER is the
// product tree that TREE was copied from, named in place of TREE when the tree is refused.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/manifest_gen/emit_source.h"
#include "tools/manifest_gen/soundness.h"
#include "tools/manifest_gen/tree_walk.h"

int main(int argc, char** argv) {
    std::string tree, output, product;
    std::set<std::string> exclude;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--exclude" && i + 1 < argc) {
            exclude.insert(argv[++i]);
        } else if (arg == "--product" && i + 1 < argc) {
            product = argv[++i];
        } else if (tree.empty()) {
            tree = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            tree.clear();
            break;
        }
    }
    if (tree.empty() || output.empty()) {
        std::fprintf(
            stderr, "usage: manifest_gen TREE OUTPUT.cpp [--exclude NAME]... [--product FOLDER]\n");
        return 2;
    }
    pg::manifest::WalkResult walk = pg::manifest::WalkTree(tree, exclude);
    if (walk.error) {
        std::fprintf(stderr, "manifest_gen: %s\n", walk.error->c_str());
        return 1;
    }
    if (auto problem =
            pg::manifest::CheckTable(walk.table, static_cast<std::int64_t>(walk.table.size()))) {
        if (product.empty()) {
            std::fprintf(stderr, "manifest_gen: unsound tree %s: %s\n", tree.c_str(),
                         problem->c_str());
        } else {
            std::fprintf(stderr, "manifest_gen: the product tree %s cannot be installed: %s\n",
                         product.c_str(), problem->c_str());
        }
        return 1;
    }
    std::ostringstream text;
    pg::manifest::EmitSource(walk.table, text);
    // Rewritten only when it changes, so that an unchanged tree recompiles nothing.
    std::ifstream existing(output, std::ios::binary);
    std::ostringstream old;
    old << existing.rdbuf();
    if (!existing || old.str() != text.str()) {
        existing.close();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::fprintf(stderr, "manifest_gen: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    std::printf("manifest_gen: %zu records from %s\n", walk.table.size(), tree.c_str());
    return 0;
}
