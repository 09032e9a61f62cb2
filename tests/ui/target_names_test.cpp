// The target folder as the file calls will name it: trailing dots and blanks as Windows reads
// them, the separators and everything else as typed.
#include <gtest/gtest.h>

#include <string>

#include "engine/paths.h"
#include "wizard/target_names.h"

namespace {

TEST(TargetNames, TrailingDotsAndBlanksAsTheFileCallsReadThem) {
    struct Case {
        const char* typed;
        const char* named;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Pelm\\Pageglow", "C:\\Program Files\\Pelm\\Pageglow"},
        {"C:\\Pelm\\Two  Blanks ", "C:\\Pelm\\Two  Blanks"},
        {"C:\\Pelm\\Dots. . .", "C:\\Pelm\\Dots"},
        {"C:\\Pelm\\ ", "C:\\Pelm"},    // a last name of blanks goes with its separator
        {"C:\\Pelm\\. .", "C:\\Pelm"},  // and one of dots and blanks
        {"C:\\Pelm/...", "C:\\Pelm"},
        {"C:\\ ", "C:\\"},  // never the drive's root separator
        {"\\ ", "\\"},
        {" ", ""},
        {"C:\\Pelm.\\App.", "C:\\Pelm\\App"},  // another name loses one dot
        {"C:\\Pelm..\\App", "C:\\Pelm.\\App"},
        {"C:\\Pelm \\App", "C:\\Pelm \\App"},        // and keeps its blanks
        {"C:\\Pelm\\App \\", "C:\\Pelm\\App \\"},    // a separator follows: not the last name
        {"C:\\Pelm\\..\\App", "C:\\Pelm\\..\\App"},  // "." and ".." are no names
        {"C:\\Pelm\\..", "C:\\Pelm\\.."},
        {"C:\\Pelm\\.", "C:\\Pelm\\."},
        {"C:\\Pelm\\Caf\xE9 ", "C:\\Pelm\\Caf\xE9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[kPathSize];
        ASSERT_TRUE(NormaliseTargetNames(c.typed, out, sizeof out)) << c.typed;
        EXPECT_EQ(std::string(out), c.named) << "typed '" << c.typed << "'";
    }
}

TEST(TargetNames, APathThatDoesNotFitIsRefusedNotCut) {
    const std::string fits(kPathSize - 1, 'a');
    char out[kPathSize] = "untouched";
    EXPECT_TRUE(NormaliseTargetNames(fits.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), fits);
    const std::string longer = fits + "b";
    EXPECT_FALSE(NormaliseTargetNames(longer.c_str(), out, sizeof out));
    EXPECT_EQ(out[0], '\0');
    EXPECT_FALSE(NormaliseTargetNames(nullptr, out, sizeof out));
}

}  // namespace
