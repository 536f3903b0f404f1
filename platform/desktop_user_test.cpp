#include "platform/desktop_user.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "platform/privileges.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr std::uint32_t kNobody = 65534;
constexpr std::uint32_t kDaemon = 1;  // Debian's fixed uid of the account "daemon"

// The value a started program gets for a variable, or "<absent>".
std::string Change(const DesktopUser& user, const std::string& name) {
  std::string result = "<absent>";
  for (const auto& [key, value] : user.environment_changes) {
    if (key == name) result = value.value_or("<absent>");
  }
  return result;
}

// A socket folder and a loginctl of the test's own: nothing here reads the machine's
// /tmp/.X11-unix or asks the machine's logind.
class DesktopUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID", "DISPLAY", "WAYLAND_DISPLAY"}) env_.Set(name, std::nullopt);
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(sockets());
    env_.Set("QUILLAR_SYSTEM_BIN_DIR", bin());
    env_.Set("QUILLAR_X11_SOCKET_DIR", sockets());
    ::chmod(temp_.path().c_str(), 0755);
    ::chmod(sockets().c_str(), 01777);
  }
  void TearDown() override { SetElevatedForTesting(std::nullopt); }

  std::string bin() const { return temp_.path() + "/bin"; }
  std::string sockets() const { return temp_.path() + "/X11"; }

  // loginctl answering from a table: "id uid active type display seat class" per session.
  void Logind(const std::vector<std::string>& sessions) {
    std::string list;
    std::string script = "#!/bin/sh\ncase \"$1 $2\" in\n";
    for (const auto& s : sessions) {
      std::istringstream in(s);
      std::string id, uid, active, type, display, seat, klass;
      in >> id >> uid >> active >> type >> display >> seat >> klass;
      if (display == "-") display.clear();
      if (seat == "-") seat.clear();
      list += id + " " + uid + " someone " + seat + "\n";
      script += "\"show-session " + id + "\") printf 'User=" + uid + "\\nActive=" + active + "\\nType=" + type +
                "\\nDisplay=" + display + "\\nSeat=" + seat + "\\nClass=" + klass + "\\n';;\n";
    }
    WriteFileText(temp_.path() + "/sessions", list);
    script += "\"list-sessions --no-legend\") cat '" + temp_.path() + "/sessions';;\n*) exit 1;;\nesac\n";
    WriteFileText(bin() + "/loginctl", script);
    ::chmod((bin() + "/loginctl").c_str(), 0755);
  }

  // A socket of the display number in the test's socket folder, owned by uid.
  void DisplaySocket(const std::string& number, std::uint32_t uid) {
    ASSERT_TRUE(testing_support::MakeDisplaySocket(sockets(), number, uid));
  }

  TempDir temp_;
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
  env_.Set("QUILLAR_ROOT_SECRET", "root's own");
  env_.Set("LANG", "de_DE.UTF-8");
  struct Case {
    std::optional<std::string> pkexec_uid;
    std::optional<std::string> sudo_uid;
    std::string how_found;
  };
  // The account "daemon": other tests start programs of nobody with a display at the same time,
  // and a session process of the chosen user would lend it its LANG.
  const std::string daemon = std::to_string(kDaemon);
  const Case cases[] = {
      {daemon, std::nullopt, "PKEXEC_UID"}, {std::nullopt, daemon, "SUDO_UID"},
      {daemon, "0", "PKEXEC_UID"},          {"0", daemon, "SUDO_UID"},  // root is never the desktop user by these
      {"4000000000", daemon, "SUDO_UID"},                               // no such user
      {daemon + "x", daemon, "SUDO_UID"},                               // not a number
  };
  for (const auto& c : cases) {
    env_.Set("PKEXEC_UID", c.pkexec_uid);
    env_.Set("SUDO_UID", c.sudo_uid);
    std::string why;
    const auto user = FindDesktopUser(&why);
    ASSERT_TRUE(user.has_value()) << why;
    EXPECT_EQ(user->identity.uid, kDaemon);
    EXPECT_EQ(user->identity.name, "daemon");
    EXPECT_EQ(user->how_found, c.how_found);
    // The program's environment is built, not ours with changes.
    EXPECT_EQ(Change(*user, "HOME"), user->home);
    EXPECT_EQ(Change(*user, "USER"), "daemon");
    EXPECT_EQ(Change(*user, "LOGNAME"), "daemon");
    EXPECT_EQ(Change(*user, "PATH"), "/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(Change(*user, "LANG"), "de_DE.UTF-8");
    EXPECT_EQ(Change(*user, "PKEXEC_UID"), "<absent>");
    EXPECT_EQ(Change(*user, "QUILLAR_ROOT_SECRET"), "<absent>");
    EXPECT_EQ(Change(*user, "QUILLAR_SANDBOX"), "<absent>");
  }
}

TEST_F(DesktopUserTest, AsRootTheUserOfTheActiveGraphicalSessionThatLogindReports) {
  SetElevatedForTesting(true);
  struct Case {
    std::vector<std::string> sessions;  // id uid active type display seat class
    std::optional<std::string> display;
    std::optional<std::uint32_t> uid;
    std::string how_found;
  } cases[] = {
      {{"c1 0 no tty - - user", "3 65534 yes x11 :0 seat0 user"},
       std::nullopt,
       kNobody,
       "the active session 3 (logind)"},
      {{"5 65534 yes wayland - seat0 user"}, ":1", kNobody, "the active session 5 (logind)"},
      // Inactive, text-only, greeter and seat-less (remote) sessions are not the desktop.
      {{"1 65534 no x11 :0 seat0 user", "2 65534 yes tty - seat0 user", "3 65534 yes x11 :0 seat0 greeter",
        "4 65534 yes x11 :5 - user"},
       ":0",
       std::nullopt,
       ""},
      // The session of our display wins over another seat's.
      {{"7 0 yes x11 :0 seat1 user", "8 65534 yes x11 :2 seat0 user"}, ":0", 0, "the active session 7 (logind)"},
      {{"7 0 yes x11 :0 seat1 user", "8 65534 yes x11 :2 seat0 user"}, ":2", kNobody, "the active session 8 (logind)"},
      // Root's own session is active: the program runs as root, as every program there does.
      {{"9 0 yes x11 :0 seat0 user"}, ":0", 0, "the active session 9 (logind)"},
  };
  for (const auto& c : cases) {
    Logind(c.sessions);
    env_.Set("DISPLAY", c.display);
    std::string why;
    const auto user = FindDesktopUser(&why);
    ASSERT_EQ(user.has_value(), c.uid.has_value()) << c.sessions.front() << ": " << why;
    if (!user) {
      EXPECT_NE(why.find("no desktop user was found"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(user->identity.uid, *c.uid) << c.sessions.front();
    EXPECT_EQ(user->how_found, c.how_found);
  }
}

TEST_F(DesktopUserTest, AsRootTheDisplayCountsOnlyWhenItIsRootsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of root and of another user needs root";
  SetElevatedForTesting(true);
  Logind({});  // logind knows no session
  env_.Set("DISPLAY", ":97");
  DisplaySocket("97", 0);
  std::string why;
  auto user = FindDesktopUser(&why);
  ASSERT_TRUE(user.has_value()) << why;
  EXPECT_EQ(user->identity.uid, 0u);
  EXPECT_EQ(user->how_found, "root's own display :97");
  EXPECT_EQ(Change(*user, "DISPLAY"), ":97");

  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"a socket folder that is not sticky", [&] { ::chmod(sockets().c_str(), 0777); }},
      {"a socket folder of another user", [&] { ::chown(sockets().c_str(), kNobody, kNobody); }},
      {"a plain file in place of the socket",
       [&] {
         std::filesystem::remove(sockets() + "/X97");
         WriteFileText(sockets() + "/X97", "");
       }},
      {"a link to root's socket",
       [&] {
         std::filesystem::remove(sockets() + "/X97");
         DisplaySocket("98", 0);
         std::filesystem::create_symlink(sockets() + "/X98", sockets() + "/X97");
       }},
      {"another display", [&] { env_.Set("DISPLAY", ":96"); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(sockets());
    std::filesystem::create_directories(sockets());
    ::chmod(sockets().c_str(), 01777);
    env_.Set("DISPLAY", ":97");
    DisplaySocket("97", 0);
    c.spoil();
    user = FindDesktopUser(&why);
    EXPECT_FALSE(user.has_value()) << c.what;
    EXPECT_NE(why.find("not root's own"), std::string::npos) << why;
  }
}

TEST_F(DesktopUserTest, WhatAnyLocalUserCanMakeNeverChoosesTheDesktopUser) {
  if (geteuid() != 0) GTEST_SKIP() << "starting a process of another user needs root";
  SetElevatedForTesting(true);
  Logind({});
  // Another user's socket in the sticky folder, and that user's process naming the display.
  env_.Set("DISPLAY", ":97");
  DisplaySocket("97", kNobody);
  int error = 0;
  auto session = ChildProcess::Start({.argv = {"sleep", "30"},
                                      .environment_changes = {{"DISPLAY", ":97"}},
                                      .run_as = UserIdentity{kNobody, kNobody, "nobody"}},
                                     &error);
  ASSERT_NE(session, nullptr) << error;
  std::string why;
  const auto user = FindDesktopUser(&why);
  session->Terminate();
  session->Wait();
  EXPECT_FALSE(user.has_value()) << user->how_found;
  EXPECT_NE(why.find("belongs to user 65534"), std::string::npos) << why;
}

TEST_F(DesktopUserTest, TheSessionVariablesComeFromTheChosenUsersOwnSession) {
  if (geteuid() != 0) GTEST_SKIP() << "starting a process of another user needs root";
  SetElevatedForTesting(true);
  env_.Set("PKEXEC_UID", std::to_string(kNobody));
  // A display of this test's own: other tests run processes of nobody on :97 at the same time,
  // and the session is the one whose display is ours.
  env_.Set("DISPLAY", ":95");
  env_.Set("XAUTHORITY", "/root/.Xauthority");
  int error = 0;
  auto session =
      ChildProcess::Start({.argv = {"sleep", "30"},
                           .environment_changes = {{"DISPLAY", ":95"},
                                                   {"XAUTHORITY", "/tmp/session-xauthority"},
                                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/session-bus"},
                                                   {"XDG_RUNTIME_DIR", "/tmp/session-runtime"},
                                                   {"LANG", "ja_JP.UTF-8"}},
                           .run_as = UserIdentity{kNobody, kNobody, "nobody"}},
                          &error);
  ASSERT_NE(session, nullptr) << error;
  const auto user = FindDesktopUser();
  session->Terminate();
  session->Wait();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->identity.uid, kNobody);
  EXPECT_EQ(Change(*user, "DISPLAY"), ":95");
  EXPECT_EQ(Change(*user, "XAUTHORITY"), "/tmp/session-xauthority");
  EXPECT_EQ(Change(*user, "DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/session-bus");
  EXPECT_EQ(Change(*user, "XDG_RUNTIME_DIR"), "/tmp/session-runtime");
  EXPECT_EQ(Change(*user, "LANG"), "ja_JP.UTF-8");
}

}  // namespace
}  // namespace platform
