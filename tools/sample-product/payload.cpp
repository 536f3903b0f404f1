/*
 * Packs files after an installer program and unpacks them again. Integers are little-endian
 * through PutInt and GetInt, an MD5 covers the payload bytes, and the trailer carries the magic at
 * both of its ends. WriteProgramWithPayload builds the whole image in memory before writing it
 * out. ReadPayload reads the whole file, checks the trailer, the bounds and the digest, and only
 * then walks the entries.
 */
#include "tools/sample-product/payload.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/sample-product/product_layout.h"
#include "util/md5.h"

namespace sample_product {
namespace {

constexpr char kMagic[] = "QLRPAYL1";
constexpr std::size_t kMagicSize = 8;
// 8 + 8 + 8 + 16 + 8 = 48 bytes: magic, offset, size, digest, magic.
constexpr std::size_t kTrailerSize = kMagicSize + 8 + 8 + 16 + kMagicSize;

// Appends the low bytes of value, least significant first. PutInt(out, 0x0102, 4) appends 02 01 00
// 00.
void PutInt(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Inverse of PutInt. The caller must make sure that at + bytes lies within in.
std::uint64_t GetInt(const std::string& in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// nullopt when the file cannot be opened or reading fails. An empty file gives an empty string.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

}  // namespace

// Every name is checked while the payload is built, before the output is opened, so a bad name
// leaves no output file behind.
bool WriteProgramWithPayload(const std::string& program, const std::vector<PayloadFile>& files,
                             const std::string& output, std::string* error) {
  const auto head = ReadWhole(program);
  if (!head) {
    *error = "cannot read " + program;
    return false;
  }
  std::string payload;
  for (const auto& file : files) {
    if (!IsPlainFileName(file.name)) {
      *error = "not a plain file name: " + file.name;
      return false;
    }
    // Each entry is name length (4), name, mode (4), size (8), then the bytes.
    PutInt(payload, file.name.size(), 4);
    payload += file.name;
    PutInt(payload, file.mode, 4);
    PutInt(payload, file.bytes.size(), 8);
    payload += file.bytes;
  }
  util::Md5 md5;
  md5.Update(payload.data(), payload.size());
  const util::Md5Digest digest = md5.Final();

  std::string trailer(kMagic, kMagicSize);
  // The program's size is the payload's offset, because the payload follows the program directly.
  PutInt(trailer, head->size(), 8);
  PutInt(trailer, payload.size(), 8);
  trailer.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  trailer.append(kMagic, kMagicSize);

  // trunc replaces any earlier output. Checking out after close catches open, write and close
  // failures together.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << *head << payload << trailer;
  out.close();
  if (!out) {
    *error = "cannot write " + output;
    return false;
  }
  std::error_code failed;
  // 0755 is set after writing because ofstream creates files with the default mode.
  std::filesystem::permissions(output, std::filesystem::perms(0755), failed);
  if (failed) {
    *error = "cannot make " + output + " executable";
    return false;
  }
  return true;
}

std::optional<std::vector<PayloadFile>> ReadPayload(const std::string& program, std::string* error) {
  const auto whole = ReadWhole(program);
  if (!whole) {
    *error = "cannot read the installer's own file " + program;
    return std::nullopt;
  }
  const std::string& data = *whole;
  // A file shorter than 48 bytes fails first. Otherwise both the last 8 bytes and the first 8
  // bytes of the trailer must be the magic.
  if (data.size() < kTrailerSize || data.compare(data.size() - kMagicSize, kMagicSize, kMagic, kMagicSize) != 0 ||
      data.compare(data.size() - kTrailerSize, kMagicSize, kMagic, kMagicSize) != 0) {
    *error = "the installer carries no payload (its end is missing or damaged)";
    return std::nullopt;
  }
  const std::size_t trailer = data.size() - kTrailerSize;
  const std::uint64_t offset = GetInt(data, trailer + kMagicSize, 8);
  const std::uint64_t size = GetInt(data, trailer + kMagicSize + 8, 8);
  // offset and size must cover exactly the bytes up to the trailer. For example, a 27-byte program
  // with a 1000-byte payload puts the trailer at 1027, with offset 27 and size 1000. Testing
  // offset > trailer first keeps trailer - offset from wrapping.
  if (offset > trailer || size != trailer - offset) {
    *error = "the payload's place in the installer is damaged";
    return std::nullopt;
  }
  util::Md5 md5;
  md5.Update(data.data() + offset, size);
  const util::Md5Digest digest = md5.Final();
  // The stored digest follows the magic, offset and size, at trailer + 24.
  if (std::memcmp(digest.data(), data.data() + trailer + kMagicSize + 16, digest.size()) != 0) {
    *error = "the payload is damaged (its digest does not match)";
    return std::nullopt;
  }

  std::vector<PayloadFile> files;
  std::size_t at = offset;
  const std::size_t end = trailer;
  while (at < end) {
    if (end - at < 4) break;
    const std::uint64_t name_size = GetInt(data, at, 4);
    at += 4;
    // 12 covers mode (4) and size (8). Breaking out leaves at below end, so the check after the
    // loop refuses the payload.
    if (end - at < name_size + 12) break;
    PayloadFile file;
    file.name = data.substr(at, name_size);
    at += name_size;
    // Only permission bits are kept from the stored mode.
    file.mode = static_cast<std::uint32_t>(GetInt(data, at, 4)) & 0777;
    const std::uint64_t file_size = GetInt(data, at + 4, 8);
    at += 12;
    if (end - at < file_size) {
      // Setting at to end + 1 makes the at != end test below fail.
      at = end + 1;
      break;
    }
    // Names are checked again on read, so a hand-made payload cannot place a file outside the
    // folder.
    if (!IsPlainFileName(file.name)) {
      *error = "the payload names a file outside the install folder: " + file.name;
      return std::nullopt;
    }
    file.bytes = data.substr(at, file_size);
    at += file_size;
    files.push_back(std::move(file));
  }
  // at equals end only when the entries exactly fill the payload. An empty payload gives an empty
  // list.
  if (at != end) {
    *error = "the payload's entries are damaged";
    return std::nullopt;
  }
  return files;
}

}  // namespace sample_product
