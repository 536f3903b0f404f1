// Case-insensitive comparison of narrow (UTF-8) names, the way Windows compares registry key
// and value names and executable names: every character mapped to its upper-case form.
//
// Valid UTF-8 characters are folded with the Unicode case tables of the C.UTF-8 locale (ASCII
// only when that locale is missing); bytes that are not valid UTF-8 are kept as they are, so
// two different invalid names never fold to the same text. Thread-safe, no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string FoldCase(std::string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
