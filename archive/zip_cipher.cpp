/*
 * Implements the traditional zip stream cipher. Three 32-bit keys start from fixed values and are
 * stirred by each password byte. After that, each data byte is XORed with a key-stream byte taken
 * from the third key, and the plaintext byte is then fed back into the keys. Encrypt and Decrypt
 * advance the same state, so one object serves one member in one direction, and the 12-byte header
 * must go through it before the member's data.
 */
#include "archive/zip_cipher.h"

#include <random>

namespace archive {
namespace {

// Built at compile time: each entry is its index shifted through eight reflected CRC-32 rounds, so
// Crc32Byte handles a whole byte with one lookup.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = MakeCrcTable();

std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t b) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password) UpdateKeys(static_cast<std::uint8_t>(c));
}

std::uint8_t ZipCipher::KeyStreamByte() const {
  // Worked example: keys_[2] = 0 gives temp = 2, then 2 * (2 ^ 1) = 6, and 6 >> 8 yields
  // key-stream byte 0.
  const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
  return static_cast<std::uint8_t>(((temp * (temp ^ 1)) >> 8) & 0xFF);
}

void ZipCipher::UpdateKeys(std::uint8_t plain) {
  keys_[0] = Crc32Byte(keys_[0], plain);
  // Unsigned arithmetic wraps modulo 2^32, and that wrap is part of the key schedule.
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = Crc32Byte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void ZipCipher::Encrypt(std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t plain = data[i];
    // The key-stream byte is taken before UpdateKeys, and the keys are fed the plaintext, not the
    // ciphertext.
    data[i] = plain ^ KeyStreamByte();
    UpdateKeys(plain);
  }
}

void ZipCipher::Decrypt(std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    data[i] ^= KeyStreamByte();
    // Updates with the recovered plaintext, which is what Encrypt fed in, so both directions stay
    // in step.
    UpdateKeys(data[i]);
  }
}

std::array<std::uint8_t, ZipCipher::kHeaderSize> ZipCipher::EncryptedHeader(std::uint8_t check_byte) {
  std::array<std::uint8_t, kHeaderSize> header{};
  std::random_device random;
  // Fills the first eleven bytes with random values; only the last byte carries meaning.
  for (std::size_t i = 0; i + 1 < kHeaderSize; ++i) header[i] = static_cast<std::uint8_t>(random());
  header[kHeaderSize - 1] = check_byte;
  Encrypt(header.data(), header.size());
  return header;
}

bool ZipCipher::DecryptHeader(const std::uint8_t* header, std::uint8_t check_byte) {
  std::array<std::uint8_t, kHeaderSize> plain{};
  // Works on a copy, so the caller's bytes stay encrypted, while the keys still advance past the
  // header for the data that follows.
  for (std::size_t i = 0; i < kHeaderSize; ++i) plain[i] = header[i];
  Decrypt(plain.data(), plain.size());
  return plain[kHeaderSize - 1] == check_byte;
}

}  // namespace archive
