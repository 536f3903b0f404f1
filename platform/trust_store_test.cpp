/*
 * Tests the trust-store search against fake machine roots built in temporary folders: each
 * distribution place alone, the order among several places, the precedence and strictness of
 * SSL_CERT_FILE and SSL_CERT_DIR, the error when nothing exists, and the once-only reporting. Only
 * names and metadata are checked, so the PEM content is a bare empty certificate.
 */
#include "platform/trust_store.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

// An empty certificate block; the search looks at file names and kinds only, never at content.
constexpr char kPem[] = "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";

// Every place a distribution keeps its authorities, found on a machine that has only that one.
TEST(TrustStore, EachDistributionsPlaceIsFoundWhenItIsTheOnlyOne) {
  struct Case {
    const char* distribution;
    const char* made;      // below the test's root; a folder gets a hashed name inside
    bool folder;
    const char* expected;  // TrustStore::file or ::folder below the root
  } cases[] = {
      {"Debian / Ubuntu / Alpine / Arch bundle", "/etc/ssl/certs/ca-certificates.crt", false,
       "/etc/ssl/certs/ca-certificates.crt"},
      {"Fedora / RHEL bundle", "/etc/pki/tls/certs/ca-bundle.crt", false, "/etc/pki/tls/certs/ca-bundle.crt"},
      {"Fedora / RHEL extracted bundle", "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", false,
       "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
      {"openSUSE bundle", "/var/lib/ca-certificates/ca-bundle.pem", false, "/var/lib/ca-certificates/ca-bundle.pem"},
      {"Arch extracted bundle", "/etc/ca-certificates/extracted/tls-ca-bundle.pem", false,
       "/etc/ca-certificates/extracted/tls-ca-bundle.pem"},
      {"Debian / openSUSE hashed folder", "/etc/ssl/certs", true, "/etc/ssl/certs"},
  };
  for (const auto& c : cases) {
    TempDir root;
    // For a folder case a single hashed name is written inside, since an empty folder would not
    // count.
    WriteFileText(root.path() + c.made + (c.folder ? "/9d66eef0.0" : ""), kPem);
    const TrustStore store = FindTrustStore(std::nullopt, std::nullopt, root.path());
    EXPECT_TRUE(store.found()) << c.distribution << ": " << store.error;
    EXPECT_EQ(c.folder ? store.folder : store.file, root.path() + c.expected) << c.distribution;
    // Exactly one of file and folder is set for a found store.
    EXPECT_EQ(c.folder ? store.file : store.folder, "") << c.distribution;
    // The place text for the log must name the path that was found.
    EXPECT_NE(store.place.find(root.path() + c.expected), std::string::npos) << c.distribution << ": " << store.place;
  }
  // The table covers every place the search knows.
  EXPECT_EQ(std::size(cases), SystemTrustStorePlaces().size());
}

// Order rules: bundles are tried before the hashed folder, and among bundles the table order
// decides.
TEST(TrustStore, BundlesComeBeforeFoldersAndTheFirstBundleWins) {
  struct Case {
    const char* what;
    std::vector<std::string> made;
    std::string file;
    std::string folder;
  } cases[] = {
      // Fedora links /etc/ssl/certs to its bundle's folder, which holds no hashed names.
      {"Fedora's /etc/ssl/certs without hashed names", {"/etc/ssl/certs/ca-bundle.crt", "/etc/pki/tls/certs/ca-bundle.crt"},
       "/etc/pki/tls/certs/ca-bundle.crt", ""},
      {"a hashed folder and an openSUSE bundle", {"/etc/ssl/certs/0123abcd.0", "/var/lib/ca-certificates/ca-bundle.pem"},
       "/var/lib/ca-certificates/ca-bundle.pem", ""},
      {"Debian's bundle before Fedora's", {"/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/certs/ca-certificates.crt"},
       "/etc/ssl/certs/ca-certificates.crt", ""},
      {"a folder of other names is no store", {"/etc/ssl/certs/README", "/etc/ssl/certs/0123abcd.pem"}, "", ""},
  };
  for (const auto& c : cases) {
    TempDir root;
    for (const auto& path : c.made) WriteFileText(root.path() + path, kPem);
    const TrustStore store = FindTrustStore(std::nullopt, std::nullopt, root.path());
    EXPECT_EQ(store.file, c.file.empty() ? "" : root.path() + c.file) << c.what;
    EXPECT_EQ(store.folder, c.folder.empty() ? "" : root.path() + c.folder) << c.what;
    // found() must agree with whether either field was expected.
    EXPECT_EQ(store.found(), !c.file.empty() || !c.folder.empty()) << c.what;
  }
}

// The variables' paths are used as given, not prefixed by root, so they are written here as full
// paths under the temporary root.
TEST(TrustStore, TheVariablesComeFirstAndWhatTheyNameMustExist) {
  TempDir root;
  WriteFileText(root.path() + "/etc/ssl/certs/ca-certificates.crt", kPem);
  const std::string own_file = root.path() + "/own/ca.pem";
  const std::string own_dir = root.path() + "/own/hashed";
  WriteFileText(own_file, kPem);
  WriteFileText(own_dir + "/0123abcd.0", kPem);
  // Never created; the error cases need a path that does not exist.
  const std::string missing = root.path() + "/own/missing";
  struct Case {
    const char* what;
    std::optional<std::string> cert_file;
    std::optional<std::string> cert_dir;
    std::string file;    // expected; empty with error
    std::string folder;  // expected
    const char* error;   // a part of the expected error, or nullptr
  } cases[] = {
      {"SSL_CERT_FILE", own_file, std::nullopt, own_file, "", nullptr},
      {"SSL_CERT_DIR", std::nullopt, own_dir, "", own_dir, nullptr},
      {"both", own_file, own_dir, own_file, own_dir, nullptr},
      {"empty values are unset", std::string(), std::string(), root.path() + "/etc/ssl/certs/ca-certificates.crt", "",
       nullptr},
      {"a missing SSL_CERT_FILE is no reason to fall back", missing, std::nullopt, "", "", "SSL_CERT_FILE names"},
      {"a folder is no SSL_CERT_FILE", own_dir, std::nullopt, "", "", "SSL_CERT_FILE names"},
      {"a missing SSL_CERT_DIR", std::nullopt, missing, "", "", "SSL_CERT_DIR names"},
      {"a missing SSL_CERT_DIR beside a good file", own_file, missing, "", "", "SSL_CERT_DIR names"},
  };
  for (const auto& c : cases) {
    const TrustStore store = FindTrustStore(c.cert_file, c.cert_dir, root.path());
    EXPECT_EQ(store.file, c.file) << c.what;
    EXPECT_EQ(store.folder, c.folder) << c.what;
    if (c.error != nullptr) {
      EXPECT_FALSE(store.found()) << c.what;
      // Only a fragment of the message is checked, so rewording the rest does not break the test.
      EXPECT_NE(store.error.find(c.error), std::string::npos) << c.what << ": " << store.error;
    } else {
      EXPECT_TRUE(store.found()) << c.what << ": " << store.error;
    }
  }
}

// An empty root has none of the places, so the search must fail and say both where it looked and
// which variables it read.
TEST(TrustStore, NothingFoundIsAnErrorThatSaysWhereItLooked) {
  TempDir root;
  const TrustStore store = FindTrustStore(std::nullopt, std::nullopt, root.path());
  EXPECT_FALSE(store.found());
  EXPECT_EQ(store.file, "");
  EXPECT_EQ(store.folder, "");
  // The listed paths carry the root prefix, showing that they are the paths that were actually
  // tried.
  EXPECT_NE(store.error.find(root.path() + "/etc/pki/tls/certs/ca-bundle.crt"), std::string::npos) << store.error;
  EXPECT_NE(store.error.find("SSL_CERT_FILE"), std::string::npos) << store.error;
}

// The set behind FirstReportOfTrustStore lives for the whole process, so each result is reported
// once however many times it is passed.
TEST(TrustStore, EachStoreIsReportedOnce) {
  TempDir root;
  WriteFileText(root.path() + "/etc/ssl/certs/ca-certificates.crt", kPem);
  const TrustStore found = FindTrustStore(std::nullopt, std::nullopt, root.path());
  // SSL_CERT_FILE names a missing path, giving an error store whose key is its error text.
  const TrustStore missing = FindTrustStore(root.path() + "/missing", std::nullopt, root.path());
  EXPECT_TRUE(FirstReportOfTrustStore(found));
  EXPECT_FALSE(FirstReportOfTrustStore(found));
  // An error is reported once as well, independently of the found store.
  EXPECT_TRUE(FirstReportOfTrustStore(missing));
  EXPECT_FALSE(FirstReportOfTrustStore(missing));
}

}  // namespace
}  // namespace platform
