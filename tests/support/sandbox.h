// Test helpers: a private folder tree standing in for the user's home and the machine's
// folders, environment overrides restored at scope end, and small file helpers.
//
// Environment changes are process-wide: make them before a test starts its threads.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace testing_support {

// Sets (or, with nullopt, unsets) environment variables; restores the old values on destruction.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder with home/ (HOME, Documents) and machine/ (QUILLAR_SANDBOX), deleted with
// everything in it on destruction. The XDG variables are cleared so the defaults below home/
// apply.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  std::string home() const { return root_ + "/home"; }
  std::string documents() const { return home() + "/Documents"; }
  std::string machine() const { return root_ + "/machine"; }
  ScopedEnv& env() { return env_; }

 private:
  std::string root_;
  ScopedEnv env_;
};

// A fresh empty folder, deleted with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);  // creates parent folders
void RemoveTree(const std::string& path);

// An X display socket "X<number>" in sockets (made a sticky, world-writable folder like
// /tmp/.X11-unix when missing), owned by uid; for the tests of who the desktop user is, which
// point QUILLAR_X11_SOCKET_DIR at such a folder and never at the real one. False (with a test
// failure) when it cannot be made.
bool MakeDisplaySocket(const std::string& sockets, const std::string& number, unsigned uid);

}  // namespace testing_support
