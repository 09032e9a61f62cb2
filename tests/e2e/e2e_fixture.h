// A fresh machine root per test, the setup run on it, and helpers to read its transcript.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/install_checks.h"
#include "tests/e2e/setup_process.h"
#include "tests/support/machine_fixture.h"

namespace pg::e2e {

class E2eTest : public pg::test::MachineTest {
  protected:
    // Runs the setup on this test's machine root; the run's files go to a folder of its own.
    SetupResult RunSetup(const std::vector<std::string>& script, View view = View::None,
                         const std::string& winver = "", const std::string& program = "");

    // The saved folder and the program group are absent, and so is the target folder.
    void ExpectNothingInstalled(const std::string& target = kDefaultTarget);

    // The target tree, the system directory, the fonts, the links and PG.UNI of a completed
    // run into target, with PG.UNI holding exactly the blocks given.
    void ExpectInstalled(const std::string& target, const std::string& uninstallFile);

  private:
    int runs_ = 0;
};

// Events of one kind, and the template ids of the pages and dialogs opened, in order.
std::vector<Event> OfKind(const std::vector<Event>& events, const std::string& kind);
std::vector<std::string> Opened(const std::vector<Event>& events);
// The texts control id of template id was given, in order.
std::vector<std::string> TextsOf(const std::vector<Event>& events, int templateId, int controlId);
// The first and the last of some texts ("" when there are none), and the texts with repeats in a
// row taken out.
std::string First(const std::vector<std::string>& texts);
std::string Last(const std::vector<std::string>& texts);
std::vector<std::string> Changes(const std::vector<std::string>& texts);
bool Contains(const std::vector<Event>& events, const Event& wanted);

// A run that went through: exit code 0 from the setup, and its last event says so.
void ExpectCleanExit(const SetupResult& result);

// Steps that walk through a run of the given length, so that no single wait lasts long: the
// status line shows each of these record names in turn.
std::vector<std::string> WaitThroughRun();

std::string Quoted(const std::string& text);

}  // namespace pg::e2e
