// The package unpacker's extractor (core/package_extractor.h) over the 7z operator: what the
// setup hands to UnpackPackage.
//
// Each extraction uses an operator of its own, on the calling thread.
#pragma once

#include "core/package_extractor.h"

namespace archive {

class SevenZipPackageExtractor : public core::IPackageExtractor {
 public:
  bool ExtractFile(const std::wstring& archive, const std::wstring& output_folder, const Progress& progress,
                   std::string* error) override;
  bool ExtractBuffer(const std::uint8_t* data, std::size_t size, const std::wstring& output_folder,
                     bool remove_temporary, const Progress& progress, std::string* error) override;
};

}  // namespace archive
