// Seeded installs of the sample medium, each on a fresh machine with random content already
// in the target, cancelled at a random record or with a random platform call failing at a
// random point. Whatever happens:
//   - nothing that existed before the run is gone, and each file holds its old bytes and mode
//     or, replaced, those of the medium's file (a file made writable keeps its bytes);
//   - every file the run copied holds the bytes and mode of the medium's file, and no
//     temporary file of a copy is left;
//   - after a rollback nothing the run journaled is left;
//   - after a commit the uninstall file lists exactly what the run created;
//   - no probe, file, key, module, device context, GDI or COM object is left open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "engine/manifest.h"
#include "engine/placement.h"
#include "journal/uninstall_reader.h"
#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "sample/uninstall/removal.h"
#include "tests/harness/random_target.h"
#include "tests/harness/round_trip_residue.h"
#include "tests/harness/tree_snapshot.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_page.h"
#include "tests/support/tree_bytes.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace fs = std::filesystem;
using namespace pg::harness;

namespace {

constexpr const char* kTarget = "C:\\Program Files\\Pelm\\Pageglow";

// Platform calls that only the forward run makes, so that a rollback is never hit by them.
const char* const kFaultCalls[] = {"CopyFileA",      "CreateDirectoryA", "LoadLibraryA",
                                   "RegSetValueExA", "RegSetKeyValueA",  "CreateFileA",
                                   "WriteFile"};

std::string Canonical(const std::string& hostPath) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(hostPath, ec);
    return ec ? hostPath : p.string();
}

// Answers every box and copy-error dialog the run raises, with seeded random choices.
class Responder {
  public:
    explicit Responder(unsigned seed) : random_(seed), thread_([this] { Loop(); }) {}
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    bool sawUninstallWarning() const { return uninstallWarning_; }

  private:
    void Loop() {
        HWND answered = nullptr;
        std::uint64_t seen = pg::ui::Generation();
        while (!stop_) {
            auto active = pg::ui::ActiveWindow();
            if (active && active->hwnd != answered) {
                if (active->kind == pg::ui::WindowKind::MessageBox) {
                    if (active->boxText.rfind("Couldn't create uninstall file", 0) == 0)
                        uninstallWarning_ = true;
                    int button = IDOK;
                    if ((active->boxType & MB_TYPEMASK) == MB_YESNO)
                        button = std::uniform_int_distribution<int>(0, 2)(random_) ? IDYES : IDNO;
                    if (pg::ui::AnswerBox(active->hwnd, button)) answered = active->hwnd;
                } else if (active->kind == pg::ui::WindowKind::Dialog &&
                           active->templateId == IDD_COPYERROR) {
                    int id = IDC_RETRY + std::uniform_int_distribution<int>(0, 2)(random_);
                    for (const auto& control : active->controls)
                        if (control.id == id && pg::ui::Click(control.hwnd))
                            answered = active->hwnd;
                }
            }
            seen = pg::ui::WaitForChange(seen, std::chrono::milliseconds(50));
        }
    }

    std::mt19937 random_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> uninstallWarning_{false};
    std::thread thread_;
};

// The paths of the newest block of an uninstall file, as host paths.
std::set<std::string> LastBlockPaths(const std::string& machineUni) {
    UninstallFileText uni;
    UninstallReadResult read = ReadUninstallFile(machineUni.c_str(), &uni);
    EXPECT_EQ(read.status, UninstallRead::Read) << read.error;
    EXPECT_TRUE(uni.cutLines.empty());
    std::set<std::string> paths;
    if (uni.blocks.empty()) return paths;
    for (const auto& entry : uni.blocks.back().entries) {
        auto host = pg::machine::ToHost(entry.path);
        if (host) paths.insert(Canonical(*host));
    }
    return paths;
}

// What the wizard sets before a run: the folders, the resources, the two shared values; and
// the target folder, made as the Create question's Yes makes it. False when it cannot be made.
bool PrepareRunGlobals(const std::string& medium) {
    std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kTarget);
    std::snprintf(g_sourceDir, sizeof(g_sourceDir), "%s", medium.c_str());
    g_hInstance = InstanceOfResources(&g_resourceTable);
    g_cancelRequested.store(0, std::memory_order_relaxed);
    g_progressPos.store(0, std::memory_order_relaxed);
    return CreateDirectoryChain(g_targetDir, nullptr, nullptr) != PLACE_FAILED;
}

class Harness : public pg::test::MachineStacksTestWith<int> {};

TEST_P(Harness, RunLeavesTheMachineConsistent) {
    const unsigned seed = static_cast<unsigned>(Value());
    std::mt19937 random(seed);
    const std::string medium = PGSETUP_MEDIUM_DIR;
    ASSERT_TRUE(PrepareRunGlobals(medium));

    const std::string hostTarget = host(kTarget);
    const std::string prepared = FillRandomTarget(random, medium, hostTarget);
    const std::string driveC = Canonical(host("C:\\"));
    const std::string systemDir = Canonical(host("C:\\WINDOWS\\SYSTEM"));
    const std::string fontsDir = Canonical(host("C:\\WINDOWS\\Fonts"));
    const auto before = SnapshotTree(driveC);

    // The event of this run: a cancel at record k, or one failing platform call.
    std::string event;
    std::atomic<int> cancelAfterTexts{-1};
    if (std::uniform_int_distribution<int>(0, 1)(random)) {
        int k = std::uniform_int_distribution<int>(0, g_manifestCount)(random);
        event = "cancel before record " + std::to_string(k + 1);
        if (k == 0) g_cancelRequested.store(1, std::memory_order_relaxed);
        // The status line gets the system and fonts folders, then one name per record
        // placed; the listener runs while the worker waits, so the run sees the flag at
        // the next record's test.
        cancelAfterTexts = 2 + k;
    } else {
        const char* call = kFaultCalls[std::uniform_int_distribution<size_t>(
            0, std::size(kFaultCalls) - 1)(random)];
        int nth = std::uniform_int_distribution<int>(1, 4000)(random);
        event = std::string(call) + " call " + std::to_string(nth) + " fails";
        pg::faults::FailNth(call, nth);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + event + "; target:" + prepared);

    std::atomic<int> statusTexts{0};
    pg::ui::SetEventListener([&](const pg::ui::Event& e) {
        if (e.kind == "text" && e.fields.size() >= 2 && e.fields[1] == "1012" &&
            ++statusTexts == cancelAfterTexts.load())
            g_cancelRequested.store(1, std::memory_order_relaxed);
    });
    INT_PTR result;
    bool uninstallWarning;
    {
        Responder responder(seed * 7919u);
        result = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                 pg::test::RunPageProc, 0);
        pg::ui::JoinCreatedThreads();
        uninstallWarning = responder.sawUninstallWarning();
    }
    pg::ui::SetEventListener(nullptr);
    pg::faults::Reset();
    ASSERT_TRUE(result == 0 || result == 1) << result;

    const auto after = SnapshotTree(driveC);
    static const auto mediumFiles = FilesByName(medium);
    auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    for (const auto& [path, info] : before) {
        auto now = after.find(path);
        if (now == after.end()) {
            ADD_FAILURE() << "gone after the run: " << path;
            continue;
        }
        if (!info.isFile || !now->second.isFile) continue;
        const EntryInfo& file = now->second;
        if (file.content == info.content && file.size == info.size) {
            const bool madeWritable =
                (info.mode & S_IWUSR) == 0 && file.mode == (info.mode | S_IWUSR);
            EXPECT_TRUE(file.mode == info.mode || madeWritable)
                << path << ": mode " << std::oct << info.mode << " became " << file.mode;
        } else if (Canonical(path) != Canonical(hostTarget + "/PG.UNI")) {
            EXPECT_TRUE(IsCopyOf(file, name(path), mediumFiles))
                << path << " holds neither its old bytes nor a whole copy of the medium's";
        }
    }
    for (const auto& path : NewPaths(before, after)) {
        const EntryInfo& file = after.at(path);
        const std::string base = name(path);
        EXPECT_EQ(base.rfind(".pgcopy-", 0), std::string::npos) << "left behind: " << path;
        if (!file.isFile || base == "PG.UNI" || fs::path(path).extension() == ".lnk") continue;
        EXPECT_TRUE(IsCopyOf(file, base, mediumFiles)) << path << " is not a whole copy";
    }

    std::set<std::string> created;  // what the run made that it journals
    for (const auto& path : NewPaths(before, after)) {
        std::string canonical = Canonical(path);
        if (canonical.rfind(systemDir + "/", 0) == 0 || canonical.rfind(fontsDir + "/", 0) == 0)
            continue;  // DLLs and fonts are placed without a journal entry
        created.insert(canonical);
    }
    if (result == 0) {
        for (const auto& path : created) ADD_FAILURE() << "left after the rollback: " << path;
    } else if (!uninstallWarning) {
        std::string uni = Canonical(hostTarget + "/PG.UNI");
        created.erase(uni);
        EXPECT_EQ(LastBlockPaths(std::string(kTarget) + "\\PG.UNI"), created);
    }

    EXPECT_EQ(pg::counters::OpenFindHandles(), 0);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
    EXPECT_EQ(pg::counters::LoadedModules(), 0);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
    EXPECT_EQ(pg::counters::LiveDCs(), 0);
    EXPECT_EQ(pg::counters::LiveGdiObjects(), 0);
    EXPECT_EQ(pg::counters::LiveComObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Harness,
                         pg::test::OnBothStacks(::testing::Range(1, PGSETUP_HARNESS_RUNS + 1)),
                         pg::test::NumberOnStack);

}  // namespace

namespace {

// Installs (maybe twice) onto a machine with the user's own files in and around the target,
// then runs the product's uninstaller: the machine is as before, byte for byte, except for
// the residue above, the files the installs replaced, and the target folder made before them.
class RoundTrip : public pg::test::MachineStacksTestWith<int> {};

TEST_P(RoundTrip, UninstallLeavesTheMachineAsBeforeLessTheResidue) {
    const unsigned seed = static_cast<unsigned>(Value());
    std::mt19937 random(seed);
    const std::string medium = PGSETUP_MEDIUM_DIR;
    ASSERT_TRUE(PrepareRunGlobals(medium));
    const std::string prepared = FillRandomTarget(random, medium, host(kTarget));
    // The user's own files around the target and in the Start menu.
    pg::test::WriteHostFile(host("C:\\Program Files\\Pelm") + "/notes.txt", "mine");
    pg::test::WriteHostFile(host("C:\\WINDOWS\\Start Menu\\Programs") + "/Mine.lnk", "mine");
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());

    const int installs = std::uniform_int_distribution<int>(1, 2)(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(installs) +
                 " install(s); target:" + prepared);
    for (int i = 0; i < installs; ++i) {
        g_cancelRequested.store(0, std::memory_order_relaxed);
        g_progressPos.store(0, std::memory_order_relaxed);
        Responder responder(seed * 7919u + static_cast<unsigned>(i));
        DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, pg::test::RunPageProc,
                        0);
        pg::ui::JoinCreatedThreads();
    }

    RemovalPlan plan;
    if (PlanRemoval(kTarget, &plan)) {
        std::vector<std::string> notRemoved;
        CarryOutRemoval(plan, nullptr, nullptr, &notRemoved);
        // Only folders that hold the user's files, or files the user owns, may stay.
        for (const auto& left : notRemoved)
            EXPECT_NE(left.find("(the folder holds other files)"), std::string::npos) << left;
    }

    const pg::test::TreeBytes after = pg::test::ReadTreeBytes(root());
    const std::string target = host(kTarget).substr(root().size());
    for (const auto& path : pg::test::ChangedPaths(before, after)) {
        if (IsRoundTripResidue(path)) continue;
        const bool wasThere = before.count(path) != 0, isThere = after.count(path) != 0;
        // A file the install replaced stays, as the install left it.
        if (wasThere && isThere && path.rfind(target + "/", 0) == 0) continue;
        // The target folder, made before the run, goes when nothing of the user's is in it.
        if (path == target && wasThere && !isThere) continue;
        ADD_FAILURE() << (wasThere ? (isThere ? "changed: " : "gone: ") : "left: ") << path;
    }
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
    EXPECT_EQ(pg::counters::OpenFindHandles(), 0);
    EXPECT_EQ(pg::counters::OpenKeys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoundTrip,
                         pg::test::OnBothStacks(::testing::Range(1, PGSETUP_HARNESS_RUNS + 1)),
                         pg::test::NumberOnStack);

}  // namespace
