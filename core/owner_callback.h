// The callback an owner registers with a long-running worker (the downloader, the 7z operator,
// the package unpacker): (code, value a, pointer-sized value b) → an integer the worker ignores.
//
// Workers call it on their own threads; the owner keeps it short and thread-safe. An empty
// function object means "no callback".
#pragma once

#include <cstdint>
#include <functional>

namespace core {

using OwnerCallback = std::function<int(std::int32_t code, std::int32_t a, std::intptr_t b)>;

}  // namespace core
