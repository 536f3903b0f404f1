#include "archive/jzip.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "archive/zip_cipher.h"
#include "core/log.h"
#include "platform/codepage.h"
#include "platform/file_times.h"
#include "platform/filesystem.h"
#include "platform/local_time.h"
#include "platform/private_file.h"

namespace archive {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr uLong kEncryptedFlag = 0x1;                    // general purpose bit 0: traditional encryption
constexpr uLong kUtf8NameFlag = 0x800;                   // general purpose bit 11: names are UTF-8
constexpr std::uint16_t kExtendedTimestampTag = 0x5455;  // "UT"

bool StoredUncompressed(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* ext : {".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"}) {
    if (lower.ends_with(ext)) return true;
  }
  return false;
}

void PutLe16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutLe32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// Info-ZIP's extended timestamp: the local header carries all three times, the central header
// the modification time only (with the same flags), as Info-ZIP writes it.
std::vector<unsigned char> TimestampField(const platform::FileTimes& t, bool local) {
  std::vector<unsigned char> out;
  PutLe16(out, kExtendedTimestampTag);
  PutLe16(out, local ? 13 : 5);
  out.push_back(0x07);  // modification, access and creation times present
  PutLe32(out, static_cast<std::uint32_t>(t.modified));
  if (local) {
    PutLe32(out, static_cast<std::uint32_t>(t.accessed));
    PutLe32(out, static_cast<std::uint32_t>(t.created));
  }
  return out;
}

struct Checksum {
  uLong crc;
  std::uint64_t size;
};

// The CRC-32 and length of what the file holds now, up to limit bytes; the file is rewound
// afterwards.
std::optional<Checksum> FileChecksum(std::FILE* file, std::uint64_t limit) {
  std::vector<unsigned char> buffer(kChunk);
  Checksum sum{crc32(0L, Z_NULL, 0), 0};
  std::size_t n;
  while (sum.size < limit &&
         (n = std::fread(buffer.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(limit - sum.size, buffer.size())),
                         file)) > 0) {
    sum.crc = crc32(sum.crc, buffer.data(), static_cast<uInt>(n));
    sum.size += n;
  }
  if (std::ferror(file)) return std::nullopt;
  std::rewind(file);
  return sum;
}

// Reads up to size bytes in chunks (a log may grow while it is packed: the member holds what
// was measured) and hands each chunk to sink; false on a read error or a short file.
template <typename Sink>
bool ReadChunks(std::FILE* file, std::uint64_t size, uLong& crc, Sink sink) {
  std::vector<unsigned char> buffer(kChunk);
  crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    const std::size_t n = std::fread(buffer.data(), 1, want, file);
    if (n != want) return false;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    if (!sink(buffer.data(), n, size == n)) return false;
    size -= n;
  }
  return true;
}

// Compresses (unless stored), encrypts and writes one member's data in minizip's raw mode.
bool WriteEncrypted(zipFile zip, std::FILE* file, const Checksum& sum, bool store, const std::string& password) {
  ZipCipher cipher(password);
  auto header = cipher.EncryptedHeader(static_cast<std::uint8_t>(sum.crc >> 24));
  if (zipWriteInFileInZip(zip, header.data(), static_cast<unsigned>(header.size())) != ZIP_OK) return false;
  auto emit = [&](unsigned char* data, std::size_t n) {
    cipher.Encrypt(data, n);
    return zipWriteInFileInZip(zip, data, static_cast<unsigned>(n)) == ZIP_OK;
  };
  uLong crc = 0;
  bool ok;
  if (store) {
    ok = ReadChunks(file, sum.size, crc, [&](unsigned char* data, std::size_t n, bool) { return emit(data, n); });
  } else {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return false;
    }
    std::vector<unsigned char> out(kChunk);
    auto pump = [&](unsigned char* data, std::size_t n, bool last) {
      stream.next_in = data;
      stream.avail_in = static_cast<uInt>(n);
      const int flush = last ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&stream, flush);
        if (rc == Z_STREAM_ERROR) return false;
        const std::size_t produced = out.size() - stream.avail_out;
        if (produced > 0 && !emit(out.data(), produced)) return false;
      } while (stream.avail_out == 0 || (last && rc != Z_STREAM_END));
      return true;
    };
    ok = ReadChunks(file, sum.size, crc, pump);
    if (ok && sum.size == 0) {
      unsigned char none = 0;
      ok = pump(&none, 0, true);
    }
    deflateEnd(&stream);
  }
  return ok && crc == sum.crc;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A member is at most this long: the logs of a run are far smaller.
constexpr std::uint64_t kMaxMemberSize = 256ull << 20;

// minizip's file opening, with the archive created 0600 and never through a link; the other
// file functions stay minizip's own (they work on the FILE* this returns).
voidpf ZCALLBACK OpenArchiveFile(voidpf, const void* filename, int mode) {
  if (filename == nullptr) return nullptr;
  const char* path = static_cast<const char*>(filename);
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) return platform::CreatePrivateFile(path);
  return std::fopen(path, (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0 ? "r+be" : "rbe");
}

}  // namespace

JZip::~JZip() { Close(); }

bool JZip::Create(const std::wstring& path, const char* password) {
  Close();
  password_ = password != nullptr ? password : "";
  const std::string native = platform::NativePath(path);
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = OpenArchiveFile;
  zip_ = zipOpen2_64(native.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  return zip_ != nullptr;
}

bool JZip::AddFile(const std::wstring& file_path, const std::wstring& name_in_archive) {
  if (zip_ == nullptr || !platform::FileExists(file_path)) return false;
  // What is packed here is uploaded: only a regular file of ours, never through a link (another
  // user's link in the temporary folder would upload the file it names), never a FIFO (which
  // would block for ever), and at most the length measured now.
  std::string why;
  std::uint64_t measured = 0;
  std::unique_ptr<std::FILE, FileCloser> file(
      platform::OpenOwnFileForReading(platform::NativePath(file_path), kMaxMemberSize, &measured, &why));
  if (!file) {
    core::LogPrintf("JZip: %s is not added: %s.\n", platform::NativePath(file_path).c_str(), why.c_str());
    return false;
  }
  const std::optional<std::uint64_t> size = measured;
  const platform::FileTimes times = platform::GetFileTimes(file_path).value_or(platform::FileTimes{});
  const std::string name = platform::WideToNarrow(name_in_archive, platform::CodePage::kAnsi);

  zip_fileinfo info{};
  const platform::LocalTime local = platform::ToLocalTime(times.modified);
  info.tmz_date.tm_year = static_cast<uInt>(local.year);
  info.tmz_date.tm_mon = static_cast<uInt>(local.month - 1);
  info.tmz_date.tm_mday = static_cast<uInt>(local.day);
  info.tmz_date.tm_hour = static_cast<uInt>(local.hour);
  info.tmz_date.tm_min = static_cast<uInt>(local.minute);
  info.tmz_date.tm_sec = static_cast<uInt>(local.second);

  const bool store = StoredUncompressed(name);
  const bool encrypt = !password_.empty();
  const int zip64 = size && *size >= 0xFFFFFFFFull ? 1 : 0;
  const auto local_extra = TimestampField(times, true);
  const auto central_extra = TimestampField(times, false);
  // Encrypted members are compressed and encrypted here and written in raw mode (see
  // zip_cipher.h); the encryption header needs the CRC, so the file is read twice.
  std::optional<Checksum> sum;
  if (encrypt && !(sum = FileChecksum(file.get(), measured))) return false;
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, local_extra.data(), static_cast<uInt>(local_extra.size()),
                              central_extra.data(), static_cast<uInt>(central_extra.size()), nullptr,
                              store ? 0 : Z_DEFLATED, store ? 0 : Z_DEFAULT_COMPRESSION, encrypt ? 1 : 0, -MAX_WBITS,
                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                              kUtf8NameFlag | (encrypt ? kEncryptedFlag : 0), zip64) != ZIP_OK) {
    return false;
  }
  bool ok = true;
  if (encrypt) {
    ok = WriteEncrypted(zip_, file.get(), *sum, store, password_);
    // The member is closed in every case so the archive stays consistent for later members.
    ok = zipCloseFileInZipRaw64(zip_, sum->size, sum->crc) == ZIP_OK && ok;
    return ok;
  }
  std::vector<unsigned char> buffer(kChunk);
  std::size_t n;
  std::uint64_t left = measured;  // a log that grows meanwhile is packed as long as it was
  while (ok && left > 0 &&
         (n = std::fread(buffer.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())),
                         file.get())) > 0) {
    ok = zipWriteInFileInZip(zip_, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
    left -= n;
  }
  if (std::ferror(file.get())) ok = false;
  ok = zipCloseFileInZip(zip_) == ZIP_OK && ok;
  return ok;
}

int JZip::Flush(int) { return 1; }

int JZip::Close() {
  if (zip_ != nullptr) {
    zipClose(zip_, nullptr);
    zip_ = nullptr;
  }
  return 1;
}

}  // namespace archive
