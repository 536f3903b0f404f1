// Fixtures of the archive tests (built into the test binary only): folder trees to compare, the
// real 7z program for archives the operator does not make itself, and crafted zip archives.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace archive::test {

// A sandbox with the install log in its Documents folder, TMPDIR pointing at a folder of its own
// (temp()) and the small product tree in Path("product").
class ArchiveSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return sandbox_.root() + "/" + name; }
  const std::string& temp() const { return temp_.path(); }
  std::string LogText() const;

  testing_support::TempDir temp_;  // made before the sandbox points TMPDIR at it
  testing_support::Sandbox sandbox_;
  std::string log_path_;
};

// Every file (path -> content) and folder (path + "/" -> "") below root.
std::map<std::string, std::string> Tree(const std::string& root);

// A small product: text and binary files, nested and empty folders, a space and a non-ASCII name.
void MakeProductTree(const std::string& root);

// Runs 7z with the arguments (working in folder when given); its exit code.
int Run7z(const std::vector<std::string>& arguments, const std::string& folder = "");

struct ZipMember {
  std::string name;
  std::string content;
  unsigned unix_mode = 0100644;  // 0120777 makes a symbolic link whose target is the content
};
// Writes a zip archive holding the members exactly as named.
void WriteZip(const std::string& path, const std::vector<ZipMember>& members);

}  // namespace archive::test
