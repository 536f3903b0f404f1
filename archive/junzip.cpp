/*
 * Reads zip archives through minizip, either from a file or from a private copy of bytes that the
 * Source* file-function table serves to minizip. Extraction first puts minizip on a member, found
 * by name or by walking the central directory. ExtractCurrent then streams that member into a
 * ".part" file, which is renamed over the destination only on success. Plain members are inflated
 * by minizip and CRC-checked when closed, while encrypted ones are opened raw, decrypted with
 * ZipCipher and inflated here. Close must run before memory_ is released, because minizip reads
 * through it until then.
 */
#include "archive/junzip.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/zip_cipher.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "util/jfile.h"

namespace archive {

// The in-memory archive and minizip's read cursor. The seek function keeps position within
// 0..bytes.size(), so the subtraction in the read function cannot wrap.
struct MemoryZipSource {
  std::vector<unsigned char> bytes;
  std::size_t position = 0;
};

namespace {

// Size of each read and inflate buffer, 64 KiB.
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kIgnoreCase = 2;         // unzLocateFile: compare names without regard to case
constexpr uLong kEncryptedFlag = 0x1;  // general purpose bit 0: traditional encryption

// minizip's file-function table over a MemoryZipSource.
voidpf ZCALLBACK SourceOpen(voidpf opaque, const void*, int mode) {
  // The source is read-only, so a write open fails. Each open rewinds the shared cursor and
  // returns the source itself as the stream, so the name minizip passes is ignored.
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  static_cast<MemoryZipSource*>(opaque)->position = 0;
  return opaque;
}

uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemoryZipSource*>(stream);
  // Copies at most what is left after the cursor. At the end this is 0, which minizip takes as the
  // end of data.
  const std::size_t n = std::min<std::size_t>(size, s->bytes.size() - s->position);
  if (n > 0) std::memcpy(buf, s->bytes.data() + s->position, n);
  s->position += n;
  return static_cast<uLong>(n);
}

// Writing is never needed, and reporting 0 bytes makes any attempt fail.
uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf stream) { return static_cast<MemoryZipSource*>(stream)->position; }

// Seeks from the start, the cursor or the end. Offsets are unsigned, so only forward moves from
// the base are possible, and any target past the end is refused with -1. Example: with 100 bytes,
// SEEK_END with offset 0 lands on 100, and offset 1 fails.
long ZCALLBACK SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryZipSource*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = s->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = s->bytes.size();
      break;
    default:
      return -1;
  }
  if (base > s->bytes.size() || offset > s->bytes.size() - base) return -1;
  s->position = static_cast<std::size_t>(base + offset);
  return 0;
}

// Nothing to release, since the bytes belong to the JUnzip's memory_, and no I/O error can occur.
int ZCALLBACK SourceClose(voidpf, voidpf) { return 0; }
int ZCALLBACK SourceError(voidpf, voidpf) { return 0; }

// A member name is extracted only when it stays below the target folder: relative, without
// "..", and without the backslashes that Windows tools would treat as separators.
bool IsSafeRelativeName(const std::string& name) {
  // Rejects empty names, absolute ones and any name containing a backslash.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  // Rejects drive-qualified names such as "C:x".
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  // Walks every '/'-separated segment, including an empty last one, and refuses any segment that
  // is exactly "..". Example: "a/../b" yields "a", then "..", which fails; "dir/" yields "dir" and
  // an empty segment, and passes.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

template <typename Write>
bool ReadPlain(unzFile unz, Write write) {
  std::vector<unsigned char> buffer(kChunk);
  int n;
  // unzReadCurrentFile returns the count read, 0 at the end of the member and a negative code on
  // error. Only a clean 0 counts as success, and a failing write stops the loop at once.
  while ((n = unzReadCurrentFile(unz, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    if (!write(buffer.data(), static_cast<std::size_t>(n))) return false;
  }
  return n == 0;
}

template <typename Write>
bool ReadEncrypted(unzFile unz, const unz_file_info64& info, const std::string& password, Write write) {
  ZipCipher cipher(password);
  std::vector<unsigned char> buffer(kChunk);
  std::vector<unsigned char> out(kChunk);
  // With a data descriptor the check byte comes from the modification time, not the CRC.
  const auto check = static_cast<std::uint8_t>((info.flag & 0x8) != 0 ? (info.dosDate >> 8) : (info.crc >> 24));
  unsigned char header[ZipCipher::kHeaderSize];
  // The encryption header is read and checked before any data, so a mismatch fails the member
  // before anything is written.
  if (unzReadCurrentFile(unz, header, sizeof(header)) != static_cast<int>(sizeof(header)) ||
      !cipher.DecryptHeader(header, check)) {
    return false;
  }
  // The raw bytes after the header are decrypted and then, for deflated members, inflated here as
  // a headerless deflate stream, hence -MAX_WBITS.
  const bool deflated = info.compression_method == Z_DEFLATED;
  z_stream stream{};
  if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t total = 0;
  bool ok = true;
  // A stored member has no end marker, so it counts as ended from the start. A deflated one ends
  // only when inflate reports Z_STREAM_END, and any input after that is ignored.
  bool ended = !deflated;
  int n;
  while (ok && (n = unzReadCurrentFile(unz, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    cipher.Decrypt(buffer.data(), static_cast<std::size_t>(n));
    if (!deflated) {
      crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
      total += static_cast<std::uint64_t>(n);
      ok = write(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    stream.next_in = buffer.data();
    stream.avail_in = static_cast<uInt>(n);
    while (ok && stream.avail_in > 0 && !ended) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&stream, Z_NO_FLUSH);
      // Any inflate status other than Z_OK or Z_STREAM_END marks failure, but whatever it produced
      // this round is still counted and written.
      if (rc != Z_OK && rc != Z_STREAM_END) ok = false;
      const std::size_t produced = out.size() - stream.avail_out;
      crc = crc32(crc, out.data(), static_cast<uInt>(produced));
      total += produced;
      if (produced > 0 && !write(out.data(), produced)) ok = false;
      if (rc == Z_STREAM_END) ended = true;
    }
  }
  // A negative read result means minizip failed partway through the member.
  if (n < 0) ok = false;
  if (deflated) inflateEnd(&stream);
  // Success needs the stream to have ended, and both the CRC-32 and the length of what was
  // produced must match the directory entry. A wrong password that passes the one-byte header
  // check still fails here.
  return ok && ended && crc == info.crc && total == info.uncompressed_size;
}

}  // namespace

JUnzip::JUnzip() = default;

JUnzip::~JUnzip() { Close(); }

// Closes minizip before releasing memory_, which minizip reads through until then. Also forgets
// the password so it cannot carry over to the next archive.
void JUnzip::Close() {
  if (unz_ != nullptr) {
    unzClose(unz_);
    unz_ = nullptr;
  }
  memory_.reset();
  password_.clear();
}

bool JUnzip::OpenBuffer(const void* data, std::size_t size, const char* password) {
  Close();
  // Null or empty input fails with nothing open, because Close has already run.
  if (data == nullptr || size == 0) return false;
  memory_ = std::make_unique<MemoryZipSource>();
  const auto* bytes = static_cast<const unsigned char*>(data);
  memory_->bytes.assign(bytes, bytes + size);
  zlib_filefunc64_def functions{SourceOpen, SourceRead,  SourceWrite, SourceTell,
                                SourceSeek, SourceClose, SourceError, memory_.get()};
  // The name is only a label: SourceOpen ignores it and serves memory_.
  unz_ = unzOpen2_64("memory", &functions);
  if (unz_ == nullptr) {
    // Releases the copy when minizip cannot read the bytes as a zip archive.
    memory_.reset();
    return false;
  }
  password_ = password != nullptr ? password : "";
  return true;
}

bool JUnzip::Open(const std::wstring& path, const char* password) {
  Close();
  const std::string native = platform::NativePath(path);
  unz_ = unzOpen64(native.c_str());
  if (unz_ == nullptr) return false;
  // A null password is kept as empty, which ExtractCurrent treats as no password.
  password_ = password != nullptr ? password : "";
  return true;
}

bool JUnzip::ExtractItem(const std::wstring& name, const std::wstring& destination, int) {
  if (unz_ == nullptr) return false;
  // Converts the wanted name to the ANSI code page, the encoding this reader assumes for stored
  // names, then matches it ignoring case. option is unused.
  const std::string member = platform::WideToNarrow(name, platform::CodePage::kAnsi);
  if (unzLocateFile(unz_, member.c_str(), kIgnoreCase) != UNZ_OK) return false;
  return ExtractCurrent(destination);
}

bool JUnzip::ExtractAll(const std::wstring& folder) {
  if (unz_ == nullptr) return false;
  // Walks members in central-directory order until minizip reports the end of the list, and then
  // returns true.
  for (int rc = unzGoToFirstFile(unz_); rc == UNZ_OK; rc = unzGoToNextFile(unz_)) {
    unz_file_info64 info{};
    // A name that does not fit this buffer with its terminator is refused rather than truncated.
    char name[1024];
    if (unzGetCurrentFileInfo64(unz_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(name)) {
      return false;
    }
    const std::string member(name);
    // One unsafe name aborts the whole extraction and leaves earlier members in place.
    if (!IsSafeRelativeName(member)) return false;
    const std::wstring wide = platform::NarrowToWide(member, platform::CodePage::kAnsi);
    const std::wstring target = folder.empty() ? wide : platform::PathAppend(folder, wide);
    // A name ending in '/' is a folder entry, so the folder is created and nothing is written.
    if (member.back() == '/') {
      platform::CreateDirectories(target);
      continue;
    }
    if (!ExtractCurrent(target)) return false;
  }
  return true;
}

bool JUnzip::ExtractCurrent(const std::wstring& destination) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(unz_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  const bool encrypted = (info.flag & kEncryptedFlag) != 0;
  // Refuses an encrypted member when no password is set or its method is neither stored nor
  // deflate, the only two methods this code can decrypt.
  if (encrypted && (password_.empty() || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))) {
    return false;
  }
  // Encrypted members are read raw and decrypted here (see zip_cipher.h).
  int method = 0;
  int level = 0;
  // The raw flag, the fourth argument, is set only for encrypted members, so minizip returns their
  // bytes undecompressed.
  if (unzOpenCurrentFile3(unz_, &method, &level, encrypted ? 1 : 0, nullptr) != UNZ_OK) return false;

  // Writes to destination plus ".part". The inner block closes that file before minizip closes the
  // member and before the rename.
  const std::wstring temporary = destination + L".part";
  bool ok = false;
  {
    util::JFile out;
    if (out.Open(temporary, util::JFile::kWrite | util::JFile::kBinary)) {
      auto write = [&out](const unsigned char* data, std::size_t n) { return out.Write(data, n) == n; };
      ok = encrypted ? ReadEncrypted(unz_, info, password_, write) : ReadPlain(unz_, write);
      // A failed flush fails the member even when reading succeeded.
      ok = out.Flush() && ok;
    }
  }
  // For plain members closing checks the CRC: a damaged member fails here.
  ok = unzCloseCurrentFile(unz_) == UNZ_OK && ok;
  if (ok) {
    // The temporary file takes the destination's name only when data, CRC and close have all
    // succeeded.
    ok = std::rename(platform::NativePath(temporary).c_str(), platform::NativePath(destination).c_str()) == 0;
  }
  // On any failure the partial file is removed, so the destination is left as it was.
  if (!ok) platform::DeleteFile(temporary);
  return ok;
}

}  // namespace archive
