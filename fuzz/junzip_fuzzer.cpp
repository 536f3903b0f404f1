// Fuzzes JUnzip (archive/junzip.h) over arbitrary zip bytes: open from memory (with and
// without a password, which takes the decryption path) and extract every member into a
// temporary folder. Property: nothing is written outside that folder, and nothing inside it is
// a link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/junzip.h"
#include "fuzz/fuzz_environment.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = fs::path(fuzz::ScratchFolder()) / "junzip";
  static const fs::path out = root / "out";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(out);

  // The password is chosen by the input's length, so the mutator reaches both paths.
  const char* password = (size & 1) != 0 ? "quillar" : nullptr;
  {
    archive::JUnzip zip;
    if (zip.OpenBuffer(data, size, password)) {
      (void)zip.ExtractAll(platform::NarrowToWide(out.string(), platform::CodePage::kAnsi));
      (void)zip.ExtractItem(L"readme.txt", platform::NarrowToWide((out / "item").string(), platform::CodePage::kAnsi),
                            0);
    }
  }

  // Written beside the output folder, or further up (the scratch folder and the process's
  // sandbox hold nothing else).
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path() != out) std::abort();
  }
  for (const auto& entry : fs::directory_iterator(root.parent_path())) {
    if (entry.path() != root) std::abort();
  }
  for (const auto& entry : fs::directory_iterator(root.parent_path().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != "home" && name != "machine" && name != "scratch") std::abort();
  }
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_symlink()) std::abort();
  }
  fs::remove_all(root, ignored);
  return 0;
}
