// SetupInfo: the setup window's product information block, 4096 bytes in the layout that also
// heads an offline setup package (core/setup_package.h). It carries the names the registry
// chores use, the product version and build date from the version text, the maker's notice and
// the 64-bit build flag; everything else in it stays zero.
//
// A plain value owned by the setup window object. It is filled on the window thread during the
// window's initialisation and only read afterwards, so later readers on other threads see a
// block that no longer changes.
#pragma once

#include <cstdint>
#include <string>

#include "core/setup_package.h"

namespace setup {

class SetupInfo {
 public:
  // Fields the package layout does not name (offsets from the block start, text capacities
  // with the terminator).
  static constexpr std::size_t kHelpAddressField = 313;
  static constexpr std::size_t kHelpAddressCapacity = 128;
  static constexpr std::size_t kNoticeField = 441;
  static constexpr std::size_t kNoticeCapacity = 64;

  // Zero-filled, beginning with the marker.
  SetupInfo();

  const core::SetupInfoBlock& block() const { return block_; }

  std::uint64_t package_size() const { return core::GetBlockU64(block_, core::kPayloadSizeField); }
  std::string registry_name() const { return Text(core::kRegistryNameField, core::kRegistryNameCapacity); }
  std::string product_name() const { return Text(core::kProductNameField, core::kProductNameCapacity); }
  std::string version() const { return Text(core::kVersionField, core::kVersionCapacity); }
  std::string short_name() const { return Text(core::kShortNameField, core::kShortNameCapacity); }
  // As the version text gives it, day/month/year ("24/03/2026").
  std::string build_date() const { return Text(core::kBuildDateField, core::kBuildDateCapacity); }
  std::string help_address() const { return Text(kHelpAddressField, kHelpAddressCapacity); }
  std::string notice() const { return Text(kNoticeField, kNoticeCapacity); }
  bool x64() const { return core::GetBlockU32(block_, core::kX64FlagField) != 0; }

  // Texts longer than their field are cut to fit with their terminator.
  void set_registry_name(const std::string& text) { Put(core::kRegistryNameField, core::kRegistryNameCapacity, text); }
  void set_product_name(const std::string& text) { Put(core::kProductNameField, core::kProductNameCapacity, text); }
  void set_version(const std::string& text) { Put(core::kVersionField, core::kVersionCapacity, text); }
  void set_short_name(const std::string& text) { Put(core::kShortNameField, core::kShortNameCapacity, text); }
  void set_build_date(const std::string& text) { Put(core::kBuildDateField, core::kBuildDateCapacity, text); }
  void set_notice(const std::string& text) { Put(kNoticeField, kNoticeCapacity, text); }
  void set_x64(bool x64) { core::PutBlockU32(block_, core::kX64FlagField, x64 ? 1 : 0); }

 private:
  std::string Text(std::size_t offset, std::size_t capacity) const {
    return core::GetBlockText(block_, offset, capacity);
  }
  void Put(std::size_t offset, std::size_t capacity, const std::string& text) {
    core::PutBlockText(block_, offset, capacity, text);
  }

  core::SetupInfoBlock block_{};
};

// The build date of the version text (day/month/year, "24/03/2026") as the eight digits of an
// uninstall entry's install date, year, month, day ("20260324"); empty when the text is not a
// day (1-31), a month (1-12) and a four-digit year separated by "/".
std::string InstallDateFromBuildDate(const std::string& build_date);

}  // namespace setup
