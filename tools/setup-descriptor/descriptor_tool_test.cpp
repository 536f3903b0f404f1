// setup-descriptor: descriptors made from files, checks that find damaged pieces, refusals
// that leave existing files alone, and the program itself.
#include "tools/setup-descriptor/descriptor_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "download/descriptor_reader.h"
#include "platform/child_process.h"
#include "tests/support/sandbox.h"
#include "util/md5.h"
#include "xml/ixml_parse.h"

namespace tools {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// The piece length the descriptor's digests cover. The expected ranges below come from it: piece 1
// spans bytes 1048576-2097151.
constexpr std::size_t kPiece = 1048576;

// The bytes of the file the hand-written descriptor describes (its digests were computed with
// an independent MD5 implementation).
std::string FixtureBytes(std::size_t size) {
  // Each byte depends only on its position, so FixtureBytes(n) is a prefix of FixtureBytes(m) for
  // any n < m. That lets the boundary test reuse the function at any size.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((static_cast<std::uint64_t>(i) * 2654435761u) >> 13);
  return bytes;
}

// Two full pieces plus 1000 bytes, 2098152 in all. That makes three pieces, the last one covering
// bytes 2097152-2098151.
constexpr std::size_t kFixtureSize = 2 * kPiece + 1000;
// Written in upper case, the form the descriptor carries and the engine's reader returns.
constexpr char kWholeDigest[] = "AEA11A376ED7C466E59E1A65F60D4C27";
constexpr char kPiece1Digest[] = "3D403D5B44F68BA94A60E65354DD9C92";

// The reference descriptor is read from the source tree named by the environment, and make's
// output is compared with it byte for byte.
std::string HandWrittenDescriptor() {
  return ReadFileText(std::string(std::getenv("QUILLAR_SOURCE_DIR")) +
                      "/tools/setup-descriptor/testdata/hand-written-descriptor.xml");
}

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool in-process with string streams. The input string is what "check FILE -" reads as
// standard input.
ToolRun Tool(const std::vector<std::string>& args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunDescriptorTool(args, in, out, err);
  return {code, out.str(), err.str()};
}

// Replaces only the first occurrence. The EXPECT_NE makes an edit that matched nothing fail,
// instead of leaving a case that tests the unedited descriptor.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each test gets a fresh temporary directory holding release.bin with the fixture bytes.
// descriptor.xml is not created until a test writes it.
class DescriptorToolTest : public testing::Test {
 protected:
  DescriptorToolTest() : file_(dir_.path() + "/release.bin"), descriptor_(dir_.path() + "/descriptor.xml") {
    WriteFileText(file_, FixtureBytes(kFixtureSize));
  }

  // The three mirrors use both origin forms, with and without a trailing slash. Together with the
  // prefix and file name they must give the reference descriptor.
  std::vector<std::string> MakeArgs() const {
    return {"make",
            file_,
            "https://mirror1.corvanta.com",
            "http://127.0.0.21:8081/",
            "https://download.corvanta.com",
            "--prefix",
            "quillar-1.2.2.6-x64",
            "--file-name",
            "quillar-1.2.2.6-x64-full.exe"};
  }

  testing_support::TempDir dir_;
  std::string file_;
  std::string descriptor_;
};

TEST_F(DescriptorToolTest, MakeWritesTheSystemsLayoutByteForByte) {
  const ToolRun made = Tool(MakeArgs());
  ASSERT_EQ(made.code, kToolOk) << made.err;
  EXPECT_EQ(made.out, HandWrittenDescriptor());

  // A full URL is taken as it stands; the other two forms of the same mirror give the same text.
  auto args = MakeArgs();
  // The second mirror is given as a full URL this time. It must equal what its origin form
  // produced, so the output does not change.
  args[3] = "http://127.0.0.21:8081/download/quillar-1.2.2.6-x64-aea11a37/quillar-1.2.2.6-x64-full.exe";
  EXPECT_EQ(Tool(args).out, HandWrittenDescriptor());
}

TEST_F(DescriptorToolTest, TheEngineReadsTheMadeDescriptor) {
  const ToolRun made = Tool(MakeArgs());
  ASSERT_EQ(made.code, kToolOk) << made.err;
  std::shared_ptr<xml::IXMLParse> document;
  ASSERT_EQ(xml::CreateXMLParse(document), core::S_OK);
  ASSERT_TRUE(document->LoadFromText(made.out.c_str(), made.out.size()));
  download::DownloadInfo info;
  // The engine's own reader must accept the made text, and its fields must hold the values the
  // tool computed.
  ASSERT_EQ(download::ReadDescriptorFields(*document, dir_.path() + "/out.exe", info), download::NoError);
  EXPECT_EQ(info.size, static_cast<std::int32_t>(kFixtureSize));
  EXPECT_EQ(info.file_hash, kWholeDigest);
  ASSERT_EQ(info.piece_hashes.size(), 3u);
  EXPECT_EQ(info.piece_hashes[1], kPiece1Digest);
  EXPECT_STREQ(info.urls[1].url,
               "http://127.0.0.21:8081/download/quillar-1.2.2.6-x64-aea11a37/quillar-1.2.2.6-x64-full.exe");
  // Only three mirrors were given, so the fourth URL slot the reader fills starts with a NUL.
  EXPECT_EQ(info.urls[3].url[0], '\0');
  std::string name;
  ASSERT_TRUE(document->ReadString("download.name", name));
  // The directory is the prefix, "-", and the first 8 hex digits of the whole digest in lower
  // case: "AEA11A37" becomes "aea11a37".
  EXPECT_EQ(name, "quillar-1.2.2.6-x64-aea11a37/quillar-1.2.2.6-x64-full.exe");
}

TEST_F(DescriptorToolTest, CheckConfirmsTheHandWrittenDescriptorFromAFileAndFromStandardInput) {
  WriteFileText(descriptor_, HandWrittenDescriptor());
  const ToolRun checked = Tool({"check", file_, descriptor_});
  EXPECT_EQ(checked.code, kToolOk) << checked.out << checked.err;
  EXPECT_THAT(checked.out, HasSubstr("match: 3 pieces and the whole file agree"));

  // The same descriptor, passed through "-" as standard input, must give the same result.
  const ToolRun piped = Tool({"check", file_, "-"}, HandWrittenDescriptor());
  EXPECT_EQ(piped.code, kToolOk) << piped.out << piped.err;
}

TEST_F(DescriptorToolTest, CheckListsEveryPieceThatDiffers) {
  const std::string good = FixtureBytes(kFixtureSize);
  // Complements the bytes at the given offsets. Each flip changes only the piece that contains its
  // offset, plus the whole-file digest.
  auto flipped = [&](std::vector<std::size_t> offsets) {
    std::string bytes = good;
    for (const std::size_t at : offsets) bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
  };
  const std::string descriptor = HandWrittenDescriptor();
  struct Case {
    const char* what;
    std::string file;
    std::string descriptor;
    std::vector<std::string> lines;      // each must appear
    std::vector<std::string> not_lines;  // none may appear
  } cases[] = {
      {"one byte of piece 1",
       flipped({kPiece + 17}),
       descriptor,
       {"piece 1 (bytes 1048576-2097151): descriptor 3D403D5B44F68BA94A60E65354DD9C92, file ",
        "whole file: descriptor AEA11A376ED7C466E59E1A65F60D4C27", "1 of 3 pieces differ"},
       {"piece 0 ", "piece 2 "}},
      {"the first and the last byte",
       flipped({0, kFixtureSize - 1}),
       descriptor,
       {"piece 0 (bytes 0-1048575)", "piece 2 (bytes 2097152-2098151)", "2 of 3 pieces differ"},
       {"piece 1 "}},
      {"a file cut short",
       good.substr(0, kFixtureSize - 500),
       descriptor,
       {"piece 2 (bytes 2097152-2098151)", "size: descriptor 2098152 bytes, file 2097652 bytes"},
       {"piece 1 "}},
      {"a file shorter by a whole piece",
       good.substr(0, 2 * kPiece - 1),
       descriptor,
       {"piece 1 (bytes 1048576-2097151)",
        "piece 2 (bytes 2097152-2098151): descriptor 7D6218C5C6ADFFC6DD4607B5F6D9C09B, "
        "missing from the file"},
       {"piece 0 "}},
      {"a file longer than described",
       good + std::string(kPiece, 'x'),
       descriptor,
       {"piece 2 (bytes 2097152-2098151)", "piece 3 (bytes 3145728-3146727): no digest in the descriptor, file "},
       {"piece 1 "}},
      {"a lower-case digest",
       good,
       Replace(descriptor, kPiece1Digest, "3d403d5b44f68ba94a60e65354dd9c92"),
       {"piece 1 (bytes 1048576-2097151): descriptor 3d403d5b44f68ba94a60e65354dd9c92, file "
        "3D403D5B44F68BA94A60E65354DD9C92 (the descriptor's digest is not in upper case"},
       {"piece 0 ", "whole file"}},
      {"a wrong whole-file digest",
       good,
       Replace(descriptor, kWholeDigest, "00000000000000000000000000000000"),
       {"whole file: descriptor 00000000000000000000000000000000, file AEA11A376ED7C466E59E1A65F60D4C27",
        "0 of 3 pieces differ"},
       {"piece "}},
      {"a digest too few",
       good,
       Replace(Replace(descriptor, "<hash size=\"4\">", "<hash size=\"3\">"),
               "\t\t<item_3 value=\"7D6218C5C6ADFFC6DD4607B5F6D9C09B\"/>\n", ""),
       {"piece 2 (bytes 2097152-2098151): no digest in the descriptor",
        "the descriptor lists 2 piece digests for 3 pieces of 2098152 bytes"},
       {"piece 0 ", "piece 1 "}},
  };
  // Each case overwrites both fixture files, so the cases do not depend on each other, and every
  // one must exit 1. Example: "a file shorter by a whole piece" keeps 2097151 bytes, so piece 1
  // loses its last byte and piece 2 is gone entirely.
  for (const auto& c : cases) {
    WriteFileText(file_, c.file);
    WriteFileText(descriptor_, c.descriptor);
    const ToolRun checked = Tool({"check", file_, descriptor_});
    EXPECT_EQ(checked.code, kToolDiffers) << c.what << "\n" << checked.out;
    for (const auto& line : c.lines) EXPECT_THAT(checked.out, HasSubstr(line)) << c.what;
    for (const auto& line : c.not_lines) EXPECT_THAT(checked.out, Not(HasSubstr(line))) << c.what;
  }
}

// Descriptors the engine rejects exit 1 and name the engine's error. A FILE that cannot be read
// exits 2. Neither prints anything on out.
TEST_F(DescriptorToolTest, CheckRejectsWhatTheEngineRejectsAndFilesItCannotRead) {
  const std::string descriptor = HandWrittenDescriptor();
  struct Case {
    const char* what;
    std::string file;
    std::string descriptor;
    int code;
    std::string message;
  } cases[] = {
      {"a newer format", file_, Replace(descriptor, "version=\"1\"", "version=\"2\""), kToolDiffers,
       "NeedUpdateDownload"},
      {"not XML", file_, "<download version=\"1\"", kToolDiffers, "ConfigLoadError"},
      {"a URL entry missing", file_, Replace(descriptor, "<url size=\"3\">", "<url size=\"4\">"), kToolDiffers,
       "ConfigLoadUrlError"},
      {"no such file", dir_.path() + "/missing.bin", descriptor, kToolUsage, "missing.bin"},
  };
  for (const auto& c : cases) {
    WriteFileText(descriptor_, c.descriptor);
    const ToolRun checked = Tool({"check", c.file, descriptor_});
    EXPECT_EQ(checked.code, c.code) << c.what;
    EXPECT_THAT(checked.err, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(checked.out, "") << c.what;
  }
  // A descriptor path that cannot be opened is an input error, exit 2, and is not a rejection.
  EXPECT_EQ(Tool({"check", file_, dir_.path() + "/no-descriptor.xml"}).code, kToolUsage);
}

TEST_F(DescriptorToolTest, PiecesFollowTheFileSizeAtEveryBoundary) {
  // Sizes around the piece boundary: 0 gives no piece, kPiece - 1 and kPiece give one, kPiece + 1
  // gives two, and 3 * kPiece gives three.
  const std::size_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece};
  for (const std::size_t size : sizes) {
    const std::string bytes = FixtureBytes(size);
    WriteFileText(file_, bytes);
    const ToolRun made = Tool({"make", file_, "http://127.0.0.21:8081", "--output", descriptor_});
    ASSERT_EQ(made.code, kToolOk) << size << made.err;
    const std::string text = ReadFileText(descriptor_);
    // Rounds up. Example: kPiece + 1 gives (2 * kPiece) / kPiece = 2.
    const std::size_t pieces = (size + kPiece - 1) / kPiece;
    // The hash size counts item_0, the whole digest, plus one item per piece.
    EXPECT_THAT(text, HasSubstr("<hash size=\"" + std::to_string(pieces + 1) + "\">")) << size;
    // The name's directory ends in the whole digest's first 8 hex digits, in lower case.
    std::string directory = "release-" + util::Md5Hex(bytes).substr(0, 8) + "/release.bin\"";
    // Md5Hex returns upper case, so the whole expected string is lowered. The default prefix comes
    // from "release.bin" without its extension.
    for (char& c : directory) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_THAT(text, HasSubstr("size=\"" + std::to_string(size) + "\" name=\"" + directory)) << size;
    if (pieces > 0) {
      // The last piece starts at (pieces - 1) * kPiece and runs to the end, so a short tail is
      // covered. It is item_pieces because item_0 holds the whole digest.
      const std::string last = util::Md5Hex(bytes.substr((pieces - 1) * kPiece));
      EXPECT_THAT(text, HasSubstr("<item_" + std::to_string(pieces) + " value=\"" + last + "\"/>")) << size;
    }
    // No item may follow the last piece's digest.
    EXPECT_THAT(text, Not(HasSubstr("<item_" + std::to_string(pieces + 1) + " "))) << size;
    // Each descriptor made must pass check against its own file.
    EXPECT_EQ(Tool({"check", file_, descriptor_}).code, kToolOk) << size;
  }
}

TEST_F(DescriptorToolTest, MakeRefusesWhatTheEngineCouldNotUseAndKeepsTheOldDescriptor) {
  // The later EXPECT_EQ shows that none of the refusals below replaced this text.
  WriteFileText(descriptor_, "the previous descriptor");
  std::vector<std::string> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back("http://127.0.0." + std::to_string(21 + i) + ":8081");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no mirror", {}, "at least one mirror"},
      {"sixteen mirrors", sixteen, "at most 15 mirror URLs"},
      {"another scheme", {"ftp://127.0.0.21/"}, "not an http or https URL"},
      {"no host", {"http:///download/x/y"}, "no host"},
      {"an origin with a path", {"http://127.0.0.21:8081/files"}, "a mirror is an origin"},
      {"a space", {"http://127.0.0.21:8081/download/a b/c"}, "no spaces"},
      {"a URL too long", {"http://127.0.0.21:8081/download/" + std::string(1010, 'a')}, "longer than 1039"},
      {"a file name a URL would escape", {"http://127.0.0.21:8081", "--file-name", "my setup.exe"}, "--file-name"},
      {"a prefix with a slash", {"http://127.0.0.21:8081", "--prefix", "a/b"}, "--prefix"},
      {"an unknown option", {"http://127.0.0.21:8081", "--mirror", "x"}, "unknown option --mirror"},
  };
  for (const auto& c : cases) {
    // FILE and --output come first and each case appends its own arguments. "no mirror" appends
    // nothing.
    std::vector<std::string> args = {"make", file_, "--output", descriptor_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun made = Tool(args);
    EXPECT_EQ(made.code, kToolUsage) << c.what;
    EXPECT_THAT(made.err, HasSubstr(c.message)) << c.what;
  }
  const ToolRun missing =
      Tool({"make", dir_.path() + "/missing.bin", "http://127.0.0.21:8081", "--output", descriptor_});
  EXPECT_EQ(missing.code, kToolUsage);
  EXPECT_THAT(missing.err, HasSubstr("missing.bin"));
  EXPECT_EQ(ReadFileText(descriptor_), "the previous descriptor");

  // The ".partial" file cannot be created in a missing folder, so the failure is "cannot write"
  // and exit 2.
  const ToolRun into_missing_folder =
      Tool({"make", file_, "http://127.0.0.21:8081", "--output", dir_.path() + "/no/such/folder/d.xml"});
  EXPECT_EQ(into_missing_folder.code, kToolUsage);
  EXPECT_THAT(into_missing_folder.err, HasSubstr("cannot write"));
}

TEST_F(DescriptorToolTest, UrlsAreEscapedInTheDocumentAndReadBackUnchanged) {
  // A full URL holding &, quotes and a query must be escaped in the attribute and read back
  // unchanged.
  const std::string url = "http://127.0.0.21:8081/download/d/f.exe?a=1&b=\"2\"";
  const ToolRun made = Tool({"make", file_, url});
  ASSERT_EQ(made.code, kToolOk) << made.err;
  EXPECT_THAT(made.out, HasSubstr("f.exe?a=1&amp;b=&quot;2&quot;\"/>"));
  std::shared_ptr<xml::IXMLParse> document;
  ASSERT_EQ(xml::CreateXMLParse(document), core::S_OK);
  ASSERT_TRUE(document->LoadFromText(made.out.c_str(), made.out.size()));
  std::string read;
  ASSERT_TRUE(document->ReadString("download.url.item_0.value", read));
  EXPECT_EQ(read, url);
}

TEST_F(DescriptorToolTest, TheProgramMakesAndChecks) {
  // Runs the built program as a child process, to cover main, the real standard streams and the
  // exit status.
  const std::string program = std::string(std::getenv("QUILLAR_BIN_DIR")) + "/setup-descriptor";
  auto run = [&](std::vector<std::string> args, std::string* output) {
    platform::ChildProcessOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.capture_output = true;
    int error = 0;
    const auto code = platform::RunAndCapture(options, output, &error);
    // value_or(-1) turns a program that could not be started into a failed comparison, not a
    // crash.
    EXPECT_TRUE(code.has_value()) << "cannot start " << program << ": " << error;
    return code.value_or(-1);
  };
  std::string output;
  // The captured output holds what the child printed. The checks below find both descriptor text
  // from standard output and usage text from standard error in it.
  ASSERT_EQ(run(MakeArgs(), &output), 0) << output;
  EXPECT_EQ(output, HandWrittenDescriptor());
  auto args = MakeArgs();
  args.insert(args.end(), {"--output", descriptor_});
  ASSERT_EQ(run(args, &output), 0) << output;
  EXPECT_EQ(ReadFileText(descriptor_), HandWrittenDescriptor());
  EXPECT_EQ(run({"check", file_, descriptor_}, &output), 0) << output;

  std::string damaged = FixtureBytes(kFixtureSize);
  // Byte 5 lies in piece 0, so check must exit 1 and name only that piece.
  damaged[5] = static_cast<char>(~damaged[5]);
  WriteFileText(file_, damaged);
  EXPECT_EQ(run({"check", file_, descriptor_}, &output), 1);
  EXPECT_THAT(output, HasSubstr("piece 0 (bytes 0-1048575)"));
  // An unknown command is a usage error, exit 2, followed by the usage text.
  EXPECT_EQ(run({"frobnicate"}, &output), 2);
  EXPECT_THAT(output, HasSubstr("usage: setup-descriptor make"));
}

}  // namespace
}  // namespace tools
