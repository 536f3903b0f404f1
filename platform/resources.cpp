/*
 * Looks up an embedded resource by id and by type name, ignoring the name's case, by scanning
 * kResourceTable up to its entry with a null type.
 */
#include "platform/resources.h"

#include <strings.h>

#include <string>

namespace platform {

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view type, int id) {
  const std::string wanted(type);
  for (const ResourceEntry* e = kResourceTable; e->type != nullptr; ++e) {
    if (e->id == id && strcasecmp(e->type, wanted.c_str()) == 0) {
      // The span runs from begin up to, but not including, end.
      return std::span<const std::uint8_t>(e->begin, static_cast<std::size_t>(e->end - e->begin));
    }
  }
  return std::nullopt;
}

}  // namespace platform
