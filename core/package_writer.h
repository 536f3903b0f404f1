// Writes a setup package: the setup program's bytes, the block offset at 32, the block, the 7z
// payload and the uninstall program, in that order (see setup_package.h).
//
// Used by the packaging tool and by tests. No state; any thread.
#pragma once

#include <string>

#include "core/setup_package.h"

namespace core {

struct PackageParts {
  std::wstring setup_program;      // copied first; padded with zeros when shorter than 40 bytes
  std::wstring payload;            // the 7z archive of the product's files
  std::wstring uninstall_program;  // at most 4 GiB - 1 bytes: its size is a 32-bit field
  // The product information (names, version, ...). The marker, the offsets and the sizes are
  // filled in by WritePackage.
  SetupInfoBlock block{};
};

// Writes the package to output (replacing it). On failure returns false with a message in
// *error and leaves no file at output. The block as written goes to *written when given.
bool WritePackage(const PackageParts& parts, const std::wstring& output, std::string* error,
                  SetupInfoBlock* written = nullptr);

}  // namespace core
