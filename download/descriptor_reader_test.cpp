/*
 * Checks ReadDescriptorFields on descriptor texts built by Descriptor and parsed with
 * xml::XMLParse: the error code for each missing or unusable field, the order of the checks, the
 * 15-URL cap, the record's fixed buffers, and a descriptor loaded from the resources, whose size
 * is also cut into ranges by CutRanges.
 */
#include "download/descriptor_reader.h"

#include <gtest/gtest.h>

#include "download/range_table.h"
#include "util/os_queries.h"
#include "xml/xml_parse.h"

namespace download {
namespace {

const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

// A descriptor with the given attribute texts; nullptr leaves an attribute (or item) out.
struct Descriptor {
  const char* version = "1";
  const char* size = "3000000";
  const char* url_size = "2";
  int url_items = 2;
  // Four digests match the default size: 3000000 bytes span 3 pieces of 1048576 (two whole ones
  // and 902848 bytes), plus the whole file's digest.
  const char* hash_size = "4";
  int hash_items = 4;

  // The counts and the item numbers are set apart, so a descriptor can claim more items than it
  // holds.
  std::string Text() const {
    std::string text = "<download";
    if (version) text += std::string(" version=\"") + version + "\"";
    if (size) text += std::string(" size=\"") + size + "\"";
    text += ">";
    text += url_size ? std::string("<url size=\"") + url_size + "\">" : "<url>";
    for (int i = 0; i < url_items; ++i) {
      text += "<item_" + std::to_string(i) + " value=\"http://m" + std::to_string(i) + "/download/d/f\"/>";
    }
    text += "</url>";
    text += hash_size ? std::string("<hash size=\"") + hash_size + "\">" : "<hash>";
    for (int i = 0; i < hash_items; ++i) text += "<item_" + std::to_string(i) + " value=\"" + kDigest + "\"/>";
    text += "</hash></download>";
    return text;
  }
};

// A text that fails to parse is reported here, but the reader still runs on the empty document, so
// the case also fails on its expected code.
DownloadError Read(const std::string& text, DownloadInfo& info, const std::string& destination = "/tmp/out.bin") {
  xml::XMLParse document;
  EXPECT_EQ(document.LoadFromText(text.c_str(), text.size()), 1) << text;
  return ReadDescriptorFields(document, destination, info);
}

TEST(DescriptorReader, RejectsEachMissingOrUnusableField) {
  struct Case {
    const char* what;
    Descriptor descriptor;
    DownloadError expected;
  } cases[] = {
      {"complete", {}, NoError},
      {"version 0", {.version = "0"}, NoError},
      {"negative version", {.version = "-4"}, NoError},
      {"version 2", {.version = "2"}, NeedUpdateDownload},
      {"no version", {.version = nullptr}, ConfigLoadVersionError},
      {"textual version", {.version = "one"}, ConfigLoadVersionError},
      {"no size", {.size = nullptr}, ConfigLoadFileSizeError},
      {"size with letters", {.size = "12MB"}, ConfigLoadFileSizeError},
      {"negative size", {.size = "-1"}, ConfigLoadFileSizeError},
      {"size beyond 32 bits", {.size = "4294967296"}, ConfigLoadFileSizeError},
      {"no url count", {.url_size = nullptr}, ConfigLoadUrlSizeError},
      {"negative url count", {.url_size = "-2"}, ConfigLoadUrlSizeError},
      {"url count above the items", {.url_size = "3"}, ConfigLoadUrlError},
      {"huge url count", {.url_size = "2147483647"}, ConfigLoadUrlError},
      {"no hash count", {.hash_size = nullptr}, ConfigLoadHashSizeError},
      {"negative hash count", {.hash_size = "-1"}, ConfigLoadHashSizeError},
      {"hash count above the items", {.hash_size = "5"}, ConfigLoadHashError},
      {"huge hash count", {.hash_size = "2000000000"}, ConfigLoadHashError},
  };
  for (const auto& c : cases) {
    DownloadInfo info;
    EXPECT_EQ(Read(c.descriptor.Text(), info), c.expected) << c.what;
  }
}

TEST(DescriptorReader, ANewerVersionIsRejectedBeforeAnyOtherField) {
  DownloadInfo info;
  // Nothing but the version is present, so NeedUpdateDownload proves the version is checked before
  // the size, URL and hash fields.
  EXPECT_EQ(Read("<download version=\"2\"/>", info), NeedUpdateDownload);
}

TEST(DescriptorReader, ReadsAtMostFifteenUrls) {
  Descriptor descriptor;
  descriptor.url_size = "20";
  descriptor.url_items = 15;  // item_15 .. item_19 are absent, and not asked for
  DownloadInfo info;
  ASSERT_EQ(Read(descriptor.Text(), info), NoError);
  for (std::size_t i = 0; i < kMaxUrlCount; ++i) {
    EXPECT_EQ(std::string(info.urls[i].url), "http://m" + std::to_string(i) + "/download/d/f");
    EXPECT_EQ(info.urls[i].valid, 1);
  }
}

TEST(DescriptorReader, FillsTheRecord) {
  Descriptor descriptor;
  DownloadInfo info;
  ASSERT_EQ(Read(descriptor.Text(), info, "/downloads/Quillar.exe"), NoError);
  EXPECT_STREQ(info.path, "/downloads/Quillar.exe");
  EXPECT_EQ(info.size, 3000000);
  EXPECT_EQ(info.threads_per_url, 2);
  EXPECT_STREQ(info.urls[1].url, "http://m1/download/d/f");
  // Only two rows are read; the third keeps the empty values that the reader's reset of info gives
  // it.
  EXPECT_EQ(info.urls[2].url[0], '\0');
  EXPECT_EQ(info.urls[2].valid, 0);
  EXPECT_EQ(info.file_hash, kDigest);
  EXPECT_EQ(info.piece_hashes.size(), 3u);

  // One digest only: the whole file's, no pieces (verification fails on the count later).
  descriptor.hash_size = "1";
  // The same info is read again: ReadDescriptorFields resets it first, so the three earlier piece
  // digests are gone.
  ASSERT_EQ(Read(descriptor.Text(), info), NoError);
  EXPECT_EQ(info.file_hash, kDigest);
  EXPECT_TRUE(info.piece_hashes.empty());
}

TEST(DescriptorReader, NeverOverrunsTheRecordsBuffers) {
  // 1039 characters fit a URL row; 1040 do not and would be cut to another address.
  const std::string prefix = "http://m/download/d/";
  // Lengths of 1039 and 1040 sit on either side of the buffer's limit; 100000 shows that a far
  // longer URL is refused before any copy, not cut short.
  for (const std::size_t length : {std::size_t{1039}, std::size_t{1040}, std::size_t{100000}}) {
    const std::string url = prefix + std::string(length - prefix.size(), 'x');
    const std::string text = "<download version=\"1\" size=\"5\"><url size=\"1\"><item_0 value=\"" + url +
                             "\"/></url><hash size=\"1\"><item_0 value=\"" + kDigest + "\"/></hash></download>";
    DownloadInfo info;
    const DownloadError error = Read(text, info);
    if (length < kUrlBufferSize) {
      EXPECT_EQ(error, NoError);
      EXPECT_EQ(std::string(info.urls[0].url), url);
    } else {
      EXPECT_EQ(error, ConfigLoadUrlError) << length;
    }
  }
  // 259 characters fit the destination; 260 do not.
  Descriptor descriptor;
  DownloadInfo info;
  // A slash and 258 letters make 259 characters, the most the 260-byte path holds with its
  // terminator.
  EXPECT_EQ(Read(descriptor.Text(), info, "/" + std::string(258, 'd')), NoError);
  EXPECT_EQ(std::string(info.path).size(), 259u);
  EXPECT_EQ(Read(descriptor.Text(), info, "/" + std::string(259, 'd')), ConfigLoadError);
}

TEST(DescriptorReader, TheShippedDescriptor) {
  std::string text;
  ASSERT_TRUE(util::LoadResourceText(502, "XML", text));
  std::string other;
  ASSERT_TRUE(util::LoadResourceText(501, "XML", other));
  // The two resources must carry the same descriptor text.
  EXPECT_EQ(text, other);

  DownloadInfo info;
  ASSERT_EQ(Read(text, info), NoError);
  EXPECT_EQ(info.size, 587405464);
  int rows = 0;
  // Rows are counted by a non-empty URL.
  for (const auto& row : info.urls) rows += row.url[0] != '\0' ? 1 : 0;
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(info.file_hash.size(), 32u);
  ASSERT_EQ(info.piece_hashes.size(), 561u);
  // 561 pieces: 560 whole ones and a last one of 202904 bytes.
  EXPECT_EQ(info.size - 560 * kPieceSize, 202904);
  for (const auto& digest : info.piece_hashes) {
    EXPECT_EQ(digest.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digest;
  }

  // Five usable mirrors give ten ranges of 58740546 bytes, the last four bytes longer, the
  // mirrors taken in turn.
  const auto cuts = CutRanges(static_cast<std::uint64_t>(info.size), 5, 2);
  ASSERT_EQ(cuts.size(), 10u);
  EXPECT_EQ(cuts[0].start, 0);
  EXPECT_EQ(cuts[0].end, 58740545);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(cuts[i].url_index, i % 5);
    EXPECT_EQ(cuts[i].start, static_cast<std::int64_t>(i) * 58740546);
  }
  EXPECT_EQ(cuts[9].end - cuts[9].start + 1, 58740550);
  EXPECT_EQ(cuts[9].end, 587405463);
}

}  // namespace
}  // namespace download
