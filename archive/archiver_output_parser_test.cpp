/*
 * Drives the parser with output shaped like 7z's -bsp1 display and checks what it reports.
 * Progress builds that output: a header, then each frame erased by backspaces, spaced over and
 * backed up again, then a closing summary. The tests cover percentages through pieces cut
 * anywhere, numbers that are not the display, the mapping of outputs and exit codes to 0, 260, 261
 * or 262, and the cap on logged error lines.
 */
#include "archive/archiver_output_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace archive {
namespace {

// What 7z 16.02 prints with -bsp1 while it works: each percentage overwritten with backspaces.
std::string Progress(const std::vector<std::string>& frames) {
  std::string out = "\nExtracting archive: big.7z\n--\nPath = big.7z\nType = 7z\n\n";
  for (const auto& frame : frames) {
    out += frame;
    // Every backspace ends a segment, so the run of spaces between them trims to nothing and is
    // skipped, leaving only the frames themselves to be read.
    out += std::string(frame.size(), '\b') + std::string(frame.size(), ' ') + std::string(frame.size(), '\b');
  }
  return out + "Everything is Ok\n\nFiles: 3\n";
}

TEST(ArchiverOutputParser, ProgressReportsEachNewPercentageAboveZero) {
  const std::string output = Progress({"  0%", " 12% 1 - big.bin", " 12% 1 - big.bin", " 37% 2 - sub/b.txt",
                                       " 37%", "100% 3"});
  // The output arrives in pieces cut anywhere, even inside a percentage.
  for (std::size_t piece : {output.size(), std::size_t{1}, std::size_t{7}}) {
    std::vector<std::uint32_t> seen;
    ArchiverOutputParser parser([&seen](std::uint32_t percent) { seen.push_back(percent); });
    // Pieces of the whole size, one byte and seven bytes make lines break between Feed calls,
    // which only works if pending_ carries the partial text over.
    for (std::size_t at = 0; at < output.size(); at += piece) parser.Feed(std::string_view(output).substr(at, piece));
    parser.Finish();
    // "  0%" is zero, the second 12 and the bare " 37%" are repeats, so only three calls remain.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{12, 37, 100})) << "pieces of " << piece;
    EXPECT_EQ(parser.ErrorCode(0, false), 0);
  }
}

TEST(ArchiverOutputParser, NumbersThatAreNotThePercentageDisplayAreIgnored) {
  std::vector<std::uint32_t> seen;
  ArchiverOutputParser parser([&seen](std::uint32_t percent) { seen.push_back(percent); });
  // "Size: 12" does not start with a digit, "1 file" has a space after its digit, "250% 1" is
  // above 100, "5%x" has no space after '%', and "7z 100%.txt" stops at 'z'.
  parser.Feed("Size:       12\nCompressed: 216\n1 file, 216 bytes (1 KiB)\n250% 1\n5%x\n7z 100%.txt\n");
  parser.Finish();
  EXPECT_TRUE(seen.empty());
}

TEST(ArchiverOutputParser, FailuresAreClassified) {
  struct Case {
    const char* name;
    const char* output;
    int exit_code;
    bool password_given;
    std::int32_t code;
  } cases[] = {
      {"clean", "Everything is Ok\n", 0, false, 0},
      {"trailing data is only a warning", "WARNINGS:\nThere are data after the end of archive\n", 0, false, 0},
      {"asked for a password nobody gave", "Enter password (will not be echoed):", 255, false, 260},
      {"encrypted headers without password", "Enter password (will not be echoed):\nERROR: x.7z\nCannot open encrypted archive. Wrong password?\n", 2, false, 260},
      {"password given but wrong", "Enter password (will not be echoed):\nERROR: Data Error in encrypted file. Wrong password? : a.txt\n", 2, true, 261},
      {"damaged data", "ERROR: CRC Failed : a.txt\n\nSub items Errors: 1\n", 2, false, 261},
      {"data error though exit 0", "ERROR: Data Error : a.txt\n", 0, false, 261},
      {"not an archive", "ERROR: g.7z\nOpen ERROR: Cannot open the file as [7z] archive\n\nERRORS:\nIs not archive\n", 2, false, 262},
      {"truncated", "ERRORS:\nUnexpected end of archive\n", 2, false, 262},
      {"warning exit", "WARNING: No more files\nsrc/*\n", 1, false, 262},
      {"killed", "", 137, false, 262},
  };
  for (const auto& c : cases) {
    ArchiverOutputParser parser;
    parser.Feed(c.output);
    parser.Finish();
    EXPECT_EQ(parser.ErrorCode(c.exit_code, c.password_given), c.code) << c.name;
  }
}

TEST(ArchiverOutputParser, ErrorLinesAreKeptForTheLogUpToALimit) {
  ArchiverOutputParser parser;
  parser.Feed("Extracting archive: x.7z\nERROR: CRC Failed : a.txt\n");
  // The loop adds twenty more error lines, making twenty-one; only the first eight stay, starting
  // with the a.txt line.
  for (int i = 0; i < 20; ++i) parser.Feed("ERROR: CRC Failed : more.txt\n");
  parser.Finish();
  ASSERT_EQ(parser.error_lines().size(), ArchiverOutputParser::kMaxErrorLines);
  EXPECT_EQ(parser.error_lines().front(), "ERROR: CRC Failed : a.txt");
}

}  // namespace
}  // namespace archive
