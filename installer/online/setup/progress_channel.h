// The progress channel between the setup and the product's full installer: a named block of
// shared memory (platform/shared_memory.h) whose NUL-terminated text "WORD:N" gives the
// installer's progress in per mille.
//
// The setup creates the channel under the name it hands the installer (" /output_progress:") and
// reads it every 500 ms while the installer runs; the installer writes it. A setup that was
// itself started by a parent opens the parent's channel and writes "pos:N" into it.
//
// Threads: the install thread creates and closes the channel, the window thread reads it and
// relays to a parent. Every operation takes the object's lock, so a read never meets a block
// that is being unmapped. The other process writes without that lock: a read may see a torn
// text, which ParseProgressText then refuses or reads as a momentary value.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class SharedMemory;
}

namespace setup {

// The channel name of a product: the MD5 of the name's bytes as 32 upper-case hex digits.
std::string ProgressChannelName(const std::string& product_name);

// The channel name of one run: the product's channel name, "-" and 16 random upper-case hex
// digits. Another account cannot make the block in advance (the setup creates it exclusively)
// and two runs at the same time, of one user or of two, never share it.
std::string NewProgressChannelName(const std::string& product_name);

// The value of a channel text: the text split at every ":" with the empty pieces dropped must
// give exactly two pieces, and the second must start with a decimal integer (leading white
// space and a sign allowed; reading stops at the first other character). nullopt otherwise.
// Values beyond the 32-bit range are saturated.
std::optional<std::int32_t> ParseProgressText(const std::string& text);

class ProgressChannel {
 public:
  ProgressChannel();
  ~ProgressChannel();
  ProgressChannel(const ProgressChannel&) = delete;
  ProgressChannel& operator=(const ProgressChannel&) = delete;

  // Creates the block under name and zeroes it. False when a block is already held here or it
  // cannot be made (*error, optional, then holds the errno).
  bool Create(const std::string& name, int* error = nullptr);
  // Opens an existing block (a parent's). False when a block is already held here or it cannot
  // be opened (*error set; *map_failed, optional, says whether it was found but not mapped).
  bool Open(const std::string& name, int* error = nullptr, bool* map_failed = nullptr);
  // Unmaps the block (and removes the name of a block created here); nothing when none is held.
  void Close();

  bool IsOpen() const;
  // The text in the block, up to the first NUL and at most 4095 bytes; empty when none is held.
  std::string Read() const;
  // Writes text and a terminating NUL; nothing when no block is held.
  void Write(std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<platform::SharedMemory> memory_;
};

}  // namespace setup
