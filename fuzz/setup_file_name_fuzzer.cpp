// Fuzzes the reading of the setup program's own file name (core/launch_options.h): the
// acquisition data ParseSetupFileName takes from "product_option words_number_source words",
// and IsNumberToken, which decides which piece is the number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/launch_options.h"
#include "fuzz/fuzz_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  (void)core::IsNumberToken(name);

  std::string option = "kept-option";
  std::string source = "kept-source";
  core::ParseSetupFileName(name, option, source);
  // Both come from the same name or both keep their values.
  if ((option == "kept-option") != (source == "kept-source") && name.find("kept-") == std::string::npos) std::abort();
  return 0;
}
