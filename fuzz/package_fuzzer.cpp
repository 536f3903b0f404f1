// Fuzzes the reading of an offline setup package (core/setup_package.h, core/package_unpacker.h)
// over arbitrary file bytes: ReadPackageInfo, and the unpacker's range checks and copies with a
// fake extractor that reads every byte it is given (so the sanitizer sees any range outside the
// buffer) and writes nothing. Both ways of unpacking run: from memory, and through a temporary
// archive file (with the threshold lowered). Property: an unpack that succeeds wrote the
// uninstall program with exactly the block's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/package_extractor.h"
#include "core/package_unpacker.h"
#include "core/setup_package.h"
#include "fuzz/fuzz_environment.h"
#include "platform/codepage.h"

namespace {

class ReadingExtractor : public core::IPackageExtractor {
 public:
  bool ExtractFile(const std::wstring& archive, const std::wstring& output_folder, const Progress& progress,
                   std::string* error) override {
    std::ifstream in(platform::WideToNarrow(archive, platform::CodePage::kAnsi), std::ios::binary);
    if (!in) std::abort();  // the unpacker hands over the file it has just written
    char c;
    while (in.get(c)) sum_ += static_cast<unsigned char>(c);
    if (progress) progress(100);
    return Outcome(error);
  }

  bool ExtractBuffer(const std::uint8_t* data, std::size_t size, const std::wstring& output_folder,
                     bool remove_temporary, const Progress& progress, std::string* error) override {
    for (std::size_t i = 0; i < size; ++i) sum_ += data[i];
    if (progress) progress(50);
    return Outcome(error);
  }

 private:
  bool Outcome(std::string* error) {
    // Some archives are "damaged", so the failure path runs too.
    if (sum_ % 3 == 0) {
      if (error != nullptr) *error = "damaged archive";
      return false;
    }
    return true;
  }

  std::uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string package = fuzz::ScratchFolder() + "/package.exe";
  static const std::string install = fuzz::ScratchFolder() + "/install";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::wstring package_w = platform::NarrowToWide(package, platform::CodePage::kAnsi);
  const std::wstring install_w = platform::NarrowToWide(install, platform::CodePage::kAnsi);

  core::SetupInfoBlock block{};
  if (core::ReadPackageInfo(package_w.c_str(), &block) == core::S_OK) {
    (void)core::GetBlockText(block, core::kRegistryNameField, core::kRegistryNameCapacity);
    (void)core::GetBlockText(block, core::kProductNameField, core::kProductNameCapacity);
    (void)core::GetBlockText(block, core::kVersionField, core::kVersionCapacity);
    (void)core::GetBlockText(block, core::kShortNameField, core::kShortNameCapacity);
    (void)core::GetBlockText(block, core::kBuildDateField, core::kBuildDateCapacity);
    // A registry name from the package never leads out of the brand folder.
    const std::wstring folder =
        core::DefaultPackageDirectory(core::GetBlockText(block, core::kRegistryNameField, core::kRegistryNameCapacity));
    if (!folder.empty() && (folder.find(L"/../") != std::wstring::npos || folder.ends_with(L"/.."))) std::abort();
  }

  for (const std::uint64_t file_mode_from : {core::kFileModeThreshold, std::uint64_t{64}}) {
    std::error_code ignored;
    std::filesystem::remove_all(install, ignored);
    ReadingExtractor extractor;
    core::PackageUnpacker unpacker(extractor, file_mode_from);
    const core::OwnerCallback callback = [](std::int32_t, std::int32_t, std::intptr_t) { return 1; };
    const bool write_uninstall = (size & 1) == 0;
    if (unpacker.Unpack(package_w, callback, install_w, false, write_uninstall) != core::S_OK) continue;
    if (core::ReadPackageInfo(package_w.c_str(), &block) != core::S_OK) std::abort();
    if (write_uninstall &&
        std::filesystem::file_size(install + "/uninstall.exe") != core::GetBlockU32(block, core::kUninstallSizeField)) {
      std::abort();
    }
  }
  return 0;
}
