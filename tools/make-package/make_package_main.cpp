// make-package: builds an offline setup package for makers and tests, or shows what a package
// holds. See README.md ("Offline packages") for the layout and the options.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "archive/c7z_command.h"
#include "archive/c7z_operator.h"
#include "archive/folder_helpers.h"
#include "core/log.h"
#include "core/package_writer.h"
#include "core/product_config_helpers.h"
#include "core/setup_package.h"
#include "core/unpack_result.h"

namespace {

// Every option except --help takes exactly one value. The two forms cannot be mixed.
constexpr char kUsage[] =
    "usage: make-package --setup PROGRAM --uninstall PROGRAM (--payload ARCHIVE.7z | --folder DIR)\n"
    "                    [--registry-name NAME] [--product-name NAME] [--version TEXT]\n"
    "                    [--build-date TEXT] [--x64 0|1] --output PACKAGE\n"
    "       make-package --show PACKAGE\n";

// Usage errors exit with 2, while failures to read, compress or write exit with 1.
int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "make-package: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

std::wstring Wide(const std::string& text) { return core::WidenAnsi(text); }

// Only the first four bytes are read. A missing or shorter file counts as not ELF.
bool StartsWithElfMagic(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[4] = {};
  const bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  std::fclose(file);
  return elf;
}

// Prints each field of the package's info block. core::UsesFileMode decides from the payload size
// whether the mode shows as file or buffer.
int Show(const std::string& package) {
  core::SetupInfoBlock block{};
  if (core::ReadPackageInfo(Wide(package).c_str(), &block) != core::S_OK) {
    std::fprintf(stderr, "make-package: cannot read the block of %s (%s)\n", package.c_str(),
                 core::GetUnpackResultName().c_str());
    return 1;
  }
  // A block without the marker is still printed, with the marker shown as missing.
  const bool marked = std::memcmp(block.data(), core::kSetupInfoMarker, core::kSetupInfoMarkerSize) == 0;
  const auto payload_size = core::GetBlockU64(block, core::kPayloadSizeField);
  std::printf("marker:          %s\n", marked ? core::kSetupInfoMarker : "(missing)");
  std::printf("payload:         offset %llu, %llu bytes (%s mode)\n",
              static_cast<unsigned long long>(core::GetBlockU64(block, core::kPayloadOffsetField)),
              static_cast<unsigned long long>(payload_size), core::UsesFileMode(payload_size) ? "file" : "buffer");
  std::printf("uninstall:       offset %llu, %u bytes\n",
              static_cast<unsigned long long>(core::GetBlockU64(block, core::kUninstallOffsetField)),
              core::GetBlockU32(block, core::kUninstallSizeField));
  std::printf("registry name:   %s\n",
              core::GetBlockText(block, core::kRegistryNameField, core::kRegistryNameCapacity).c_str());
  std::printf("product name:    %s\n",
              core::GetBlockText(block, core::kProductNameField, core::kProductNameCapacity).c_str());
  std::printf("version:         %s\n", core::GetBlockText(block, core::kVersionField, core::kVersionCapacity).c_str());
  std::printf("build date:      %s\n",
              core::GetBlockText(block, core::kBuildDateField, core::kBuildDateCapacity).c_str());
  std::printf("64-bit build:    %u\n", core::GetBlockU32(block, core::kX64FlagField));
  return 0;
}

}  // namespace

// Options are parsed as "--name value" pairs into a map, so a repeated name keeps its last value.
// For example, "--version 2 --version 3" stores 3.
int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Rejects both a word without "--" and a name with no value after it, such as "--x64" given
    // last.
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return Usage(("unexpected argument " + name).c_str());
    options[name.substr(2)] = argv[++i];
  }
  // With --show present, any other option is a usage error.
  if (options.contains("show")) return options.size() == 1 ? Show(options["show"]) : Usage("--show stands alone");

  for (const char* required : {"setup", "uninstall", "output"}) {
    if (!options.contains(required)) return Usage((std::string("missing --") + required).c_str());
  }
  // Equality catches both bad cases at once: both --payload and --folder given, or neither.
  if (options.contains("payload") == options.contains("folder")) return Usage("give either --payload or --folder");
  static const char* const kKnown[] = {"setup", "uninstall", "output", "payload", "folder", "registry-name",
                                       "product-name", "version", "build-date", "x64"};
  for (const auto& [name, value] : options) {
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
      return Usage(("unknown option --" + name).c_str());
    }
  }

  core::PackageParts parts;
  parts.setup_program = Wide(options["setup"]);
  parts.uninstall_program = Wide(options["uninstall"]);
  // Missing names fall back to the product configuration. The short name takes the same text as
  // the product name.
  const std::string product = options.contains("product-name") ? options["product-name"] : core::GetProductName();
  core::PutBlockText(parts.block, core::kRegistryNameField, core::kRegistryNameCapacity,
                     options.contains("registry-name") ? options["registry-name"] : core::GetRegistryName());
  core::PutBlockText(parts.block, core::kProductNameField, core::kProductNameCapacity, product);
  core::PutBlockText(parts.block, core::kShortNameField, core::kShortNameCapacity, product);
  core::PutBlockText(parts.block, core::kVersionField, core::kVersionCapacity,
                     options.contains("version") ? options["version"] : "1.0.0.0");
  // A missing --build-date is stored as an empty text, because the map's operator[] inserts an
  // empty value.
  core::PutBlockText(parts.block, core::kBuildDateField, core::kBuildDateCapacity, options["build-date"]);
  // Only the exact value "1" selects 64-bit; any other given value writes 0. Without --x64,
  // core::ShouldInstallX64 decides.
  const bool x64 = options.contains("x64") ? options["x64"] == "1" : core::ShouldInstallX64();
  core::PutBlockU32(parts.block, core::kX64FlagField, x64 ? 1 : 0);

  if (StartsWithElfMagic(options["setup"])) {
    // Offset 32 is where the format keeps the block offset; in an ELF header it is the program
    // header offset, so the package still unpacks but no longer starts as a program.
    std::fprintf(stderr,
                 "make-package: warning: %s is an ELF program; its bytes 32-39 are replaced by the block "
                 "offset, so the package cannot be started as a program\n",
                 options["setup"].c_str());
  }

  std::string temp;
  if (options.contains("folder")) {
    std::error_code ec;
    // An absolute source keeps the archive's names relative to the folder, not to where the
    // tool was started.
    const std::string source = std::filesystem::absolute(options["folder"], ec).string();
    if (ec || !archive::IsFolder(source)) {
      std::fprintf(stderr, "make-package: %s is not a folder\n", options["folder"].c_str());
      return 1;
    }
    temp = archive::C7ZCommand::CreateTemporaryFolder();
    if (temp.empty()) {
      std::fprintf(stderr, "make-package: cannot create a temporary folder\n");
      return 1;
    }
    // The temporary folder's path is joined directly to the archive name, with no separator added
    // here.
    const std::string payload = temp + "payload.7z";
    archive::C7ZOperator op;
    if (!op.CompressFolder(source, payload, "")) {
      std::fprintf(stderr, "make-package: 7z could not compress %s (error %d)\n", source.c_str(), op.GetLastError());
      // The temporary folder is deleted on this failure and also after WritePackage, whether or
      // not the write succeeded.
      archive::DeleteFolder(temp, archive::kDeleteEverything);
      return 1;
    }
    parts.payload = Wide(payload);
  } else {
    parts.payload = Wide(options["payload"]);
  }

  std::string error;
  core::SetupInfoBlock written{};
  // written receives the block as it went into the package, with the payload and uninstall offsets
  // and sizes filled in, which the summary below prints.
  const bool ok = core::WritePackage(parts, Wide(options["output"]), &error, &written);
  if (!temp.empty()) archive::DeleteFolder(temp, archive::kDeleteEverything);
  if (!ok) {
    std::fprintf(stderr, "make-package: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: payload %llu bytes at %llu, uninstall program %u bytes at %llu\n", options["output"].c_str(),
              static_cast<unsigned long long>(core::GetBlockU64(written, core::kPayloadSizeField)),
              static_cast<unsigned long long>(core::GetBlockU64(written, core::kPayloadOffsetField)),
              core::GetBlockU32(written, core::kUninstallSizeField),
              static_cast<unsigned long long>(core::GetBlockU64(written, core::kUninstallOffsetField)));
  return 0;
}
