// The full installer's payload: the product's files appended after the installer program, in
// one self-contained file (the setup downloads exactly one file).
//
// Layout of the file: the installer program, then the payload (per file: name length u32,
// name, mode u32, size u64, bytes; little-endian), then a 48-byte trailer: "QLRPAYL1", the
// payload's offset u64, its size u64, its MD5 (16 bytes) and "QLRPAYL1" again. The reader
// finds the trailer at the end of the file, checks that offset and size describe exactly the
// bytes before it and that the digest matches, and only then hands out the files, so a damaged
// or cut download is refused before anything is installed.
//
// Free functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sample_product {

struct PayloadFile {
  std::string name;  // a plain file name (IsPlainFileName)
  std::uint32_t mode = 0644;
  std::string bytes;
};

// Writes program followed by the payload of files to output (mode 0755). False with *error
// set when a name is not a plain file name or a file cannot be read or written.
bool WriteProgramWithPayload(const std::string& program, const std::vector<PayloadFile>& files,
                             const std::string& output, std::string* error);

// The files of the payload appended to program (the running installer reads its own file
// through /proc/self/exe). nullopt with *error saying what is wrong: no payload, a payload
// whose digest does not match, an entry that runs past the payload or has a name that is not
// a plain file name.
std::optional<std::vector<PayloadFile>> ReadPayload(const std::string& program, std::string* error);

}  // namespace sample_product
