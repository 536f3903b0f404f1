// What the package unpacker needs from an archive extractor: unpack a 7z archive, held in a
// file or in memory, into a folder.
//
// The unpacker lives below the archive layer, so it receives its extractor from the caller (the
// setup passes the 7z operator's adapter, archive/seven_zip_package_extractor.h; tests pass
// fakes). Called on the unpacking thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace core {

class IPackageExtractor {
 public:
  // Percent done (1..100) while an extraction runs, on the extracting thread.
  using Progress = std::function<void(std::int32_t percent)>;

  virtual ~IPackageExtractor() = default;

  // Unpacks the archive file into output_folder. False on failure, with a message in *error.
  virtual bool ExtractFile(const std::wstring& archive, const std::wstring& output_folder, const Progress& progress,
                           std::string* error) = 0;

  // Unpacks the archive held in data into output_folder; with remove_temporary set, any
  // temporary copy the extractor makes is deleted afterwards. False on failure, with *error.
  virtual bool ExtractBuffer(const std::uint8_t* data, std::size_t size, const std::wstring& output_folder,
                             bool remove_temporary, const Progress& progress, std::string* error) = 0;
};

}  // namespace core
