// Runs the prerequisite checks in a process of its own, answering every box with OK, and
// prints "result <r> isNT <n>" and one "box <caption>" line per box shown.
#include <cstdint>
#include <cstdio>

#include "system/prerequisites.h"
#include "tests/registry/box_answerer.h"

int main() {
    std::int32_t isNT = 7;
    int result = 0;
    std::vector<pg::test::ShownBox> boxes;
    {
        pg::test::BoxAnswerer answerer;
        result = CheckPrerequisites(nullptr, &isNT);
        boxes = answerer.Boxes();
    }
    std::printf("result %d isNT %d\n", result, static_cast<int>(isNT));
    for (const auto& box : boxes) std::printf("box %s\n", box.caption.c_str());
    return 0;
}
