/*
 * Implements SealedProgram on Linux. Seal checks the digest text, opens the source read-only,
 * copies it into an executable memory file that allows sealing, sets mode 0755, adds all four
 * seals and then runs Verify on the copy. Verify confirms the seals still hold and recomputes the
 * MD5 by reading the whole memory file with pread, comparing the result with the stored lower-case
 * digest. Failures are described through Say into the optional why_not text, and the memory file
 * is closed on every failure path or by the destructor.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/sealed_program.h"

namespace platform {
namespace {

// Verify requires every one of these bits to be set and ignores any other seals.
constexpr unsigned kAllSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

void Say(std::string* why_not, std::string text) {
  if (why_not != nullptr) *why_not = std::move(text);
}

// Appends the text of the current errno, so it describes the last failing call made before it.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The lower-case MD5 of everything the descriptor holds, read from the start with pread.
std::optional<std::string> Md5Of(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buffer(1 << 16);
  off_t offset = 0;
  for (;;) {
    // pread at an explicit offset leaves the descriptor's file position untouched, so hashing
    // doesn't move the position that other users of the descriptor rely on.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    // An interrupted read is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  // Each digest byte becomes two lower-case hex digits, high nibble first: 0xA5 gives "a5", so
  // MD5's 16 bytes give 32 characters.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xF]);
  }
  return text;
}

// A memory file that may be executed: newer kernels make memory files non-executable unless
// asked (MFD_EXEC); older ones do not know that flag.
int CreateMemoryFile(const std::string& name) {
#ifdef MFD_EXEC
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  // Only EINVAL means the flag is unknown, so only then is the call repeated without it; any other
  // result is returned as it is.
  if (fd >= 0 || errno != EINVAL) return fd;
#endif
  return ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Reads until end of file and loops on short writes; false on any read error or on a write that
// makes no progress.
bool CopyAll(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

std::unique_ptr<SealedProgram> SealedProgram::Seal(const std::string& path, const std::string& expected_md5,
                                                   std::string* why_not) {
  // Lower-cased first, so that the comparison with Md5Of's lower-case output ignores the case the
  // caller used.
  std::string md5 = expected_md5;
  std::transform(md5.begin(), md5.end(), md5.begin(), [](unsigned char c) { return std::tolower(c); });
  if (md5.size() != 32 || !std::all_of(md5.begin(), md5.end(), [](unsigned char c) { return std::isxdigit(c); })) {
    Say(why_not, "\"" + expected_md5 + "\" is no MD5 digest");
    return nullptr;
  }
  // O_NONBLOCK keeps open from waiting on a FIFO at the path; the fstat below then rejects
  // anything that is not a regular file.
  const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (source < 0) {
    Say(why_not, Errno("cannot open " + path));
    return nullptr;
  }
  struct stat st;
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(source);
    Say(why_not, path + " is not a regular file");
    return nullptr;
  }
  const auto slash = path.find_last_of('/');
  // The memory file is named after the last path component, e.g. /home/u/setup.run gives
  // setup.run.
  const int fd = CreateMemoryFile(slash == std::string::npos ? path : path.substr(slash + 1));
  if (fd < 0) {
    ::close(source);
    Say(why_not, Errno("cannot make a sealed copy of " + path));
    return nullptr;
  }
  const bool copied = CopyAll(source, fd);
  ::close(source);
  // The seals come only after the full copy, because F_SEAL_WRITE and F_SEAL_GROW would block any
  // further writes.
  if (!copied || ::fchmod(fd, 0755) != 0 || ::fcntl(fd, F_ADD_SEALS, kAllSeals) != 0) {
    Say(why_not, Errno("cannot make a sealed copy of " + path));
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<SealedProgram> sealed(new SealedProgram(fd, path, md5));
  // On failure the unique_ptr destroys the object, whose destructor closes fd, and why_not holds
  // Verify's reason.
  if (!sealed->Verify(why_not)) return nullptr;
  return sealed;
}

SealedProgram::~SealedProgram() { ::close(fd_); }

bool SealedProgram::Verify(std::string* why_not) const {
  if (const int seals = ::fcntl(fd_, F_GET_SEALS);
      seals < 0 || (static_cast<unsigned>(seals) & kAllSeals) != kAllSeals) {
    Say(why_not, "the copy of " + source_path_ + " is not sealed");
    return false;
  }
  const auto actual = Md5Of(fd_);
  if (!actual) {
    Say(why_not, Errno("cannot read the sealed copy of " + source_path_));
    return false;
  }
  if (*actual != md5_) {
    Say(why_not, "the copy of " + source_path_ + " has the MD5 " + *actual + ", not the expected " + md5_);
    return false;
  }
  return true;
}

}  // namespace platform
