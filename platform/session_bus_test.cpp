// Whose a session bus is, and the start-up decision on the accessibility bridge: as root, only
// a bus of root's own.
#include "platform/session_bus.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

// A listening socket at a path or an abstract name ("@name"), made by a child process running
// as uid; the child is ended with the listener.
class Listener {
 public:
  // Returns only after the child is listening or has failed. The pipe's read blocks until the
  // child writes its byte or exits.
  Listener(const std::string& name, uid_t uid) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      // The gid is changed first because once the uid is dropped, the process may no longer change
      // its gid.
      if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(1);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // A leading '@' marks an abstract name; that byte is then overwritten with the zero byte.
      const bool abstract = name[0] == '@';
      std::memcpy(address.sun_path, name.data(), name.size());
      if (abstract) address.sun_path[0] = '\0';
      // The length includes the terminator for a path but not for an abstract name, the same way
      // ListenerOf computes it.
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
      if (::write(ready[1], "r", 1) != 1) ::_exit(1);
      // The child waits here until the destructor sends SIGKILL.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its write end, so read returns 0 if the child exited without writing. ok_
    // then stays false, as it does when fork failed.
    ok_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~Listener() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

TEST(SessionBus, AsRootTheBridgeStartsOnlyOnABusOfRootsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  testing_support::TempDir temp;
  // Mode 0711 lets the child running as uid 65534 pass through temp to reach its own folder.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
  const std::string others = temp.path() + "/nobody";
  ASSERT_EQ(::mkdir(others.c_str(), 0755), 0);
  // The folder belongs to uid 65534 so that the child running as that uid can bind its socket
  // inside it.
  ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  const std::string roots_path = temp.path() + "/root-bus";
  const std::string others_path = others + "/bus";
  // The pid keeps abstract names apart between runs, since abstract names are not files and are
  // not removed with temp.
  const std::string roots_abstract = "@quillar-test-root-bus-" + std::to_string(::getpid());
  const std::string others_abstract = "@quillar-test-nobody-bus-" + std::to_string(::getpid());
  Listener roots(roots_path, 0);
  Listener users(others_path, 65534);
  Listener roots_named(roots_abstract, 0);
  Listener users_named(others_abstract, 65534);
  // Without all four listeners, the cases below would fail for reasons unrelated to the owner
  // check.
  ASSERT_TRUE(roots.ok() && users.ok() && roots_named.ok() && users_named.ok());

  const std::string root_bus = "unix:path=" + roots_path;
  // ListenerOf ignores the guid key, so this bus is still judged by its path alone.
  const std::string user_bus = "unix:path=" + others_path + ",guid=0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    std::string address;
    unsigned euid;
    bool allowed;
  } cases[] = {
      {"root on a bus of root's own", root_bus, 0, true},
      {"root on root's abstract bus", "unix:abstract=" + roots_abstract.substr(1) + ",guid=00", 0, true},
      {"root on root's bus named with escapes", "unix:path=" + temp.path() + "/root%2dbus", 0, true},
      {"root on another user's bus (sudo -E)", user_bus, 0, false},
      {"root on another user's abstract bus", "unix:abstract=" + others_abstract.substr(1), 0, false},
      {"root on a list whose second bus is another user's", root_bus + ";" + user_bus, 0, false},
      {"root on a bus nobody listens at", "unix:path=" + temp.path() + "/gone", 0, false},
      {"root on a bus over TCP", "tcp:host=127.0.0.1,port=1", 0, false},
      {"root on a bus address that is not one", "garbage", 0, false},
      {"root without a session bus", "", 0, false},
      {"a user on their own bus", user_bus, 65534, true},
      {"a user without a session bus", "", 65534, false},
  };
  // SCOPED_TRACE adds the case's description to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AccessibilityBridgeAllowed(c.address.c_str(), c.euid), c.allowed);
  }
  EXPECT_EQ(SessionBusOwner(root_bus), 0u);
  EXPECT_EQ(SessionBusOwner(user_bus), 65534u);
  // A null address is checked separately, because a std::string in the case table cannot hold
  // null.
  EXPECT_FALSE(AccessibilityBridgeAllowed(nullptr, 0));
}

}  // namespace
}  // namespace platform
