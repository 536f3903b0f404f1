/*
 * Builds a two-level certificate chain with OpenSSL and writes it as PEM files: a self-signed
 * authority and a server certificate signed by it. MakeTestPki checks the addresses and turns them
 * into a subject-alternative-name text, makes two P-256 keys, builds each certificate with
 * NewCertificate, adds extensions through AddExtension, signs with SHA-256 and writes the files.
 * The unique_ptr aliases free OpenSSL objects and close files on every early return. Any failure
 * gives nullopt, and files written before a later failure stay where they are.
 */
#include "tools/maker-services/test_pki.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace maker_services {
namespace {

// Thirty days, counted from the moment the certificate is made.
constexpr long kValiditySeconds = 30L * 24 * 3600;

// One deleter overloaded per resource type, so all three unique_ptr aliases share it.
struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(std::FILE* p) const { std::fclose(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertPtr = std::unique_ptr<X509, Deleter>;
using FilePtr = std::unique_ptr<std::FILE, Deleter>;

// EVP_EC_gen gives null on failure, which MakeTestPki checks before using the key.
KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// The context names both the issuer and the subject, so "hash" and "keyid:always" can be derived
// from their keys. With no configuration database, only inline values work. Gives false when the
// value text does not parse or the add fails. For the authority, issuer and cert are the same.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Gives an unsigned certificate that the caller must sign. With a null issuer the certificate is
// self-issued: its issuer name is its own subject.
CertPtr NewCertificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  // Clearing the top bit keeps the 128-bit serial a positive DER integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  // The start of validity is set one hour before now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  return cert;
}

bool WritePem(const std::string& path, X509* cert) {
  FilePtr f(std::fopen(path.c_str(), "w"));
  return f && PEM_write_X509(f.get(), cert) == 1;
}

// The "w" mode truncates an existing file. Permissions are narrowed to owner read and write before
// the key is written, and failing to set them fails the whole write.
bool WriteKey(const std::string& path, EVP_PKEY* key) {
  FilePtr f(std::fopen(path.c_str(), "w"));
  if (!f) return false;
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  return !ec && PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

}  // namespace

std::optional<TestPki> MakeTestPki(const std::string& folder, const std::string& common_name,
                                   const std::vector<std::string>& addresses) {
  // The names go into an OpenSSL configuration text: only plain dotted addresses.
  std::string alt_names;
  for (const std::string& address : addresses) {
    in_addr parsed{};
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    alt_names += "IP:" + address + ",";
  }
  alt_names += "DNS:localhost";
  KeyPtr ca_key = NewKey();
  KeyPtr server_key = NewKey();
  if (!ca_key || !server_key) return std::nullopt;

  // The subject key identifier added here is what the server's "keyid:always" authority key
  // identifier copies, so it must be added before the server certificate is built.
  CertPtr ca = NewCertificate(ca_key.get(), common_name, nullptr);
  if (!ca || !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
    return std::nullopt;
  }

  // The server's common name is the first address, or "localhost" when there is none. It is signed
  // with the authority's key, not its own.
  CertPtr server = NewCertificate(server_key.get(), addresses.empty() ? "localhost" : addresses.front(), ca.get());
  if (!server || !AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(server.get(), ca.get(), NID_subject_alt_name, alt_names.c_str()) ||
      !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) {
    return std::nullopt;
  }

  // The file names are fixed, and the folder must already exist.
  TestPki pki{folder + "/ca.pem", folder + "/server.pem", folder + "/server-key.pem"};
  if (!WritePem(pki.ca_cert_file, ca.get()) || !WritePem(pki.server_cert_file, server.get()) ||
      !WriteKey(pki.server_key_file, server_key.get())) {
    return std::nullopt;
  }
  return pki;
}

}  // namespace maker_services
