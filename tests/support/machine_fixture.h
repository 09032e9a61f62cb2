// A fresh machine root in a temporary folder for every test, and small helpers to prepare
// and inspect real files in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/tuning.h"

namespace pg::test {

// The two stacks the stand-in runs on: every tuning switch on, and every one off.
struct Stack {
    const char* name;
    tuning::Switches switches;
};
inline constexpr Stack kTunedStack{"Tuned", tuning::Tuned()};
inline constexpr Stack kPlainStack{"Plain", tuning::Plain()};
inline void PrintTo(const Stack& stack, std::ostream* out) {
    *out << stack.name;
}

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The switches the machine is opened with: the environment's, unless a suite says.
    virtual tuning::Switches Switches() const { return tuning::FromEnvironment(); }
    // Opens the same machine root again with other switches, as a new process would.
    void Reopen(const tuning::Switches& switches);

    // The temporary folder of this test (the machine root is root() = tmp()/machine).
    const std::string& tmp() const { return tmp_; }
    const std::string& root() const { return root_; }

    // Host path of a machine path, e.g. host("C:\\WINDOWS").
    std::string host(const std::string& machinePath) const;
    // Machine path of a host file or folder; the folder that holds one outside the machine
    // gets a drive, as the installer's medium does (tmp()/medium becomes D:\\medium).
    std::string onMachine(const std::string& hostPath) const;

  private:
    std::string tmp_;
    std::string root_;
};

// A suite run on both stacks (OnBothStacksOf<its base>): its cases are TEST_P, and
// PG_ON_BOTH_STACKS(Suite) follows them.
// A case written as TEST_F in such a suite runs once, on the environment's switches.
template <class Base>
class OnBothStacksOf : public Base, public ::testing::WithParamInterface<Stack> {
  protected:
    tuning::Switches Switches() const override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (test == nullptr || test->value_param() == nullptr) return Base::Switches();
        return this->GetParam().switches;
    }
};
using MachineStacksTest = OnBothStacksOf<MachineTest>;
inline std::string StackName(const ::testing::TestParamInfo<Stack>& stack) {
    return stack.param.name;
}
#define PG_ON_BOTH_STACKS(suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Stacks, suite,                                                       \
                             ::testing::Values(::pg::test::kTunedStack, ::pg::test::kPlainStack), \
                             ::pg::test::StackName)

// A suite with values of its own, run on both stacks: its parameters are (value, stack), as
// OnBothStacks(values) makes them, and Value() is the suite's own.
template <class T>
class MachineStacksTestWith : public MachineTest,
                              public ::testing::WithParamInterface<std::tuple<T, Stack>> {
  protected:
    tuning::Switches Switches() const override { return std::get<1>(this->GetParam()).switches; }
    const T& Value() const { return std::get<0>(this->GetParam()); }
};
template <class Generator>
auto OnBothStacks(Generator values) {
    return ::testing::Combine(values, ::testing::Values(kTunedStack, kPlainStack));
}
// Names such cases by their number and stack ("3Plain").
inline std::string NumberOnStack(const ::testing::TestParamInfo<std::tuple<int, Stack>>& each) {
    return std::to_string(std::get<0>(each.param)) + std::get<1>(each.param).name;
}

// Real-file helpers on host paths.
void WriteHostFile(const std::string& hostPath, const std::string& content);
std::string ReadHostFile(const std::string& hostPath);
bool HostExists(const std::string& hostPath);
bool HostIsDir(const std::string& hostPath);
void MakeHostDirs(const std::string& hostPath);
// Sets the last-write time, in seconds since the Unix epoch.
void SetHostMTime(const std::string& hostPath, std::int64_t unixSeconds);
std::int64_t HostMTime(const std::string& hostPath);

// The build folder (PGSETUP_BUILD_DIR, set by ctest).
std::string BuildDir();

}  // namespace pg::test
