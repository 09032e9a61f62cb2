// Icon art of the wizard (placeholder shapes until the real art lands).
#include "wizard/resources.h"

namespace {

const COLORREF kPalette[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

#define ROW_FULL "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"
const char* const kPageRows[32] = {
    ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL,
    ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL,
    ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL,
    ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL, ROW_FULL};
#undef ROW_FULL
#define ROW_DOT "................................"
const char* const kBulletRows[32] = {
    ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT,
    ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT,
    ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT,
    ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT, ROW_DOT};
#undef ROW_DOT

}  // namespace

const ICONDEF kPageIcon = {IDI_PAGE, 32, 32, kPalette, kPageRows};
const ICONDEF kBulletIcon = {IDI_BULLET, 32, 32, kPalette, kBulletRows};
