// The offline setup package: a setup program with a product information block (`SetupInfo`),
// a 7z archive of the product's files and the product's uninstall program appended to it.
//
//   offset 32 of the file      unsigned 64-bit offset of the block (0 in a plain setup program)
//   block offset               the 4096-byte block, beginning with the marker "QXmarkRR"
//   block fields 8, 16         offset (64-bit) and size (32-bit) of the uninstall program
//   block fields 24, 32        offset and size (both 64-bit) of the 7z payload
//
// All integers are little-endian. The block's other fields (names, version, ...) are those of
// the setup window's product information block. Free functions, no state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/hresult.h"

namespace core {

inline constexpr std::size_t kSetupInfoSize = 4096;
using SetupInfoBlock = std::array<std::uint8_t, kSetupInfoSize>;

inline constexpr char kSetupInfoMarker[] = "QXmarkRR";  // the first 8 bytes, without terminator
inline constexpr std::size_t kSetupInfoMarkerSize = 8;

// Where the block's offset is kept in the package file.
inline constexpr std::uint64_t kBlockOffsetPosition = 32;

// Fields of the block: offsets from its start; text fields are NUL-terminated in their capacity.
inline constexpr std::size_t kUninstallOffsetField = 8;   // 64-bit
inline constexpr std::size_t kUninstallSizeField = 16;    // 32-bit
inline constexpr std::size_t kPayloadOffsetField = 24;    // 64-bit
inline constexpr std::size_t kPayloadSizeField = 32;      // 64-bit; also the free-space check's package size
inline constexpr std::size_t kRegistryNameField = 121;    // 64 bytes
inline constexpr std::size_t kRegistryNameCapacity = 64;
inline constexpr std::size_t kProductNameField = 185;     // 64 bytes
inline constexpr std::size_t kProductNameCapacity = 64;
inline constexpr std::size_t kVersionField = 249;         // 32 bytes
inline constexpr std::size_t kVersionCapacity = 32;
inline constexpr std::size_t kShortNameField = 281;       // 16 bytes
inline constexpr std::size_t kShortNameCapacity = 16;
inline constexpr std::size_t kBuildDateField = 297;       // 16 bytes
inline constexpr std::size_t kBuildDateCapacity = 16;
inline constexpr std::size_t kX64FlagField = 508;         // 32-bit

// Payloads of this size and above (more than 500 MiB) are copied to a temporary archive file and
// extracted from there; smaller ones are extracted from memory.
inline constexpr std::uint64_t kFileModeThreshold = 524288001;
bool UsesFileMode(std::uint64_t payload_size);

std::uint64_t GetBlockU64(const SetupInfoBlock& block, std::size_t offset);
std::uint32_t GetBlockU32(const SetupInfoBlock& block, std::size_t offset);
// The text up to its terminator, or the whole field when it has none.
std::string GetBlockText(const SetupInfoBlock& block, std::size_t offset, std::size_t capacity);

void PutBlockU64(SetupInfoBlock& block, std::size_t offset, std::uint64_t value);
void PutBlockU32(SetupInfoBlock& block, std::size_t offset, std::uint32_t value);
// Stores at most capacity - 1 bytes of text and zero-fills the rest of the field.
void PutBlockText(SetupInfoBlock& block, std::size_t offset, std::size_t capacity, const std::string& text);

// The package's block: 0, E_POINTER for a null path or block, E_FAIL when the file cannot be
// opened or the block offset lies beyond the end (the last unpack result then says which). The
// marker is not checked: a plain setup program (offset 0) gives its own first 4096 bytes.
HRESULT ReadPackageInfo(const wchar_t* package_path, SetupInfoBlock* block);

}  // namespace core
