/*
 * Implements the test helpers: unique temporary folders made by mkdtemp, an environment override
 * that remembers each variable's first value, a sandbox tree that HOME and QUILLAR_SANDBOX point
 * into, file read and write helpers, and a bound X display socket file. In Sandbox the destructor
 * body runs RemoveTree before the env_ member is destroyed, so the tree is gone before the old
 * variables come back.
 */
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {
namespace {

// Uses TMPDIR when it is set and non-empty, otherwise /tmp. mkdtemp replaces the trailing six X's
// in place, which is why the template is a writable string. On failure it records a test failure
// and returns an empty path, which RemoveTree then ignores.
std::string MakeTempDir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << templ;
    return "";
  }
  return templ;
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first Set of a name saves the old value, so setting one variable twice still restores
  // the value it had before the first call. A variable that was unset is saved as nullopt and is
  // unset again.
  if (!saved_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

Sandbox::Sandbox() : root_(MakeTempDir("quillar-sandbox-")) {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(machine());
  env_.Set("HOME", home());
  env_.Set("QUILLAR_SANDBOX", machine());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR",
                           "XDG_DESKTOP_DIR", "ProgramW6432", "QUILLAR_REGISTRY_DIR"}) {
    env_.Set(name, std::nullopt);
  }
}

Sandbox::~Sandbox() { RemoveTree(root_); }

TempDir::TempDir() : path_(MakeTempDir("quillar-test-")) {}

TempDir::~TempDir() { RemoveTree(path_); }

// A file that cannot be opened yields an empty string, because nothing is copied out of the failed
// stream.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  // Every error is left in ec and not thrown. Owner permissions are added to the root and to each
  // entry below it, so remove_all can enter and empty folders that a test made read-only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // Read-only folders left by a test must not keep their contents alive.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped so that the permission change never reaches a target outside the tree.
    if (it->is_symlink(ec)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

bool MakeDisplaySocket(const std::string& sockets, const std::string& number, unsigned uid) {
  if (!std::filesystem::exists(sockets)) {
    std::filesystem::create_directories(sockets);
    ::chmod(sockets.c_str(), 01777);
  }
  const std::string path = sockets + "/X" + number;
  sockaddr_un address{};
  // sun_path must also hold the terminating zero that the memcpy below copies, hence >= and not >.
  if (path.size() >= sizeof(address.sun_path)) {
    ADD_FAILURE() << "socket path too long: " << path;
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ADD_FAILURE() << "socket: " << path;
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Binding creates the socket file. Only that file and its owner are needed, so the descriptor is
  // closed right away and the file stays in place.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  // lchown changes the owner of the socket file itself and follows no link. Both a failed bind and
  // a failed lchown report a failure.
  if (!bound || ::lchown(path.c_str(), uid, uid) != 0) {
    ADD_FAILURE() << "cannot make the display socket " << path;
    return false;
  }
  return true;
}

}  // namespace testing_support
