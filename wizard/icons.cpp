// Icon art of the wizard: 32 x 32 pixels in the 16 standard colours.
#include "wizard/resources.h"

namespace {

// The standard 16-colour palette; a row's hex digit picks the colour, '.' is transparent.
const COLORREF kPalette[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// 102, the page icon: a page of the web, glowing, with the globe in front of it.
// clang-format off
const char* const kPageRows[32] = {
    "..............3.....B...B...B...",
    "...............BB....BBBBBBB....",
    ".................BB.BB.....BB.BB",
    "....000000000000...BB.......BB..",
    "....0FFFFFFFFFF00..B.........B..",
    "....0FFFFFFFFFF070.B.........B..",
    "....0FFFFFFFFFF0770B.........BBB",
    "....0FF444444FF07770.........B..",
    "....0FFFFFFFFFF000000........B..",
    "....0FFFFFFFFFFFFFFF0.......BB..",
    "....0FF8888F888888FF0B.....BB.BB",
    "....0FFFFFFFFFFFFFFF0BBBBBBB....",
    "....0FFFFFFFFFFFF4444444B...B...",
    "....0FF8F88888844CCCCCCC44..B...",
    "....0FFFFFFFFF44CCCCCCCAA44.B...",
    "....0FFFFFFFF4AAFFACCCAAAAC4.B..",
    "....0FF8888844AFFAACCAAAAAC44.3.",
    "....0FFFFFFF4AAFAAAACCAAAACC4...",
    "....0FFFFFF4CAAAAAAACCAAACCCC4..",
    "....0FFFFFF4CAAAAAAACCCCCCCCC4..",
    "....0FFFFFF4CAAAAAAACCCCCCCCC4..",
    "....0FFFFFF4EEEAAAAAAEAAAAAE44..",
    "....0FFFFFF4CCCAAAAAACAAAAA244..",
    "....0FFFFFF4CCCAAAAAAAAAAA2244..",
    "....0FFFFFF4CCCCAAAAACAAA22244..",
    "....0FFFFFFF4CCCCAACCCAA22224...",
    "....0FFFFFFF44CCCCCCAAA222244...",
    "....0FFFFFFFF4CCCCCCAA244444....",
    "....000000000044CCCCA224444.....",
    "...............44CCC424444......",
    ".................4444444........",
    "................................",
};
// clang-format on

// 112, the bullet: a round ball lit from the upper left, near the top of the icon so that
// it sits beside the first line of the text it marks.
// clang-format off
const char* const kBulletRows[32] = {
    "....................44444.......",
    "...................4EFECC4......",
    "..................4EFFECCC4.....",
    "..................4EFECCCC4.....",
    "..................4EECCCCC4.....",
    "..................4CCCCCC44.....",
    "..................4CCCCC444.....",
    "...................4CC4444......",
    "....................44444.......",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};
// clang-format on

}  // namespace

const ICONDEF kPageIcon = {IDI_PAGE, 32, 32, kPalette, kPageRows};
const ICONDEF kBulletIcon = {IDI_BULLET, 32, 32, kPalette, kBulletRows};
