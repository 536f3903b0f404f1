/*
 * Writes the HTML redirect page into a folder that only the page's user may enter, and removes it
 * later. WriteRedirectPage accepts the runtime folder only after OpenOwnFolder confirms its owner
 * and mode. Otherwise it makes a private folder with mkdtemp. It creates the file through the
 * opened folder's descriptor, and when writing for another user it hands both the folder and the
 * file to that user. RemoveRedirectPageLater starts a detached shell that deletes them later. On
 * every failure path, whatever was made is removed.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environment.h"
#include "platform/guid.h"
#include "platform/redirect_page.h"

namespace platform {
namespace {

// why may be null, in which case the message is dropped.
void Say(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

// Escapes the five characters that matter in HTML text and in quoted attributes; for example
// "a=1&b" becomes "a=1&amp;b".
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The folder opened without following a link, when it belongs to uid and nobody else may enter
// it; -1 otherwise.
int OpenOwnFolder(const std::string& folder, uid_t uid) {
  // A relative or empty path is refused outright.
  if (folder.empty() || folder.front() != '/') return -1;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Any group or other permission bit rejects the folder: 0700 passes, 0755 fails (0755 & 077 =
  // 055).
  if (::fstat(fd, &st) != 0 || st.st_uid != uid || (st.st_mode & 077) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The name is 8 hex digits from data1 and 4 from data2, with the highest digit first; for example,
// data1 0x1234ABCD gives "1234abcd".
std::string RandomName() {
  const Guid g = CreateGuid();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "quillar-page-";
  // Each shift moves the next digit into the top nibble that is read.
  for (std::uint32_t v = g.data1, i = 0; i < 8; ++i, v <<= 4) name.push_back(kHex[(v >> 28) & 0xF]);
  for (std::uint32_t v = g.data2, i = 0; i < 4; ++i, v <<= 4) name.push_back(kHex[(v >> 12) & 0xF]);
  return name + ".html";
}

// A write interrupted by a signal is retried; a write that returns 0 counts as a failure, so the
// loop cannot spin.
bool WriteAll(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string RedirectPageText(const std::string& address) {
  const std::string escaped = EscapeHtml(address);
  // The escaped address appears twice: as the target of an immediate refresh and as a link in the
  // body.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + escaped + "\">\n"
         "<title>Quillar</title></head>\n"
         "<body><p><a href=\"" + escaped + "\">" + escaped + "</a></p></body></html>\n";
}

std::optional<RedirectPage> WriteRedirectPage(const std::string& address, const std::optional<UserIdentity>& for_user,
                                              const std::optional<std::string>& runtime_folder, std::string* why) {
  // The runtime folder must belong to this uid to be used.
  const uid_t uid = for_user ? for_user->uid : ::geteuid();
  RedirectPage page;
  // An explicit runtime_folder takes precedence. Otherwise XDG_RUNTIME_DIR is used only when
  // writing for ourselves; for another user the value is empty, so OpenOwnFolder fails and a
  // private folder is made.
  const std::string runtime = runtime_folder.value_or(for_user ? "" : GetNonEmptyEnv("XDG_RUNTIME_DIR").value_or(""));
  std::string folder = runtime;
  int dir = OpenOwnFolder(runtime, uid);
  if (dir < 0) {
    // No runtime folder of the user's: a private folder of its own in the temporary folder. For
    // another user that is the shared /tmp: root's own may be out of the user's reach, and the
    // sticky /tmp lets the user remove the folder once it is theirs.
    const auto tmp = for_user ? std::nullopt : GetNonEmptyEnv("TMPDIR");
    // TMPDIR is used only when it is an absolute path.
    std::string templ = (tmp && tmp->front() == '/' ? *tmp : std::string("/tmp")) + "/quillar-page-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
      Say(why, "cannot make a private folder for the page: " + std::string(std::strerror(errno)));
      return std::nullopt;
    }
    // Recording private_folder here lets every later failure path, and the removal helper, delete
    // it.
    folder = page.private_folder = templ;
    dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The folder is handed to the other user only when one is given.
    if (dir < 0 || (for_user && ::fchown(dir, for_user->uid, for_user->gid) != 0)) {
      Say(why, "cannot prepare " + folder + ": " + std::strerror(errno));
      if (dir >= 0) ::close(dir);
      ::rmdir(folder.c_str());
      return std::nullopt;
    }
  }
  const std::string name = RandomName();
  page.path = folder + "/" + name;
  // openat works relative to the folder that was checked, so a path swapped in afterwards is not
  // followed; O_EXCL refuses a name that already exists.
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // fchmod sets 0600 regardless of the umask. The chain stops at the first failing step, and errno
  // holds that step's error.
  bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && (!for_user || ::fchown(fd, for_user->uid, for_user->gid) == 0) &&
                 WriteAll(fd, RedirectPageText(address));
  // errno is saved before close can change it, so the message reports the original error.
  const int saved = errno;
  if (fd >= 0) ::close(fd);
  if (!written) {
    // The file is unlinked only if this call created it.
    if (fd >= 0) ::unlinkat(dir, name.c_str(), 0);
    if (!page.private_folder.empty()) ::rmdir(page.private_folder.c_str());
    Say(why, "cannot write the page " + page.path + ": " + std::strerror(saved));
  }
  ::close(dir);
  if (!written) return std::nullopt;
  return page;
}

bool RemoveRedirectPageLater(const RedirectPage& page, const std::optional<UserIdentity>& for_user, int seconds) {
  ChildProcessOptions options;
  // The seconds, the page path and the folder are passed as $0, $1 and $2 rather than written into
  // the script, so the shell never parses them. An empty $2 skips rmdir.
  options.argv = {"/bin/sh", "-c", "sleep \"$0\"; rm -f -- \"$1\"; [ -z \"$2\" ] || rmdir -- \"$2\"",
                  std::to_string(seconds), page.path, page.private_folder};
  // A fixed PATH makes sleep, rm and rmdir come from the system folders.
  options.environment_changes = {{"PATH", "/usr/bin:/bin"}};
  options.run_as = for_user;
  options.detached = true;
  options.discard_output = true;
  int error = 0;
  if (ChildProcess::Start(options, &error)) return true;
  ::unlink(page.path.c_str());
  if (!page.private_folder.empty()) ::rmdir(page.private_folder.c_str());
  return false;
}

}  // namespace platform
