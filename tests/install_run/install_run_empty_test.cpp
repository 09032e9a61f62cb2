// A table of zero records: nothing is placed, the bar is never drawn, and the run goes straight
// on to completion with no failure class set.
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "engine/manifest.h"
#include "tests/install_run/run_harness.h"
#include "tests/support/machine_fixture.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

class EmptyTable : public pg::test::OnBothStacksOf<MachineTest> {};

TEST_P(EmptyTable, PlacesNothingAndCompletes) {
    ASSERT_EQ(g_manifestCount, 0);
    EXPECT_EQ(g_progressTotal, 0);
    g_progressPos.store(0);
    std::snprintf(g_targetDir, sizeof g_targetDir, "%s", "C:\\Program Files\\Pelm\\Pageglow");
    MakeHostDirs(host(g_targetDir));  // made by the Confirm page before any run
    RunRecord run = RunOnPage(tmp() + "/medium", g_targetDir);
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();  // no failure question
    EXPECT_EQ(g_progressPos.load(), 0);
    // Straight from the start to the completion phase: no record's name, no copy text.
    const std::vector<std::string> start = {
        "A:Beginning Install",   "A:Searching for system directory",
        "S:C:\\WINDOWS\\SYSTEM", "A:Searching for font directory",
        "S:C:\\WINDOWS\\Fonts",  "S: "};
    std::vector<std::string> lines = run.Lines();
    ASSERT_GE(lines.size(), start.size());
    lines.resize(start.size());
    EXPECT_EQ(lines, start);
}

TEST_P(EmptyTable, NeverDrawsTheBar) {
    // No target folder: the completion phase warns that it cannot write the uninstall file, and
    // the page is still up to be looked at.
    std::snprintf(g_targetDir, sizeof g_targetDir, "%s", "C:\\Program Files\\Pelm\\Pageglow");
    std::string bar = "<not looked at>";
    RunRecord run = RunOnPage(tmp() + "/medium", g_targetDir, [&](const pg::ui::WindowView& w) {
        for (const pg::ui::WindowView& page : pg::ui::Snapshot()) {
            if (page.hwnd != w.owner) continue;
            for (const pg::ui::ControlView& c : page.controls) {
                if (c.id == IDC_PROGRESSBAR) bar = c.paint.empty() ? "" : "drawn";
            }
        }
        DefaultResponse(w);
    });
    EXPECT_EQ(run.result, 1);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(bar, "");
}

PG_ON_BOTH_STACKS(EmptyTable);

}  // namespace
}  // namespace pg::test
