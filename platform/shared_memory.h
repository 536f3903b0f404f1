// A named block of shared memory of 4096 bytes: the progress channel between the setup and the
// full installer it starts.
//
// The setup creates the block under the channel name and reads it; the installer opens the
// existing block under the name it was given on its command line and writes a NUL-terminated
// text ("pos:N") into it. On Linux the block is POSIX shared memory named "/" + the channel
// name, created exclusively, readable and writable by its owner only (the installer runs as
// root or as the same user, so it can open it). An opener uses only a block that belongs to
// itself or, when it runs as root on a user's request through pkexec, to that user
// (PKEXEC_UID): a block another account made under the name is never written. The creator
// removes the name when it closes the block; an opener only unmaps it.
//
// One object belongs to one thread at a time; the two sides run in different processes and
// each reads or writes the whole text without a lock, so a reader may see a torn text (the
// reader of the channel ignores a text it cannot parse).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  static constexpr std::size_t kSize = 4096;

  // Creates the block and zeroes it. A block already under that name, whoever made it, is
  // neither used nor removed: EEXIST (names carry random characters, so that is somebody
  // else's). Null with *error (optional) set to the errno of what failed; EINVAL for a name
  // that is empty, longer than 200 bytes or holds a "/".
  static std::unique_ptr<SharedMemory> Create(const std::string& name, int* error = nullptr);
  // Opens an existing block of at least kSize bytes. Null with *error set (ENOENT when no
  // block of that name exists, EINVAL for a bad name or a block that is too small, EPERM for a
  // block of another user, see above). *map_failed (optional) says whether the block was opened
  // but could not be mapped into this process.
  static std::unique_ptr<SharedMemory> Open(const std::string& name, int* error = nullptr,
                                            bool* map_failed = nullptr);

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Writes text and a terminating NUL; text longer than kSize - 1 bytes is cut there, so
  // nothing is ever written past the block.
  void WriteText(std::string_view text);
  // The text up to the first NUL, at most kSize - 1 bytes.
  std::string ReadText() const;

  const std::string& name() const { return name_; }
  bool created() const { return created_; }

 private:
  SharedMemory(std::string name, void* view, bool created);

  std::string name_;
  void* view_;
  bool created_;
};

}  // namespace platform
