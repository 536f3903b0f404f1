// A verified program held as exactly the bytes that were verified, for starting it with
// administrator rights.
//
// A downloaded installer is checked in the user's Downloads folder; any program of that user
// could replace the file between the check and the elevated start, and the elevation prompt
// would then approve the replacement. A SealedProgram copies the file once into a memory file
// (memfd) that is then sealed against every change (no write, no growth, no shrinking, no
// unsealing), and checks the copy's MD5 against the expected whole-file digest. What happens to
// the file on disk afterwards changes nothing: the sealed copy becomes the standard input of
// the process that starts it (pkexec, or the program itself), which then runs kExecPath,
// "/proc/self/fd/0": a path that names that process's own descriptor. A path into our /proc
// entry would name another process's file once we had ended and our pid been reused while the
// password prompt is open. Its digest is checked once more right before the start (see
// ShellExecuteRequest::sealed_program in platform/shell.h).
//
// The started program finds its own bytes at /proc/self/exe (the sealed copy), for example a
// payload appended to it. Its name in the process list is "memfd:<file name>".
//
// Owned by the caller; keep it alive until the program has started. Const methods may be called
// from any thread.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SealedProgram {
 public:
  // Copies path into a sealed memory file and verifies the copy against expected_md5 (32 hex
  // digits, either case). Null, with *why_not (optional) saying why, when the file cannot be
  // read or copied, the digest is malformed, or the copy's digest differs.
  static std::unique_ptr<SealedProgram> Seal(const std::string& path, const std::string& expected_md5,
                                             std::string* why_not = nullptr);

  ~SealedProgram();
  SealedProgram(const SealedProgram&) = delete;
  SealedProgram& operator=(const SealedProgram&) = delete;

  // The path the sealed copy is started through, by a process whose standard input is
  // descriptor().
  static constexpr char kExecPath[] = "/proc/self/fd/0";
  // Our descriptor of the sealed copy (read-only use: the seals forbid every change).
  int descriptor() const { return fd_; }
  // Checks the sealed bytes against the expected digest again, and that the seals still hold.
  bool Verify(std::string* why_not = nullptr) const;

  const std::string& source_path() const { return source_path_; }
  const std::string& md5() const { return md5_; }  // lower case

 private:
  SealedProgram(int fd, std::string source_path, std::string md5)
      : fd_(fd), source_path_(std::move(source_path)), md5_(std::move(md5)) {}

  int fd_;
  std::string source_path_;
  std::string md5_;
};

}  // namespace platform
