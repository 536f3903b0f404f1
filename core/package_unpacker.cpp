/*
 * Unpacks a setup package in one pass. PackageReader opens it and reads the block, then the
 * install directory is chosen and created, and the payload and uninstall ranges are checked. The
 * 7z payload then goes to the extractor, either from a temporary archive file or from memory, and
 * finally the uninstall program and a copy of the block are written. After the package-path check,
 * every failure records its reason with SetUnpackResult and notifies the owner once with code 2
 * before returning E_FAIL. The chosen directory is stored under a mutex so that other threads can
 * read it through GetUnpackDirectory.
 */
#include "core/package_unpacker.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/package_reader.h"
#include "core/product_config_helpers.h"
#include "core/temporary_folder.h"
#include "core/unpack_result.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"

namespace core {
namespace {

constexpr std::size_t kCopyChunk = 10485760;  // 10 MiB per read and write in file mode
constexpr wchar_t kUninstallName[] = L"uninstall.exe";
constexpr wchar_t kBlockSuffix[] = L".bin";

// Guards g_unpack_directory, which Unpack writes and GetUnpackDirectory may read from other
// threads.
std::mutex g_directory_lock;
std::wstring g_unpack_directory;

void SetUnpackDirectory(const std::wstring& dir) {
  std::lock_guard<std::mutex> guard(g_directory_lock);
  g_unpack_directory = dir;
}

// Turns a failure without an errno into EIO, so callers never report 0 as an error.
int LastErrno() { return errno != 0 ? errno : EIO; }

// Writes the whole buffer as the file at path; 0 or the error number.
int WriteWholeFile(const std::wstring& path, const void* data, std::size_t size) {
  errno = 0;
  std::FILE* file = std::fopen(platform::NativePath(path).c_str(), "wb");
  if (file == nullptr) return LastErrno();
  const bool written = std::fwrite(data, 1, size, file) == size;
  const int write_error = written ? 0 : LastErrno();
  errno = 0;
  // A close failure is reported only when the write succeeded, so the first cause is the one
  // returned.
  if (std::fclose(file) != 0 && written) return LastErrno();
  return write_error;
}

// Sends (code, value, 0) to the owner's callback and does nothing for an empty one. It keeps a
// reference, so the callback must outlive it; in Unpack, both live for the whole call.
class Notifier {
 public:
  explicit Notifier(const OwnerCallback& callback) : callback_(callback) {}
  void operator()(std::int32_t code, std::int32_t value) const {
    if (callback_) callback_(code, value, 0);
  }

 private:
  const OwnerCallback& callback_;
};

}  // namespace

std::wstring GetUnpackDirectory() {
  std::lock_guard<std::mutex> guard(g_directory_lock);
  return g_unpack_directory;
}

std::wstring DefaultPackageDirectory(const std::string& registry_name) {
  // The name comes from the package file: it must name one folder, never climb out of the brand
  // folder or into another place.
  if (registry_name.empty() || registry_name == "." || registry_name == ".." ||
      registry_name.find('/') != std::string::npos) {
    return L"";
  }
  const auto program_files = platform::GetKnownFolder(platform::KnownFolder::kProgramFiles);
  // A missing Program Files folder gives an empty path, which Unpack turns into
  // kUnpackDirWriteError.
  if (!program_files) return L"";
  std::wstring folder = GetBrandNameW();
  folder = platform::PathAppend(folder, WidenAnsi(registry_name));
  return platform::PathAppend(*program_files, folder);
}

HRESULT PackageUnpacker::Unpack(const std::wstring& package_path, const OwnerCallback& callback,
                                const std::wstring& install_dir, bool buffer_mode, bool write_uninstall) {
  if (package_path.empty()) {
    SetUnpackResult(kUnpackPointNull);
    return E_POINTER;
  }
  const Notifier notify(callback);
  // Every later failure goes through fail. It records result as the unpack result and sends (2,
  // callback_value), where callback_value defaults to kUnpackSetupFileError. Only the directory
  // failure passes kUnpackDirWriteError, which the tests see as 10002 instead of 10001.
  auto fail = [&notify](std::int32_t result, std::int32_t callback_value = kUnpackSetupFileError) {
    SetUnpackResult(result);
    notify(2, callback_value);
    return E_FAIL;
  };
  // The start notice is sent only after the empty-path check, so an E_POINTER return reaches the
  // owner with no callback at all.
  notify(0, 0);

  PackageReader reader;
  if (const int error = reader.Open(package_path); error != 0) {
    LogPrintf("Open file error %d.\n", error);
    // The open error number itself becomes the unpack result, for example ENOENT for a missing
    // file.
    return fail(error);
  }
  SetupInfoBlock block{};
  if (reader.ReadBlock(block) != 0) {
    LogPrintf("Offset error %d  Offset - %llu  file length- %llu.\n", kUnpackOffsetError,
              static_cast<unsigned long long>(reader.block_offset()), static_cast<unsigned long long>(reader.length()));
    return fail(kUnpackOffsetError);
  }

  std::wstring dir;
  if (!install_dir.empty()) {
    dir = install_dir;
    platform::CreateDirectories(dir);
    LogPrintf("StrCpyW lpszProgram. \n");
  } else {
    dir = DefaultPackageDirectory(GetBlockText(block, kRegistryNameField, kRegistryNameCapacity));
    // Created like a given directory: a first installation has no folder there yet.
    if (!dir.empty()) platform::CreateDirectories(dir);
    LogPrintf("GetProgramPath lpszProgram. \n");
  }
  LogPrintf("lpszProgram path :%s \n", NarrowOem(dir).c_str());
  // Stored even when empty, so GetUnpackDirectory reflects this attempt rather than an earlier
  // one.
  SetUnpackDirectory(dir);
  // Also catches a directory that CreateDirectories could not make, since its result is not
  // checked.
  if (dir.empty() || !platform::DirectoryExists(dir)) return fail(kUnpackDirWriteError, kUnpackDirWriteError);

  const std::uint64_t payload_offset = GetBlockU64(block, kPayloadOffsetField);
  const std::uint64_t payload_size = GetBlockU64(block, kPayloadSizeField);
  const std::uint64_t uninstall_offset = GetBlockU64(block, kUninstallOffsetField);
  const std::uint32_t uninstall_size = GetBlockU32(block, kUninstallSizeField);
  // Both ranges are checked before anything is extracted, so a truncated package leaves the
  // install directory untouched.
  if (!reader.Contains(payload_offset, payload_size) ||
      (write_uninstall && !reader.Contains(uninstall_offset, uninstall_size))) {
    LogPrintf("Read file error  payload(%llu, %llu)  uninstall(%llu, %u)  file length- %llu.\n",
              static_cast<unsigned long long>(payload_offset), static_cast<unsigned long long>(payload_size),
              static_cast<unsigned long long>(uninstall_offset), uninstall_size,
              static_cast<unsigned long long>(reader.length()));
    return fail(kUnpackReadFileError);
  }

  const IPackageExtractor::Progress progress = [&notify](std::int32_t percent) { notify(100, percent); };
  bool extracted = false;
  std::string unzip_error;
  // Payloads above 0xFFFFFFFF bytes take the file path whatever the threshold, so the size_t cast
  // in the memory branch never truncates, even where size_t is 32 bits.
  if (payload_size >= file_mode_from_ || payload_size > 0xFFFFFFFFull) {
    LogPrintf("Unpack file use File.\n");
    const std::wstring temp = CreateTemporaryFolder();
    // The temporary folder name already ends in a separator, as the tests see the archive at
    // .../_7z/7ZFile.7z. The whole temporary folder is deleted on every exit from this branch once
    // it has been made.
    const std::wstring work = temp + L"_7z/";
    const std::wstring archive = work + L"7ZFile.7z";
    if (!temp.empty()) platform::MakeDirectory(work);
    errno = 0;
    // An empty temporary folder name is handled like a failed open and reported with errno's value
    // or EIO.
    std::FILE* file = temp.empty() ? nullptr : std::fopen(platform::NativePath(archive).c_str(), "wb");
    if (file == nullptr) {
      const int error = LastErrno();
      LogPrintf("Open file 7z error %d.\n", error);
      if (!temp.empty()) DeleteFolderTree(temp);
      return fail(error);
    }
    int error = reader.CopyRange(payload_offset, payload_size, file, kCopyChunk);
    errno = 0;
    // A close failure counts only when the copy itself succeeded, since buffered bytes may first
    // reach the disk at close.
    if (std::fclose(file) != 0 && error == 0) error = LastErrno();
    if (error != 0) {
      // A short copy would only fail later as a damaged archive; name the real cause (a full disk).
      LogPrintf("Write file 7z error %d.\n", error);
      DeleteFolderTree(temp);
      return fail(error);
    }
    LogPrintf("Begin unpack file.\n");
    extracted = extractor_.ExtractFile(archive, dir, progress, &unzip_error);
    DeleteFolderTree(temp);
  } else {
    LogPrintf("Unpack file use buffer.\n");
    const std::size_t size = static_cast<std::size_t>(payload_size);
    // A zero-byte payload still allocates one byte. The nothrow form of new turns an allocation
    // failure into a null pointer and kUnpackMallocError rather than an exception.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
    if (!buffer) {
      LogPrintf("Malloc error size(%llu).\n", static_cast<unsigned long long>(payload_size));
      return fail(kUnpackMallocError);
    }
    if (!reader.ReadAt(payload_offset, buffer.get(), size)) {
      LogPrintf("Read file error %d.\n", LastErrno());
      return fail(kUnpackReadFileError);
    }
    LogPrintf("Buffer Info: Start(%llu), size(%llu), pBuffer(%08llX).\n", static_cast<unsigned long long>(payload_offset),
              static_cast<unsigned long long>(payload_size),
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(buffer.get())));
    LogPrintf("Begin unpack file.\n");
    extracted = extractor_.ExtractBuffer(buffer.get(), size, dir, buffer_mode, progress, &unzip_error);
    if (extracted) LogPrintf("Finish unpack file.\n");
  }
  if (!extracted) {
    LogPrintf("Failed unpack file.\n");
    LogPrintf("Install path %s.\n", NarrowOem(dir).c_str());
    LogPrintf("UnZip error :%s.\n", unzip_error.c_str());
    return fail(kUnpackUnzipFileError);
  }

  // The uninstall range was already checked before extraction, but this read can still fail on an
  // I/O error. The block copy is written only after uninstall.exe succeeded, and either write
  // failure ends as kUnpackInstallFileError.
  if (write_uninstall) {
    std::vector<std::uint8_t> program(uninstall_size);
    if (!reader.ReadAt(uninstall_offset, program.data(), program.size())) {
      LogPrintf("Read file error %d.\n", LastErrno());
      return fail(kUnpackReadFileError);
    }
    const std::wstring uninstall_path = platform::PathAppend(dir, kUninstallName);
    LogPrintf("Write uninstall file.\n");
    int error = WriteWholeFile(uninstall_path, program.data(), program.size());
    if (error == 0) {
      LogPrintf("Write uninstall bin.\n");
      error = WriteWholeFile(uninstall_path + kBlockSuffix, block.data(), block.size());
    }
    if (error != 0) {
      // Without its uninstall program the installation cannot be removed again: not a success.
      LogPrintf("Write uninstall error %d.\n", error);
      return fail(kUnpackInstallFileError);
    }
  }
  notify(1, 0);
  return S_OK;
}

HRESULT UnpackPackage(const std::wstring& package_path, const OwnerCallback& callback, const std::wstring& install_dir,
                      bool buffer_mode, bool write_uninstall, IPackageExtractor& extractor) {
  // A temporary PackageUnpacker with the product threshold kFileModeThreshold serves each call.
  return PackageUnpacker(extractor).Unpack(package_path, callback, install_dir, buffer_mode, write_uninstall);
}

}  // namespace core
