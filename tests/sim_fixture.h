// A fresh simulated OS for every test, installed as the seam, with the
// program-wide state reset.
#ifndef QVA_TESTS_SIM_FIXTURE_H_
#define QVA_TESTS_SIM_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "run/settings.h"
#include "system/window.h"


class SimTest : public ::testing::Test {
 protected:
  SimTest() {
    platform::SetOs(&os_);
    gSettings = Settings();
    gWindow.reset();
    gWindows.reset();
  }
  ~SimTest() override {
    gWindow.reset();
    gWindows.reset();
    platform::SetOs(nullptr);
  }

  // Another untouched OS for one row of a table, installed in place of the
  // fixture's own; it lives as long as the test, so nothing is left
  // pointing at a destroyed one when an assertion ends the test early.
  sim::SimOs& FreshOs() {
    extra_.push_back(std::make_unique<sim::SimOs>());
    platform::SetOs(extra_.back().get());
    gSettings = Settings();
    return *extra_.back();
  }

  // Stores one setting the way the main application does.
  void Store(const std::string& key, const std::string& text) {
    os_.PutString(platform::kHkeyCurrentUser, kSettingsKey, key, text);
  }

  sim::SimOs os_;

 private:
  std::vector<std::unique_ptr<sim::SimOs>> extra_;
};

#endif  // QVA_TESTS_SIM_FIXTURE_H_
