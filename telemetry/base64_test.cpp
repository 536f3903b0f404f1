/*
 * Checks the standard codec against the RFC 4648 vectors and its rule that decoding stops at the
 * first foreign character. Checks that the custom codec, run on random data, equals the standard
 * encoding translated character by character into the statistics alphabet. Checks that the custom
 * decoder skips noise and stops at padding, and that broken alphabets give empty output.
 */
#include "telemetry/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace telemetry {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The custom codec is the standard bit layout over another alphabet: translating a standard
// encoding character by character must give the custom one.
std::string Translate(const std::string& standard, const std::string& alphabet) {
  // '=' does not occur in kStandard, so padding passes through unchanged.
  std::string out = standard;
  for (char& c : out) {
    const auto at = std::string_view(kStandard).find(c);
    if (at != std::string_view::npos) c = alphabet[at];
  }
  return out;
}

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.plain), c.encoded);
    EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
  }
}

TEST(Base64, TheStandardDecoderStopsAtTheFirstForeignCharacter) {
  // A newline or a space ends the standard decoding. Padding ends it as well, so the trailing
  // "Zm9v" is dropped.
  EXPECT_EQ(DecodeBase64("Zm9v\nYmFy"), "foo");
  EXPECT_EQ(DecodeBase64("Zm9vYg==Zm9v"), "foob");
  EXPECT_EQ(DecodeBase64("Zm9v YmFy"), "foo");
}

TEST(Base64, TheCustomCodecIsTheStandardLayoutOverTheStatisticsAlphabet) {
  const std::string alphabet = StatisticsAlphabet();
  ASSERT_TRUE(IsValidBase64Alphabet(alphabet));
  std::mt19937 random(7);
  // Sizes 0 to 5 cover each remainder modulo 3 and therefore each padding length; 57 and 4096
  // exercise longer runs. The fixed seed keeps the bytes the same on every run.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 4096u}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const std::string encoded = EncodeBase64Custom(bytes, alphabet);
    EXPECT_EQ(encoded, Translate(EncodeBase64(bytes), alphabet)) << size;
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(DecodeBase64Custom(encoded, alphabet), bytes) << size;
  }
  EXPECT_EQ(EncodeBase64Custom("", alphabet), "");
  // One byte encodes as two characters plus "==", and two bytes encode as three characters plus
  // "=".
  EXPECT_EQ(EncodeBase64Custom("a", alphabet).substr(2), "==");
  EXPECT_EQ(EncodeBase64Custom("ab", alphabet).substr(3), "=");
}

TEST(Base64, TheCustomDecoderSkipsForeignCharactersAndStopsAtPadding) {
  const std::string alphabet = StatisticsAlphabet();
  const std::string encoded = EncodeBase64Custom("statistics", alphabet);
  std::string noisy;
  for (char c : encoded) {
    noisy += c;
    noisy += "\r\n ";
  }
  EXPECT_EQ(DecodeBase64Custom(noisy, alphabet), "statistics");
  // The encoding of "ab" ends in "=", so decoding stops there and the "cd" part is never read.
  EXPECT_EQ(DecodeBase64Custom(EncodeBase64Custom("ab", alphabet) + EncodeBase64Custom("cd", alphabet), alphabet),
            "ab");
}

TEST(Base64, ABrokenAlphabetProducesNothingInsteadOfReadingOutsideIt) {
  // The four alphabets are too short, contain a repeated 'A', contain '=', and have 65 characters.
  for (const std::string& alphabet : {std::string("ABC"), std::string(kStandard).substr(0, 63) + "A",
                                      std::string(kStandard).substr(0, 63) + "=", std::string(kStandard) + "-"}) {
    EXPECT_FALSE(IsValidBase64Alphabet(alphabet)) << alphabet;
    EXPECT_EQ(EncodeBase64Custom("payload", alphabet), "");
    // The input is valid standard Base64, yet the result is empty because the alphabet check fails
    // before any decoding.
    EXPECT_EQ(DecodeBase64Custom("cGF5bG9hZA==", alphabet), "");
  }
}

}  // namespace
}  // namespace telemetry
