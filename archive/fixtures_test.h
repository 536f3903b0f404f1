// Fixtures of the archive tests (built into the test binary only): folder trees to compare, the
// real 7z program for archives the operator does not make itself, and crafted zip archives.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace archive::test {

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
