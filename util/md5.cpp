/*
 * Md5 keeps an OpenSSL digest context behind an opaque State, so the header does not need OpenSSL.
 * The hex helpers write each digest byte as two upper-case digits.
 */
#include "util/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace util {

struct Md5::State {
  EVP_MD_CTX* ctx = nullptr;
};

Md5::Md5() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  // If the context cannot be made or set up, it is freed (freeing null does nothing) and
  // construction throws.
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->ctx);
    throw std::runtime_error("MD5 is not available from OpenSSL");
  }
}

Md5::~Md5() { EVP_MD_CTX_free(state_->ctx); }

void Md5::Update(const void* data, std::size_t size) {
  // Zero-length updates are skipped and never reach OpenSSL.
  if (size > 0) EVP_DigestUpdate(state_->ctx, data, size);
}

Md5Digest Md5::Final() {
  Md5Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
  return digest;
}

std::string DigestToHex(const Md5Digest& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (std::uint8_t b : digest) {
    // High nibble first, so the byte 0x0C becomes "0C".
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

std::string Md5Hex(const void* data, std::size_t size) {
  Md5 md5;
  md5.Update(data, size);
  return DigestToHex(md5.Final());
}

std::string Md5Hex(const std::string& data) { return Md5Hex(data.data(), data.size()); }

}  // namespace util
