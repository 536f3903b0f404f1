/*
 * Tests the restart without ever calling the real Reboot: one test walks the four combinations of
 * root and sandbox through WhyRebootIsRefused, the other installs a fake and checks that
 * GetSystemPower hands it out and then returns to the real object.
 */
#include "platform/system_power.h"

#include <gtest/gtest.h>

#include "platform/privileges.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

// Never calls the real Reboot: only the decision it would take is examined.
TEST(SystemPower, TheRealRestartIsRefusedUnlessRootOutsideASandbox) {
  testing_support::ScopedEnv env;
  struct Case {
    bool elevated;
    std::optional<std::string> sandbox;
    bool refused;
  } cases[] = {
      {false, std::nullopt, true},
      {true, "/tmp/sandbox", true},
      {false, "/tmp/sandbox", true},
      {true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SetElevatedForTesting(c.elevated);
    env.Set("QUILLAR_SANDBOX", c.sandbox);
    EXPECT_EQ(WhyRebootIsRefused().has_value(), c.refused) << c.elevated << " " << c.sandbox.value_or("-");
  }
  // Puts back whatever elevation the process had, so later tests do not see the forced value.
  SetElevatedForTesting(std::nullopt);
}

TEST(SystemPower, AFakeTakesThePlaceOfTheRealRestart) {
  struct Fake : SystemPower {
    int reboots = 0;
    // Counts each call; the pre-increment makes the result true from the first call on.
    bool Reboot() override { return ++reboots > 0; }
  } fake;
  // Taken before the fake is installed, so the last check can prove that null restores exactly
  // this object.
  SystemPower* real = &GetSystemPower();
  SetSystemPowerForTesting(&fake);
  EXPECT_TRUE(GetSystemPower().Reboot());
  EXPECT_EQ(fake.reboots, 1);
  SetSystemPowerForTesting(nullptr);
  EXPECT_EQ(&GetSystemPower(), real);
}

}  // namespace
}  // namespace platform
