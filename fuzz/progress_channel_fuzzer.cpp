// Fuzzes the progress channel's text as the setup reads it while the full installer runs
// (PollInstallerProgress): another process writes arbitrary bytes into the shared block, the
// setup reads the text and ParseProgressText turns it into a value or refuses it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_environment.h"
#include "installer/online/setup/progress_channel.h"

namespace {

setup::ProgressChannel& Channel() {
  static setup::ProgressChannel* channel = [] {
    auto* created = new setup::ProgressChannel;
    const std::string name = "QuillarFuzzProgress" + std::to_string(static_cast<long>(getpid()));
    if (!created->Create(name)) std::abort();
    return created;
  }();
  return *channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  setup::ProgressChannel& channel = Channel();
  channel.Write(text);
  const std::string read = channel.Read();
  if (read.size() > 4095 || read.find('\0') != std::string::npos) std::abort();
  (void)setup::ParseProgressText(read);
  (void)setup::ParseProgressText(std::string(text));
  return 0;
}
