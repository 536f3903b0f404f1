#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/filesystem.h"
#include "platform/private_file.h"

namespace platform {

bool WritePrivateFile(const std::wstring& path, std::string_view data) {
  const std::string target = NativePath(path);
  if (target.empty()) return false;
  std::vector<char> temp(target.begin(), target.end());
  for (char c : std::string_view(".XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  // mkstemp creates the file with mode 0600 whatever the umask.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      ok = false;
    }
  }
  ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.data(), target.c_str()) == 0) return true;
  ::unlink(temp.data());
  return false;
}

}  // namespace platform
