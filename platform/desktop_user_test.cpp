#include "platform/desktop_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/privileges.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

constexpr std::uint32_t kNobody = 65534;

// What the changes do to a variable: its new value, "<removed>", or "<kept>".
std::string Change(const DesktopUser& user, const std::string& name) {
  std::string result = "<kept>";
  for (const auto& [key, value] : user.environment_changes) {
    if (key == name) result = value.value_or("<removed>");
  }
  return result;
}

class DesktopUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID", "DISPLAY", "WAYLAND_DISPLAY"}) env_.Set(name, std::nullopt);
  }
  void TearDown() override { SetElevatedForTesting(std::nullopt); }
  ScopedEnv env_;
};

TEST_F(DesktopUserTest, WithoutElevationItIsTheUserWeRunAs) {
  SetElevatedForTesting(false);
  env_.Set("PKEXEC_UID", std::to_string(kNobody));
  const auto user = FindDesktopUser();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->identity.uid, getuid());
  EXPECT_TRUE(user->environment_changes.empty());
}

TEST_F(DesktopUserTest, AsRootTheUserWhoAskedForTheElevation) {
  SetElevatedForTesting(true);
  struct Case {
    std::optional<std::string> pkexec_uid;
    std::optional<std::string> sudo_uid;
    std::string how_found;
  } cases[] = {
      {"65534", std::nullopt, "PKEXEC_UID"},
      {std::nullopt, "65534", "SUDO_UID"},
      {"65534", "0", "PKEXEC_UID"},
      {"0", "65534", "SUDO_UID"},           // root is never the desktop user
      {"4000000000", "65534", "SUDO_UID"},  // no such user
      {"65534x", "65534", "SUDO_UID"},      // not a number
  };
  for (const auto& c : cases) {
    env_.Set("PKEXEC_UID", c.pkexec_uid);
    env_.Set("SUDO_UID", c.sudo_uid);
    std::string why;
    const auto user = FindDesktopUser(&why);
    ASSERT_TRUE(user.has_value()) << why;
    EXPECT_EQ(user->identity.uid, kNobody);
    EXPECT_EQ(user->identity.name, "nobody");
    EXPECT_EQ(user->how_found, c.how_found);
    EXPECT_EQ(Change(*user, "HOME"), user->home);
    EXPECT_EQ(Change(*user, "USER"), "nobody");
    EXPECT_EQ(Change(*user, "LOGNAME"), "nobody");
    EXPECT_EQ(Change(*user, "PKEXEC_UID"), "<removed>");
    EXPECT_EQ(Change(*user, "SUDO_UID"), "<removed>");
  }
}

TEST_F(DesktopUserTest, AsRootTheOwnerOfTheGraphicalSession) {
  if (geteuid() != 0) GTEST_SKIP() << "starting a session process of another user needs root";
  // A process of "nobody" on a display of its own stands for the user's desktop session.
  env_.Set("DISPLAY", ":97");
  int error = 0;
  ChildProcessOptions options{.argv = {"sleep", "30"},
                              .environment_changes = {{"DISPLAY", ":97"},
                                                      {"XAUTHORITY", "/tmp/session-xauthority"},
                                                      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/session-bus"},
                                                      {"XDG_RUNTIME_DIR", "/tmp/session-runtime"}},
                              .run_as = UserIdentity{kNobody, kNobody, "nobody"}};
  auto session = ChildProcess::Start(options, &error);
  ASSERT_NE(session, nullptr) << error;
  const auto user = FindDesktopUser();
  session->Terminate();
  session->Wait();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->identity.uid, kNobody);
  EXPECT_EQ(user->how_found, "the graphical session of process " + std::to_string(session->pid()));
  EXPECT_EQ(Change(*user, "DISPLAY"), ":97");
  EXPECT_EQ(Change(*user, "XAUTHORITY"), "/tmp/session-xauthority");
  EXPECT_EQ(Change(*user, "DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/session-bus");
  EXPECT_EQ(Change(*user, "XDG_RUNTIME_DIR"), "/tmp/session-runtime");
}

}  // namespace
}  // namespace platform
