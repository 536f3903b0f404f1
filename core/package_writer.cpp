/*
 * Builds a setup package by writing the setup program, a block, the 7z payload and the uninstall
 * program one after another into a .part file. It then patches the block offset at a fixed
 * position and the block's size and offset fields, and renames the file into place. WriteParts
 * streams each part through Append, so sizes are learned while copying. WritePackage owns the
 * output file, turns any failure into a message in *error and removes the partial file. On
 * success, the final block is handed back through written.
 */
#include "core/package_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/log.h"
#include "platform/filesystem.h"

namespace core {
namespace {

// Lets File close the stream on early returns; WritePackage releases it so it can check fclose
// itself.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Describe(const std::wstring& path, const char* what) {
  return std::string(what) + " " + NarrowOem(path) + ": " + std::strerror(errno != 0 ? errno : EIO);
}

// Appends the whole file at path to out; its size goes to *size.
bool Append(const std::wstring& path, std::FILE* out, std::uint64_t* size, std::string* error) {
  errno = 0;
  File in(std::fopen(platform::NativePath(path).c_str(), "rb"));
  if (!in) {
    *error = Describe(path, "cannot open");
    return false;
  }
  std::vector<char> buffer(1 << 20);
  *size = 0;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) {
      *error = "cannot write the package: " + std::string(std::strerror(errno != 0 ? errno : EIO));
      return false;
    }
    *size += n;
    // A short read ends the loop, whether at end of file or on an error, and ferror below tells
    // the two apart. A file whose size is a multiple of the buffer ends with one empty read.
    if (n < buffer.size()) break;
  }
  if (std::ferror(in.get())) {
    *error = Describe(path, "cannot read");
    return false;
  }
  return true;
}

bool WriteAll(const void* data, std::size_t size, std::FILE* out, std::string* error) {
  if (std::fwrite(data, 1, size, out) == size) return true;
  *error = "cannot write the package: " + std::string(std::strerror(errno != 0 ? errno : EIO));
  return false;
}

bool WriteParts(const PackageParts& parts, std::FILE* out, SetupInfoBlock& block, std::string* error) {
  std::uint64_t setup_size = 0;
  if (!Append(parts.setup_program, out, &setup_size, error)) return false;
  // The block offset lives at 32..39: the setup part must at least reach past it.
  const std::uint64_t minimum = kBlockOffsetPosition + 8;
  // With the offset field at 32, as the tests write it, a 10-byte setup program gets 30 zero bytes
  // and its block starts at 40.
  if (setup_size < minimum) {
    const std::vector<char> zeros(minimum - setup_size, 0);
    if (!WriteAll(zeros.data(), zeros.size(), out, error)) return false;
    setup_size = minimum;
  }
  const std::uint64_t block_offset = setup_size;

  // The block is written with zero sizes first and again once the sizes are known, so a huge
  // payload is streamed rather than measured ahead.
  if (!WriteAll(block.data(), block.size(), out, error)) return false;
  const std::uint64_t payload_offset = block_offset + kSetupInfoSize;
  std::uint64_t payload_size = 0;
  if (!Append(parts.payload, out, &payload_size, error)) return false;
  const std::uint64_t uninstall_offset = payload_offset + payload_size;
  std::uint64_t uninstall_size = 0;
  if (!Append(parts.uninstall_program, out, &uninstall_size, error)) return false;
  if (uninstall_size > std::numeric_limits<std::uint32_t>::max()) {
    *error = "the uninstall program is larger than its 32-bit size field allows";
    return false;
  }

  std::memcpy(block.data(), kSetupInfoMarker, kSetupInfoMarkerSize);
  PutBlockU64(block, kUninstallOffsetField, uninstall_offset);
  PutBlockU32(block, kUninstallSizeField, static_cast<std::uint32_t>(uninstall_size));
  PutBlockU64(block, kPayloadOffsetField, payload_offset);
  PutBlockU64(block, kPayloadSizeField, payload_size);

  std::uint8_t offset_field[8];
  // The block offset is stored little-endian, the order in which PackageReader reads it back.
  for (int i = 0; i < 8; ++i) offset_field[i] = static_cast<std::uint8_t>(block_offset >> (8 * i));
  if (std::fseek(out, static_cast<long>(kBlockOffsetPosition), SEEK_SET) != 0 ||
      !WriteAll(offset_field, sizeof(offset_field), out, error) ||
      std::fseek(out, static_cast<long>(block_offset), SEEK_SET) != 0 ||
      !WriteAll(block.data(), block.size(), out, error)) {
    // A failed fseek leaves *error empty, while a failed WriteAll has already filled it, so only
    // the seek case needs this message.
    if (error->empty()) *error = "cannot write the package: seek failed";
    return false;
  }
  return true;
}

}  // namespace

bool WritePackage(const PackageParts& parts, const std::wstring& output, std::string* error, SetupInfoBlock* written) {
  std::string ignored;
  // A null error pointer is allowed; messages then go to a local string.
  if (error == nullptr) error = &ignored;
  error->clear();
  // Build under a temporary name and rename at the end: a failure never leaves a half package
  // under the name a maker would ship.
  const std::string final_path = platform::NativePath(output);
  const std::string part_path = final_path + ".part";
  errno = 0;
  File out(std::fopen(part_path.c_str(), "wb"));
  if (!out) {
    *error = Describe(WidenAnsi(part_path), "cannot create");
    return false;
  }
  SetupInfoBlock block = parts.block;
  bool ok = WriteParts(parts, out.get(), block, error);
  // release hands the stream over so FileCloser does not close it a second time. A close failure
  // is reported only when writing succeeded.
  if (std::fclose(out.release()) != 0 && ok) {
    *error = "cannot write the package: " + std::string(std::strerror(errno != 0 ? errno : EIO));
    ok = false;
  }
  if (ok && std::rename(part_path.c_str(), final_path.c_str()) != 0) {
    *error = Describe(output, "cannot create");
    ok = false;
  }
  if (!ok) {
    // The .part file is removed on every failure, including a failed rename, so no partial package
    // is left under that name.
    std::remove(part_path.c_str());
    return false;
  }
  // written receives the block with its fields filled in, not the caller's original parts.block.
  if (written != nullptr) *written = block;
  return true;
}

}  // namespace core
