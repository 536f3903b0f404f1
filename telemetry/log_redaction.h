// What may be written to the install log of a service answer or a profile: the JSON text with
// every member that carries a token or a password masked. The log travels to the maker with
// failed runs, so secrets never go into it. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace telemetry {

inline constexpr char kRedacted[] = "***";

// The text with the value of every member whose name contains "token", "password" or "passwd"
// (any case, at any depth) replaced by "***". Text that is not JSON cannot be checked and is
// replaced by a note of its length.
std::string RedactSecrets(std::string_view json_text);

}  // namespace telemetry
