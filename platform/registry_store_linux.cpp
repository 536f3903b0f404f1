#include "platform/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "platform/case_fold.h"
#include "platform/environment.h"
#include "platform/trusted_folder.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// The root key's row is created with the layout and is never deleted.
constexpr std::int64_t kRootId = 1;
// "QREG" in the database header marks a file as one of our hives.
constexpr int kApplicationId = 0x51524547;
constexpr int kLayoutVersion = 1;
// Long enough for any other writer's transaction (each is one small change), short enough that
// a wedged peer turns into an error instead of a hang.
constexpr auto kBusyTimeout = std::chrono::seconds(20);

constexpr const char* kLayout =
    "CREATE TABLE reg_key("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle cannot alias a new key
    "  parent INTEGER,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE reg_value("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "INSERT INTO reg_key(id, parent, name, fold) VALUES(1, NULL, '', '');"
    "PRAGMA application_id = 1364346183;"
    "PRAGMA user_version = 1;";
static_assert(kApplicationId == 1364346183);

constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kWriteRights = kKeySetValue | kKeyCreateSubKey;

// --- Problem reports: once per unusable file and reason -----------------------------------

std::atomic<RegistryProblemSink> g_sink{nullptr};
std::mutex g_reported_lock;
std::atomic<int> g_reported_count{0};

std::set<std::string>& Reported() {
  static std::set<std::string> files;
  return files;
}

std::string ProblemKey(const std::string& file, const std::string& why) { return file + '\n' + why; }

void ReportUnusable(const std::string& file, const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(g_reported_lock);
    if (!Reported().insert(ProblemKey(file, why)).second) return;
    ++g_reported_count;
  }
  const std::string message =
      "Registry: the hive file " + file + " cannot be used (" + why + "); it reads as empty and is not written to.";
  if (RegistryProblemSink sink = g_sink.load()) {
    sink(message.c_str());
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

// A file that works again (repaired or replaced) is reported anew if it breaks again.
void ForgetUnusable(const std::string& file) {
  if (g_reported_count.load() == 0) return;
  std::lock_guard<std::mutex> lock(g_reported_lock);
  auto& reported = Reported();
  for (auto it = reported.lower_bound(file + '\n'); it != reported.end() && it->starts_with(file + '\n');) {
    it = reported.erase(it);
    --g_reported_count;
  }
}

// --- Paths and rights ---------------------------------------------------------------------

// "A\B\C" into its names. One trailing backslash is tolerated, as Windows tolerates it; a
// leading one or an empty name in the middle is a bad path.
long SplitKeyPath(std::string_view path, std::vector<std::string_view>* names) {
  names->clear();
  if (path.empty()) return ERROR_SUCCESS;
  if (path.front() == '\\') return ERROR_BAD_PATHNAME;
  if (path.back() == '\\') path.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    names->push_back(name);
    if (end == std::string_view::npos) return ERROR_SUCCESS;
    start = end + 1;
  }
}

std::uint32_t MapGenericRights(std::uint32_t access) {
  if (access & kGenericRead) access |= kKeyRead;
  if (access & kGenericWrite) access |= kKeyWrite;
  if (access & kGenericAll) access |= kKeyAllAccess;
  return access;
}

std::string ParentFolder(const std::string& file) {
  const auto slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

bool CanWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Whether a write could succeed: the file and its folder writable, or, for a file not yet
// made, the nearest existing folder on the way to it.
bool HiveWritable(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) return CanWrite(file) && CanWrite(ParentFolder(file));
  std::string folder = ParentFolder(file);
  while (::stat(folder.c_str(), &st) != 0 && folder != "/" && folder != ".") folder = ParentFolder(folder);
  return CanWrite(folder);
}

long ErrnoToError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// Creates the hive's folder and its parents.
long MakeFolders(const std::string& folder, mode_t mode) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  const std::string parent = ParentFolder(folder);
  if (parent != folder) {
    if (long rc = MakeFolders(parent, 0755); rc != ERROR_SUCCESS) return rc;
  }
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return ErrnoToError(errno);
  return ERROR_SUCCESS;
}

// --- SQLite access ------------------------------------------------------------------------

// Waits for another connection's lock with short pauses: its transaction is one small change,
// and SQLite's own handler would sleep up to 100 ms at a time between tries.
int WaitWhileBusy(void* deadline, int attempt) {
  if (std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(deadline)) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(200 + attempt * 100, 5000)));
  return 1;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare_result() const { return rc_; }

  Statement& Bind(int index, std::int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {
    if (rc_ == SQLITE_OK) {
      rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& BindBlob(int index, std::span<const std::uint8_t> data) {
    // A null pointer would bind NULL; an empty value is a zero-length blob.
    static const std::uint8_t kNothing = 0;
    if (rc_ == SQLITE_OK) {
      rc_ = sqlite3_bind_blob(stmt_, index, data.empty() ? &kNothing : data.data(), static_cast<int>(data.size()),
                              SQLITE_TRANSIENT);
    }
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error (also a failed prepare or bind).
  int Step() {
    if (rc_ != SQLITE_OK) return rc_;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
  }

  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  std::vector<std::uint8_t> Blob(int column) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(p, p + n);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// One hive file opened for one operation, inside one transaction. The destructor rolls back
// whatever was not committed and closes the file.
class HiveFile {
 public:
  enum class Intent {
    kRead,    // a missing, empty or unusable file reads as empty (is_empty())
    kChange,  // write to an existing file; a missing one is ERROR_FILE_NOT_FOUND
    kCreate,  // write, making the folder and the file when they are missing
  };

  HiveFile(std::string file, RegistryHive hive) : file_(std::move(file)), hive_(hive) {}
  ~HiveFile() {
    if (db_ == nullptr) return;
    if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  long Begin(Intent intent) {
    const bool write = intent != Intent::kRead;
    struct stat st;
    // Whoever may write into the hive's folder could put a link there and have our writes (as
    // root: the machine hive) land anywhere: such a folder is treated like a damaged file.
    if (const std::string folder = ParentFolder(file_); ::lstat(folder.c_str(), &st) == 0) {
      if (std::string why; !IsTrustedFolder(folder, &why)) {
        ReportUnusable(file_, why);
        return write ? ERROR_BADDB : ERROR_SUCCESS;
      }
    }
    if (::lstat(file_.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return ErrnoToError(errno);
      if (intent == Intent::kRead) return ERROR_SUCCESS;  // no file: an empty hive
      if (intent == Intent::kChange) return ERROR_FILE_NOT_FOUND;
      const mode_t mode = hive_ == RegistryHive::kCurrentUser ? 0700 : 0755;
      if (long rc = MakeFolders(ParentFolder(file_), mode); rc != ERROR_SUCCESS) return rc;
    } else if (S_ISLNK(st.st_mode)) {
      ReportUnusable(file_, "it is a link");
      return write ? ERROR_BADDB : ERROR_SUCCESS;
    } else if (!S_ISREG(st.st_mode)) {
      ReportUnusable(file_, "it is not a regular file");
      return write ? ERROR_BADDB : ERROR_SUCCESS;
    }

    // No-follow as well: a link put in place after the check above is refused, not followed.
    const int flags = (write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX |
                      SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    // SQLite quietly falls back to reading a file it may not write.
    if (write && sqlite3_db_readonly(db_, "main") == 1) return ERROR_ACCESS_DENIED;
    deadline_ = std::chrono::steady_clock::now() + kBusyTimeout;
    sqlite3_busy_handler(db_, WaitWhileBusy, &deadline_);
    // Writers take the write lock up front, so two writers never deadlock upgrading a read.
    rc = sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    in_transaction_ = true;

    const long layout = CheckLayout(write);
    if (layout == ERROR_BADDB && !write) return Close();  // reported; reads as empty
    if (layout != ERROR_SUCCESS) return layout;
    if (db_ == nullptr) return ERROR_SUCCESS;  // no layout yet: an empty hive
    ForgetUnusable(file_);
    return ERROR_SUCCESS;
  }

  long Commit() {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    in_transaction_ = false;
    return ERROR_SUCCESS;
  }

  bool is_empty() const { return db_ == nullptr; }
  sqlite3* db() const { return db_; }

  // Maps a SQLite failure to a Win32 code; damage is reported and becomes ERROR_BADDB.
  long Fail(int rc) {
    switch (rc & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return ERROR_LOCK_VIOLATION;
      case SQLITE_READONLY:
      case SQLITE_PERM:
      case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
      case SQLITE_CANTOPEN:
        return db_ != nullptr && sqlite3_system_errno(db_) != 0 ? ErrnoToError(sqlite3_system_errno(db_))
                                                                 : ERROR_ACCESS_DENIED;
      case SQLITE_FULL:
        return ERROR_DISK_FULL;
      case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
      case SQLITE_FORMAT:
      case SQLITE_SCHEMA:
      case SQLITE_ERROR:  // our fixed statements only fail this way when the tables are not ours
        ReportUnusable(file_, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        return ERROR_BADDB;
      default:
        return ERROR_REGISTRY_IO_FAILED;
    }
  }

 private:
  int Pragma(const char* sql, std::int64_t* value) {
    Statement s(db_, sql);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) *value = s.Int(0);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  // Ours: success. A database without any table: created now for a write, empty for a read.
  // Anything else is not a hive of ours.
  long CheckLayout(bool write) {
    std::int64_t application_id = 0, version = 0, tables = 0;
    int rc = Pragma("PRAGMA application_id", &application_id);
    if (rc == SQLITE_OK) rc = Pragma("PRAGMA user_version", &version);
    if (rc == SQLITE_OK) rc = Pragma("SELECT count(*) FROM sqlite_master", &tables);
    if (rc != SQLITE_OK) return Fail(rc);
    if (application_id == kApplicationId && version == kLayoutVersion) return ERROR_SUCCESS;
    if (application_id == 0 && version == 0 && tables == 0) {
      if (!write) return Close();
      rc = sqlite3_exec(db_, kLayout, nullptr, nullptr, nullptr);
      return rc == SQLITE_OK ? ERROR_SUCCESS : Fail(rc);
    }
    ReportUnusable(file_, application_id != kApplicationId
                              ? "it is not a registry hive"
                              : "its layout version " + std::to_string(version) + " is not known");
    return ERROR_BADDB;
  }

  long Close() {
    if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_transaction_ = false;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return ERROR_SUCCESS;
  }

  std::string file_;
  RegistryHive hive_;
  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  std::chrono::steady_clock::time_point deadline_;
};

// The id of the key named name below parent: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or a failure.
long FindChild(HiveFile& hive, std::int64_t parent, std::string_view name, std::int64_t* id) {
  Statement s(hive.db(), "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
  s.Bind(1, parent).Bind(2, FoldCase(name));
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *id = s.Int(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : hive.Fail(rc);
}

long Walk(HiveFile& hive, std::int64_t from, const std::vector<std::string_view>& names, std::int64_t* id) {
  *id = from;
  for (const auto name : names) {
    if (long rc = FindChild(hive, *id, name, id); rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

// ERROR_SUCCESS when the key still exists, ERROR_KEY_DELETED when it was deleted meanwhile.
long KeyExists(HiveFile& hive, std::int64_t id) {
  if (id == kRootId) return ERROR_SUCCESS;
  Statement s(hive.db(), "SELECT 1 FROM reg_key WHERE id = ?1");
  s.Bind(1, id);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : hive.Fail(rc);
}

// Runs a reading operation on key id. A hive that reads as empty (missing, without layout,
// damaged) holds nothing: the root answers empty_answer, any other key is gone.
template <typename Operation>
long ReadOperation(const std::optional<std::string>& file, RegistryHive which, std::int64_t id, long empty_answer,
                   Operation operation) {
  const long missing = id == kRootId ? empty_answer : ERROR_KEY_DELETED;
  if (!file) return missing;
  HiveFile hive(*file, which);
  long rc = hive.Begin(HiveFile::Intent::kRead);
  if (rc == ERROR_SUCCESS && hive.is_empty()) return missing;
  if (rc == ERROR_SUCCESS) rc = KeyExists(hive, id);
  if (rc == ERROR_SUCCESS) rc = operation(hive);
  return rc == ERROR_BADDB ? missing : rc;
}

// Runs a changing operation on key id and commits it when it succeeds. Only the root may bring
// a hive file into being; a key of a file that has gone is gone too.
template <typename Operation>
long ChangeOperation(const std::optional<std::string>& file, RegistryHive which, std::int64_t id, bool may_create,
                     Operation operation) {
  if (!file) return may_create ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  HiveFile hive(*file, which);
  const auto intent = may_create && id == kRootId ? HiveFile::Intent::kCreate : HiveFile::Intent::kChange;
  long rc = hive.Begin(intent);
  if (rc == ERROR_FILE_NOT_FOUND) return id == kRootId ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  if (rc == ERROR_SUCCESS) rc = KeyExists(hive, id);
  if (rc == ERROR_SUCCESS) rc = operation(hive);
  if (rc == ERROR_SUCCESS) rc = hive.Commit();
  return rc;
}

}  // namespace

// --- RegistryKey --------------------------------------------------------------------------

std::optional<std::string> RegistryHiveFile(RegistryHive hive) {
  const char* name = hive == RegistryHive::kLocalMachine ? "machine.db" : "user.db";
  if (auto dir = GetNonEmptyEnv("QUILLAR_REGISTRY_DIR")) return *dir + "/" + name;
  const auto folder = hive == RegistryHive::kLocalMachine ? KnownFolder::kMachineState : KnownFolder::kUserState;
  auto base = GetKnownFolder(folder);
  if (!base) return std::nullopt;
  return NativePath(*base) + "/quillar-registry/" + name;
}

void SetRegistryProblemSink(RegistryProblemSink sink) { g_sink.store(sink); }

const RegistryKey& RegistryKey::Root(RegistryHive hive) {
  static const RegistryKey machine(RegistryHive::kLocalMachine, "", kRootId, kKeyAllAccess);
  static const RegistryKey user(RegistryHive::kCurrentUser, "", kRootId, kKeyAllAccess);
  return hive == RegistryHive::kLocalMachine ? machine : user;
}

std::optional<std::string> RegistryKey::File() const {
  if (!file_.empty()) return file_;
  return RegistryHiveFile(hive_);
}

long RegistryKey::Check(std::uint32_t right) const {
  return (access_ & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

long RegistryKey::Open(std::string_view path, std::uint32_t access, bool create, std::unique_ptr<RegistryKey>* out,
                       bool* created) const {
  out->reset();
  if (created != nullptr) *created = false;
  std::vector<std::string_view> names;
  if (long rc = SplitKeyPath(path, &names); rc != ERROR_SUCCESS) return rc;
  const auto file = File();
  if (!file) return create ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;

  access = MapGenericRights(access);
  const bool writable = HiveWritable(*file);
  if (access & kMaximumAllowed) {
    access |= writable ? kKeyAllAccess : kKeyRead;
  } else if ((access & kWriteRights) && !writable) {
    return ERROR_ACCESS_DENIED;
  }

  std::int64_t id = id_;
  long rc;
  if (create) {
    // Creating below a key that is not the root needs that key's file; the root makes it.
    rc = ChangeOperation(file, hive_, id_, true, [&](HiveFile& hive) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const long found = FindChild(hive, id, names[i], &id);
        if (found == ERROR_SUCCESS) continue;
        if (found != ERROR_FILE_NOT_FOUND) return found;
        if (Check(kKeyCreateSubKey) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
        Statement insert(hive.db(), "INSERT INTO reg_key(parent, name, fold) VALUES(?1, ?2, ?3)");
        insert.Bind(1, id).Bind(2, names[i]).Bind(3, FoldCase(names[i]));
        if (const int step = insert.Step(); step != SQLITE_DONE) return hive.Fail(step);
        id = sqlite3_last_insert_rowid(hive.db());
        if (created != nullptr && i + 1 == names.size()) *created = true;
      }
      return ERROR_SUCCESS;
    });
  } else if (names.empty() && id_ == kRootId) {
    rc = ERROR_SUCCESS;  // a hive's root always exists, even in an empty hive
  } else {
    rc = ReadOperation(file, hive_, id_, ERROR_FILE_NOT_FOUND,
                       [&](HiveFile& hive) { return Walk(hive, id_, names, &id); });
  }
  if (rc != ERROR_SUCCESS) {
    if (created != nullptr) *created = false;
    return rc;
  }
  out->reset(new RegistryKey(hive_, *file, id, access));
  return ERROR_SUCCESS;
}

long RegistryKey::OpenSubKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>* out) const {
  return Open(path, access, false, out, nullptr);
}

long RegistryKey::CreateSubKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>* out,
                               bool* created) const {
  return Open(path, access, true, out, created);
}

long RegistryKey::DeleteSubKey(std::string_view path) const {
  std::vector<std::string_view> names;
  if (long rc = SplitKeyPath(path, &names); rc != ERROR_SUCCESS) return rc;
  if (names.empty() && id_ == kRootId) return ERROR_ACCESS_DENIED;  // a hive root stays
  return ChangeOperation(File(), hive_, id_, false, [&](HiveFile& hive) {
    std::int64_t id = 0;
    if (long rc = Walk(hive, id_, names, &id); rc != ERROR_SUCCESS) return rc;
    Statement children(hive.db(), "SELECT 1 FROM reg_key WHERE parent = ?1 LIMIT 1");
    children.Bind(1, id);
    const int has = children.Step();
    if (has == SQLITE_ROW) return ERROR_ACCESS_DENIED;  // as RegDeleteKey: sub keys must go first
    if (has != SQLITE_DONE) return hive.Fail(has);
    for (const char* sql : {"DELETE FROM reg_value WHERE key = ?1", "DELETE FROM reg_key WHERE id = ?1"}) {
      Statement s(hive.db(), sql);
      s.Bind(1, id);
      if (const int rc = s.Step(); rc != SQLITE_DONE) return hive.Fail(rc);
    }
    return ERROR_SUCCESS;
  });
}

long RegistryKey::QueryValue(std::string_view name, std::uint32_t* type, std::vector<std::uint8_t>* data) const {
  if (long rc = Check(kKeyQueryValue); rc != ERROR_SUCCESS) return rc;
  return ReadOperation(File(), hive_, id_, ERROR_FILE_NOT_FOUND, [&](HiveFile& hive) {
    Statement s(hive.db(), "SELECT type, data FROM reg_value WHERE key = ?1 AND fold = ?2");
    s.Bind(1, id_).Bind(2, FoldCase(name));
    const int step = s.Step();
    if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW) return hive.Fail(step);
    if (type != nullptr) *type = static_cast<std::uint32_t>(s.Int(0));
    if (data != nullptr) *data = s.Blob(1);
    return ERROR_SUCCESS;
  });
}

long RegistryKey::SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) const {
  if (long rc = Check(kKeySetValue); rc != ERROR_SUCCESS) return rc;
  return ChangeOperation(File(), hive_, id_, true, [&](HiveFile& hive) {
    // An existing value keeps its place in the enumeration order and the spelling of its name.
    Statement s(hive.db(),
                "INSERT INTO reg_value(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.Bind(1, id_).Bind(2, name).Bind(3, FoldCase(name)).Bind(4, static_cast<std::int64_t>(type)).BindBlob(5, data);
    const int step = s.Step();
    return step == SQLITE_DONE ? ERROR_SUCCESS : hive.Fail(step);
  });
}

long RegistryKey::DeleteValue(std::string_view name) const {
  if (long rc = Check(kKeySetValue); rc != ERROR_SUCCESS) return rc;
  return ChangeOperation(File(), hive_, id_, false, [&](HiveFile& hive) {
    Statement s(hive.db(), "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
    s.Bind(1, id_).Bind(2, FoldCase(name));
    if (const int step = s.Step(); step != SQLITE_DONE) return hive.Fail(step);
    return sqlite3_changes(hive.db()) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  });
}

long RegistryKey::EnumSubKey(std::uint32_t index, std::string* name) const {
  if (long rc = Check(kKeyEnumerateSubKeys); rc != ERROR_SUCCESS) return rc;
  return ReadOperation(File(), hive_, id_, ERROR_NO_MORE_ITEMS, [&](HiveFile& hive) {
    Statement s(hive.db(), "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2");
    s.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
    const int step = s.Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return hive.Fail(step);
    *name = s.Text(0);
    return ERROR_SUCCESS;
  });
}

long RegistryKey::EnumValue(std::uint32_t index, std::string* name, std::uint32_t* type,
                            std::vector<std::uint8_t>* data) const {
  if (long rc = Check(kKeyQueryValue); rc != ERROR_SUCCESS) return rc;
  return ReadOperation(File(), hive_, id_, ERROR_NO_MORE_ITEMS, [&](HiveFile& hive) {
    Statement s(hive.db(), "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    s.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
    const int step = s.Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return hive.Fail(step);
    if (name != nullptr) *name = s.Text(0);
    if (type != nullptr) *type = static_cast<std::uint32_t>(s.Int(1));
    if (data != nullptr) *data = s.Blob(2);
    return ERROR_SUCCESS;
  });
}

long RegistryKey::QueryInfo(RegistryKeyInfo* info) const {
  if (long rc = Check(kKeyQueryValue); rc != ERROR_SUCCESS) return rc;
  *info = RegistryKeyInfo{};
  return ReadOperation(File(), hive_, id_, ERROR_SUCCESS, [&](HiveFile& hive) {
    Statement keys(hive.db(),
                   "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM reg_key WHERE parent = ?1");
    keys.Bind(1, id_);
    Statement values(hive.db(),
                     "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
                     "FROM reg_value WHERE key = ?1");
    values.Bind(1, id_);
    for (Statement* s : {&keys, &values}) {
      if (const int step = s->Step(); step != SQLITE_ROW) return hive.Fail(step);
    }
    info->sub_keys = static_cast<std::uint32_t>(keys.Int(0));
    info->max_sub_key_length = static_cast<std::uint32_t>(keys.Int(1));
    info->values = static_cast<std::uint32_t>(values.Int(0));
    info->max_value_name_length = static_cast<std::uint32_t>(values.Int(1));
    info->max_value_length = static_cast<std::uint32_t>(values.Int(2));
    return ERROR_SUCCESS;
  });
}

}  // namespace platform
