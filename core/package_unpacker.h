// Unpacks an offline setup package (setup_package.h) into the install directory: the 7z payload
// through an archive extractor, then the uninstall program and its ".bin" copy of the block.
//
// Called on the install thread. The callback receives (0, 0) at the start, (100, percent) while
// the payload is extracted, (1, 0) on success and (2, 10001) or (2, 10002) on failure. The last
// unpack result (unpack_result.h) and the chosen install directory are kept process-wide.
#pragma once

#include <cstdint>
#include <string>

#include "core/hresult.h"
#include "core/owner_callback.h"
#include "core/package_extractor.h"
#include "core/setup_package.h"

namespace core {

class PackageUnpacker {
 public:
  // Payloads of file_mode_from bytes and more go through a temporary archive file; smaller ones
  // are extracted from memory. The product's rule is kFileModeThreshold; tests lower it to take
  // the file path with small payloads.
  explicit PackageUnpacker(IPackageExtractor& extractor, std::uint64_t file_mode_from = kFileModeThreshold)
      : extractor_(extractor), file_mode_from_(file_mode_from) {}

  // See UnpackPackage.
  HRESULT Unpack(const std::wstring& package_path, const OwnerCallback& callback, const std::wstring& install_dir,
                 bool buffer_mode, bool write_uninstall);

 private:
  IPackageExtractor& extractor_;
  std::uint64_t file_mode_from_;
};

// Unpacks the package into install_dir (created when missing), or, when install_dir is empty,
// into the Program Files folder's brand folder under the block's registry name. buffer_mode is
// passed on to the in-memory extraction as its "remove the temporary copy" flag; with
// write_uninstall set, "uninstall.exe" and "uninstall.exe.bin" are written into the directory.
// Returns 0, E_POINTER without a package path, or E_FAIL with the reason in GetUnpackResult.
HRESULT UnpackPackage(const std::wstring& package_path, const OwnerCallback& callback, const std::wstring& install_dir,
                      bool buffer_mode, bool write_uninstall, IPackageExtractor& extractor);

// The install directory chosen by the latest unpack (empty before the first).
std::wstring GetUnpackDirectory();

// The directory a package installs into when none is given: Program Files, the brand folder,
// the registry name. Empty when the registry name is not a plain folder name.
std::wstring DefaultPackageDirectory(const std::string& registry_name);

}  // namespace core
