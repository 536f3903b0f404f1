// The C library floor of a self-contained release: every compatibility shim lives here.
//
// A shipped program (quillar_self_contained() in cmake/QuillarTargets.cmake) must start on any
// system whose C library is GLIBC_2.34 or newer (RHEL 9 and its rebuilds have 2.34), yet it is
// built against the build machine's newer glibc, whose headers and static libraries bind some
// functions to versions that came later. The linker redirects each such function to the
// __wrap_ definition below (-Wl,--wrap=<name>, the list QUILLAR_GLIBC_FLOOR_WRAPPED), which
// reaches the same service through an older version or does the work itself. The redirection
// covers every object of the link, the static libraries (libstdc++, libgcc, OpenSSL, libcurl,
// ...) included. scripts/check-dynamic-section proves that no newer version is left.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>

extern "C" {

// hypot: GLIBC_2.35 gave it a new version that only drops the SVID error handling; the
// GLIBC_2.2.5 version returns the same values.
double quillar_hypot_2_2_5(double x, double y);
__asm__(".symver quillar_hypot_2_2_5, hypot@GLIBC_2.2.5");
double __wrap_hypot(double x, double y) { return quillar_hypot_2_2_5(x, y); }

// _dl_find_object (GLIBC_2.35): the static libgcc unwinder asks it for the unwind table
// (.eh_frame_hdr) of the object that holds a code address, for every frame of every thrown
// exception, and has no other way once it was built to use it. The C library's own is used when
// the running system has it (it is lock-free and fast); on an older C library the same answer
// comes from dl_iterate_phdr, which is how the unwinder found the tables before.
struct dl_find_object;
using FindObject = int (*)(void*, struct dl_find_object*);

namespace {

struct Search {
  uintptr_t pc;
  struct dl_find_object* result;
  bool found;
};

int VisitObject(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  uintptr_t low = UINTPTR_MAX;
  uintptr_t high = 0;
  bool contains = false;
  const ElfW(Phdr)* eh_frame = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD) {
      const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
      const uintptr_t end = start + segment.p_memsz;
      contains = contains || (search->pc >= start && search->pc < end);
      low = start < low ? start : low;
      high = end > high ? end : high;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      eh_frame = &segment;
    }
  }
  if (!contains) {
    return 0;
  }
  struct dl_find_object* result = search->result;
  result->dlfo_flags = 0;
  result->dlfo_map_start = reinterpret_cast<void*>(low);
  result->dlfo_map_end = reinterpret_cast<void*>(high);
  result->dlfo_link_map = nullptr;
  result->dlfo_eh_frame =
      eh_frame != nullptr ? reinterpret_cast<void*>(info->dlpi_addr + eh_frame->p_vaddr) : nullptr;
#if DLFO_STRUCT_HAS_EH_DBASE
  result->dlfo_eh_dbase = nullptr;
#endif
#if DLFO_STRUCT_HAS_EH_COUNT
  result->dlfo_eh_count = 0;
#endif
  search->found = true;
  return 1;
}

// The C library's _dl_find_object, looked up once: null until looked up, kNone when absent.
std::atomic<FindObject> native_find_object{nullptr};
const FindObject kNone = reinterpret_cast<FindObject>(uintptr_t{1});

FindObject NativeFindObject() {
  FindObject found = native_find_object.load(std::memory_order_acquire);
  if (found == nullptr) {
#ifdef QUILLAR_GLIBC_FLOOR_WITHOUT_NATIVE
    // The tests' build of this file takes the older C library's path on any system.
    void* symbol = nullptr;
#else
    void* symbol = dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35");
#endif
    found = symbol != nullptr ? reinterpret_cast<FindObject>(symbol) : kNone;
    native_find_object.store(found, std::memory_order_release);
  }
  return found;
}

// Fills the buffer from the kernel's random source; the arc4random functions never fail.
void FillRandom(void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got > 0) {
      bytes += got;
      size -= static_cast<size_t>(got);
    } else if (got < 0 && errno == ENOSYS) {
      // A kernel older than 3.17: the device.
      const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        abort();
      }
      while (size > 0) {
        const ssize_t read_now = read(fd, bytes, size);
        if (read_now > 0) {
          bytes += read_now;
          size -= static_cast<size_t>(read_now);
        } else if (read_now < 0 && errno == EINTR) {
          continue;
        } else {
          abort();
        }
      }
      close(fd);
    } else if (got < 0 && errno != EINTR) {
      abort();
    }
  }
}

}  // namespace

int __wrap__dl_find_object(void* pc, struct dl_find_object* result) {
  const FindObject native = NativeFindObject();
  if (native != kNone) {
    return native(pc, result);
  }
  Search search{reinterpret_cast<uintptr_t>(pc), result, false};
  dl_iterate_phdr(VisitObject, &search);
  return search.found ? 0 : -1;
}

// arc4random and its kin (GLIBC_2.36): libstdc++'s std::random_device uses them when the
// build's C library has them.
uint32_t __wrap_arc4random(void) {
  uint32_t value;
  FillRandom(&value, sizeof value);
  return value;
}

void __wrap_arc4random_buf(void* buffer, size_t size) { FillRandom(buffer, size); }

uint32_t __wrap_arc4random_uniform(uint32_t bound) {
  if (bound < 2) {
    return 0;
  }
  // Values below 2^32 mod bound would make the low results more likely: drawn again.
  const uint32_t floor = static_cast<uint32_t>(-bound) % bound;
  for (;;) {
    const uint32_t value = __wrap_arc4random();
    if (value >= floor) {
      return value % bound;
    }
  }
}

}  // extern "C"
