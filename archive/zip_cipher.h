// Traditional PKWARE encryption ("ZipCrypto", the application note's section 6.1) for JZip and
// JUnzip. The system's minizip cannot be used for it: its copy of crypt.h reads zlib's 32-bit
// CRC table through 64-bit pointers, so it writes members nobody can decrypt, and its reader is
// built without decryption. One cipher object per member and direction; not shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archive {

class ZipCipher {
 public:
  static constexpr std::size_t kHeaderSize = 12;

  explicit ZipCipher(std::string_view password);

  // The encrypted 12-byte header that starts an encrypted member: random bytes whose last
  // one is the check byte (the high byte of the member's CRC-32).
  std::array<std::uint8_t, kHeaderSize> EncryptedHeader(std::uint8_t check_byte);

  // Decrypts a member's header; true when its check byte matches (the password is probably
  // right).
  bool DecryptHeader(const std::uint8_t* header, std::uint8_t check_byte);

  void Encrypt(std::uint8_t* data, std::size_t size);
  void Decrypt(std::uint8_t* data, std::size_t size);

 private:
  std::uint8_t KeyStreamByte() const;
  void UpdateKeys(std::uint8_t plain);

  std::uint32_t keys_[3];
};

}  // namespace archive
