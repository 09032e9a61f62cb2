// The lines Confirm details draws its folder in: broken after a separator or where a line is
// full, three at most, the start and the last name with "..." between when more would be needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/folder_lines.h"

namespace {

// Every character 6 pixels wide, W and M 11: a line of 60 pixels holds ten characters.
int Measure(const char* text, int length, void*) {
    int width = 0;
    for (int i = 0; i < length; ++i) width += text[i] == 'W' || text[i] == 'M' ? 11 : 6;
    return width;
}

std::vector<std::string> Lines(const std::string& folder, int width = 60) {
    FolderLines lines;
    LayOutFolder(folder.c_str(), width, Measure, nullptr, &lines);
    return std::vector<std::string>(lines.line, lines.line + lines.count);
}

TEST(FolderLines, BrokenAfterASeparatorOrWhereALineIsFull) {
    struct Case {
        const char* folder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"C:\\Pelm", {"C:\\Pelm"}},
        {"C:\\Pelm\\Page", {"C:\\Pelm\\", "Page"}},        // at the separator that fits
        {"C:\\Pelm/Pageglow", {"C:\\Pelm/", "Pageglow"}},  // either separator
        {"C:\\Pelmington", {"C:\\", "Pelmington"}},        // the name fits a line
        {"C:\\Pelmingtons1", {"C:\\Pelming", "tons1"}},    // a name no line holds
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"ABCDEFGHIJ", "KLMNOPQRS", "TUVWXYZ"}},  // M is wide
        {"C:\\A B\\C D\\EF", {"C:\\A B\\", "C D\\EF"}},  // blanks are no breaks
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.folder), c.lines) << c.folder;
}

TEST(FolderLines, AFolderThatDoesNotFitShowsItsStartAndItsLastName) {
    struct Case {
        const char* folder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Four lines' worth: as much of the start as leaves "...\Last" in three lines.
        {"C:\\Program\\Files\\Pelm\\Page\\Last", {"C:\\", "Program\\", "Fi...\\Last"}},
        {"C:\\One\\Two\\Three\\Four\\Five\\Six\\Seven", {"C:\\One\\", "Two\\Th...\\", "Seven"}},
        // The last name alone is wider than the lines: the first lines, ending in "...".
        {"C:\\WWWWWWWWWWWWWWWWWWWWWWWWW", {"C:\\WWW", "WWWWW", "WWW..."}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", {"ABCDEFGHIJ", "KLMNOPQRS", "TUVWXY..."}},
    };
    for (const Case& c : cases) {
        const auto lines = Lines(c.folder);
        EXPECT_EQ(lines, c.lines) << c.folder;
        for (const std::string& line : lines)
            EXPECT_LE(Measure(line.c_str(), static_cast<int>(line.size()), nullptr), 60) << line;
    }
}

TEST(FolderLines, NinetyNineCharactersFitWholeInALineOf170DialogUnits) {
    // 255 pixels hold 42 characters of 6: three lines hold 99 whole.
    std::string folder = "C:\\Program Files\\Pelm\\Pageglow";
    while (folder.size() < 99) folder += "\\Templates";
    folder.resize(99);
    std::string joined;
    for (const std::string& line : Lines(folder, 255)) joined += line;
    EXPECT_EQ(joined, folder);
}

}  // namespace
