// What every fuzz target shares: the process environment it runs in, and the splitting of one
// input into the several texts a reader combines.
//
// LLVMFuzzerInitialize (fuzz_environment.cpp) gives the process a private home folder and
// machine sandbox under the build tree and the loopback deployment settings before the first
// input, as the test binaries' main does, so no input can make a reader touch the user's real
// files or a real host. The replay main calls it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The private scratch folder of this fuzz process (exists after LLVMFuzzerInitialize).
const std::string& ScratchFolder();

// Splits the input at every occurrence of the separator "\n--\n" into at most count parts; the
// missing parts are empty. Seeds are written in this form (see docs/fuzzing.md), and the
// mutator keeps or moves the separator as it likes.
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t count);

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
