// Bounded path joins: the longest path that fits is made whole, one character more is refused
// without writing past the buffer, and a join may read from its own output.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/paths.h"

namespace {

TEST(JoinPath, FillsTheBufferExactlyAndRefusesOneMore) {
    const std::string folder = "C:\\" + std::string(200, 'f');
    char out[kPathSize];

    // The folder has 203 characters, so 299 - 203 - 1 leaves 95 for the name; with the terminator
    // the buffer is full to its last byte.
    const std::string fits(299 - folder.size() - 1, 'n');
    ASSERT_TRUE(JoinFolderAndName(out, folder.c_str(), fits.c_str()));
    EXPECT_EQ(std::string(out), folder + "\\" + fits);
    EXPECT_EQ(std::string(out).size(), 299u);

    const std::string tooLong = fits + "n";
    EXPECT_FALSE(JoinFolderAndName(out, folder.c_str(), tooLong.c_str()));
    // A refusal leaves an empty string, neither a shortened path nor the result of the join
    // before.
    EXPECT_STREQ(out, "");
}

TEST(JoinPath, RefusesAPieceWithoutTerminatorOrNull) {
    // The 8 extra bytes are also x, so a scan that ran past kPathSize would return a larger length
    // than the one expected below.
    char unterminated[kPathSize + 8];
    std::fill(std::begin(unterminated), std::end(unterminated), 'x');
    char out[kPathSize] = "left";
    EXPECT_FALSE(JoinPath(out, {"C:\\", unterminated}));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(JoinPath(out, {"C:\\", nullptr}));
    EXPECT_EQ(PathLength(unterminated), static_cast<std::size_t>(kPathSize));
}

TEST(JoinPath, MayAppendToItsOwnOutput) {
    char group[kPathSize] = "C:\\WINDOWS\\Start Menu\\Programs";
    ASSERT_TRUE(JoinPath(group, {group, "\\Pelm PageGlow"}));
    EXPECT_STREQ(group, "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow");
    // group + 2 skips the old drive, so the rest is read from the very buffer being written.
    ASSERT_TRUE(JoinPath(group, {"D:", group + 2}));
    EXPECT_STREQ(group, "D:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow");
}

TEST(JoinPath, KeepsTheSeparatorsItIsGiven) {
    char out[kPathSize];
    // JoinPath adds no separator of its own, while JoinFolderAndName puts in one backslash, even
    // after a folder written with slashes.
    ASSERT_TRUE(JoinPath(out, {"C:\\Program Files\\Pelm\\Pageglow", "/Backgrounds", "/", "Bark"}));
    EXPECT_STREQ(out, "C:\\Program Files\\Pelm\\Pageglow/Backgrounds/Bark");
    ASSERT_TRUE(JoinFolderAndName(out, "D:\\Setup/Backgrounds", "Bark.jpg"));
    EXPECT_STREQ(out, "D:\\Setup/Backgrounds\\Bark.jpg");
}

}  // namespace
