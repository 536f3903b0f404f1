/*
 * Exercises the registry store end to end through RegistryKey handles, checking the Win32-style
 * result codes each call returns. Every fixture test points QUILLAR_REGISTRY_DIR at a fresh
 * temporary folder, so the Machine() and User() roots open hive files there. The store's problem
 * reports are routed into a shared list guarded by a mutex. Tests write with CreateSubKey and
 * SetValue, then read back through fresh handles with QueryValue, EnumValue, EnumSubKey and
 * QueryInfo. Several tests fork child processes, either to drop write rights or to write
 * concurrently, and compare the hive file's bytes to prove that failed operations left it
 * untouched.
 */
#include "platform/registry_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32_error.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::Sandbox;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Guards g_problems between CollectProblem and the test's own reads and clears.
std::mutex g_problems_lock;
// Messages received through the problem sink since the last clear; the bad-hive tests expect
// exactly one per damaged hive.
std::vector<std::string> g_problems;

// Installed as the registry problem sink in SetUp; copies each message into g_problems under the
// lock.
void CollectProblem(const char* message) {
  std::lock_guard<std::mutex> lock(g_problems_lock);
  g_problems.push_back(message);
}

// Raw bytes of text without a terminator, e.g. Bytes("ab") is {'a','b'}; used for multi-string
// data that carries its own zeros.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
// Bytes plus one trailing zero, the stored form of a string value: Sz("1") is {'1', 0}, and Sz("")
// is the single byte {0}.
std::vector<std::uint8_t> Sz(std::string_view text) {
  auto bytes = Bytes(text);
  bytes.push_back(0);
  return bytes;
}

// Shorthands for the two hive roots that RegistryKey::Root returns by reference.
const RegistryKey& Machine() { return RegistryKey::Root(RegistryHive::kLocalMachine); }
const RegistryKey& User() { return RegistryKey::Root(RegistryHive::kCurrentUser); }

// Each test gets hives of its own in a fresh folder and sees the problems they report.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Points the store at this test's folder and installs the sink before any registry call, then
  // empties g_problems so that reports from earlier tests don't count.
  void SetUp() override {
    env_.Set("QUILLAR_REGISTRY_DIR", dir());
    SetRegistryProblemSink(CollectProblem);
    std::lock_guard<std::mutex> lock(g_problems_lock);
    g_problems.clear();
  }
  // Unhooks the sink, so reports made after the test no longer reach CollectProblem.
  void TearDown() override { SetRegistryProblemSink(nullptr); }

  // The hive folder lies one level below the temporary folder and doesn't exist until the store
  // creates it, which lets tests check that reads create nothing.
  std::string dir() const { return temp_.path() + "/registry"; }
  std::string machine_file() const { return dir() + "/machine.db"; }
  // Returns a copy taken under the lock, so callers can inspect it while other threads keep
  // reporting.
  std::vector<std::string> problems() {
    std::lock_guard<std::mutex> lock(g_problems_lock);
    return g_problems;
  }

  // Creates or opens path below root with all rights. A failure is recorded with the path but is
  // not fatal, and the pointer stays null unless CreateSubKey sets it, so callers that dereference
  // it assert on it first.
  std::unique_ptr<RegistryKey> Create(const RegistryKey& root, std::string_view path) {
    std::unique_ptr<RegistryKey> key;
    EXPECT_EQ(root.CreateSubKey(path, kKeyAllAccess, &key), ERROR_SUCCESS) << path;
    return key;
  }

  // Declared before env_, so it is destroyed after env_ has restored the environment.
  TempDir temp_;
  ScopedEnv env_;
};

// Writes one value of each type, including the unnamed default value, an empty string, a
// 100,000-byte blob and non-ASCII names. It then reopens the key through a fresh handle and checks
// that type and bytes come back unchanged.
TEST_F(RegistryStoreTest, ValuesOfEveryTypeRoundTrip) {
  std::vector<std::uint8_t> big(100000);
  // i * 7 truncated to a byte gives a varying pattern, e.g. i = 40 gives 280 mod 256 = 24, so
  // dropped or reordered chunks would not compare equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint8_t dword[] = {0x78, 0x56, 0x34, 0x12};
  const std::uint8_t qword[] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"DisplayName", kRegSz, Sz("Quillar (24/03/2026)")},
      {"", kRegSz, Sz("the default value")},
      {"Empty", kRegSz, Sz("")},
      {"Path", kRegExpandSz, Sz("%ProgramFiles%\\Corvanta")},
      {"Lines", kRegMultiSz, Bytes(std::string_view("one\0two\0\0", 9))},
      {"Blob", kRegBinary, big},
      {"ZeroLength", kRegBinary, {}},
      {"EstimatedSize", kRegDword, {dword, dword + 4}},
      {"Stamp", kRegQword, {qword, qword + 8}},
      {"Nothing", kRegNone, {0, 0xFF}},
      {"Ünïcödé 名前", kRegSz, Sz("väluë 値")},
  };
  auto key = Create(Machine(), "SOFTWARE\\Corvanta\\Quillar");
  ASSERT_NE(key, nullptr);
  // Every SetValue must succeed before any read, so the reads below see all the values at once.
  for (const auto& c : cases) ASSERT_EQ(key->SetValue(c.name, c.type, c.data), ERROR_SUCCESS) << c.name;

  std::unique_ptr<RegistryKey> again;
  ASSERT_EQ(Machine().OpenSubKey("SOFTWARE\\Corvanta\\Quillar", kKeyRead, &again), ERROR_SUCCESS);
  for (const auto& c : cases) {
    // The sentinels 99 and {42} show that QueryValue overwrites both outputs instead of leaving
    // them or appending to them.
    std::uint32_t type = 99;
    std::vector<std::uint8_t> data = {42};
    ASSERT_EQ(again->QueryValue(c.name, &type, &data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
  }
  // Enumeration returns them in the order they were first written.
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    ASSERT_EQ(again->EnumValue(i, &name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(name, cases[i].name);
    EXPECT_EQ(data, cases[i].data);
  }
  std::string name;
  // An index equal to the value count is one past the end; null type and data pointers are
  // accepted here.
  EXPECT_EQ(again->EnumValue(std::size(cases), &name, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  RegistryKeyInfo info;
  ASSERT_EQ(again->QueryInfo(&info), ERROR_SUCCESS);
  EXPECT_EQ(info.values, std::size(cases));
  // max_value_length counts data bytes, so the 100,000-byte blob sets it.
  EXPECT_EQ(info.max_value_length, big.size());
  // Name length is counted in UTF-8 bytes, not characters, hence std::string::size of the
  // multibyte name.
  EXPECT_EQ(info.max_value_name_length, std::string("Ünïcödé 名前").size());
  EXPECT_EQ(info.sub_keys, 0u);
}

// Value names match without regard to case: writing FIRST overwrites First at its original
// enumeration position, keeping the first spelling but taking the new type and data.
TEST_F(RegistryStoreTest, RewritingAValueReplacesItInPlace) {
  auto key = Create(Machine(), "SOFTWARE\\Quillar");
  ASSERT_EQ(key->SetValue("First", kRegSz, Sz("1")), ERROR_SUCCESS);
  ASSERT_EQ(key->SetValue("Second", kRegSz, Sz("2")), ERROR_SUCCESS);
  ASSERT_EQ(key->SetValue("FIRST", kRegDword, std::vector<std::uint8_t>{7, 0, 0, 0}), ERROR_SUCCESS);

  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(key->EnumValue(0, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "First");  // the first spelling stays
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
  // Only two values exist after the overwrite, so index 2 is past the end.
  EXPECT_EQ(key->EnumValue(2, &name, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(key->DeleteValue("second"), ERROR_SUCCESS);
  // A second delete of the same name reports not found rather than success.
  EXPECT_EQ(key->DeleteValue("second"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key->QueryValue("Second", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStoreTest, KeyPathsIgnoreCaseAndKeepTheirSpelling) {
  auto key = Create(Machine(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillar (x64)");
  ASSERT_EQ(key->SetValue("InstallLocation", kRegSz, Sz("/opt/Corvanta/Quillar")), ERROR_SUCCESS);
  // Created with a different spelling of the parent, so both children must land under the same
  // Software key.
  Create(Machine(), "Software\\Überprüfung");

  const char* spellings[] = {
      "software\\microsoft\\windows\\currentversion\\uninstall\\quillar (X64)",
      "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\QUILLAR (X64)\\",  // one trailing separator
  };
  for (const char* path : spellings) {
    std::unique_ptr<RegistryKey> found;
    ASSERT_EQ(Machine().OpenSubKey(path, kKeyRead, &found), ERROR_SUCCESS) << path;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(found->QueryValue("installlocation", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("/opt/Corvanta/Quillar"));
  }
  std::unique_ptr<RegistryKey> umlaut;
  // The upper-case form must find the key created as Überprüfung, so case folding also covers
  // non-ASCII letters.
  EXPECT_EQ(Machine().OpenSubKey("SOFTWARE\\ÜBERPRÜFUNG", kKeyRead, &umlaut), ERROR_SUCCESS);

  // Enumeration shows the names as they were created, in name order ignoring case.
  std::unique_ptr<RegistryKey> software;
  ASSERT_EQ(Machine().OpenSubKey("Software", kKeyRead, &software), ERROR_SUCCESS);
  std::string name;
  ASSERT_EQ(software->EnumSubKey(0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Microsoft");
  ASSERT_EQ(software->EnumSubKey(1, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Überprüfung");
  EXPECT_EQ(software->EnumSubKey(2, &name), ERROR_NO_MORE_ITEMS);

  // The 32-bit node is an ordinary key of its own: nothing is redirected into it.
  std::unique_ptr<RegistryKey> wow;
  // kKeyWow64_32Key does not map the path anywhere: the key exists only at its plain path, so the
  // explicit WOW6432Node path is not found.
  EXPECT_EQ(Machine().OpenSubKey("Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillar (x64)",
                                 kKeyRead | kKeyWow64_32Key, &wow),
            ERROR_FILE_NOT_FOUND);
  Create(Machine(), "Software\\WOW6432Node\\Corvanta");
  std::unique_ptr<RegistryKey> plain;
  // Conversely, a key created only under WOW6432Node is not found at the plain path, even with
  // kKeyWow64_64Key.
  EXPECT_EQ(Machine().OpenSubKey("Software\\Corvanta", kKeyRead | kKeyWow64_64Key, &plain), ERROR_FILE_NOT_FOUND);
}

// Leading separators, doubled separators and a path made only of separators must fail for both
// create and open, leave the out pointer null, and not create the hive file.
TEST_F(RegistryStoreTest, MalformedPathsAreRejected) {
  for (const char* path : {"\\SOFTWARE", "SOFTWARE\\\\Quillar", "\\", "SOFTWARE\\\\"}) {
    std::unique_ptr<RegistryKey> key;
    EXPECT_EQ(Machine().CreateSubKey(path, kKeyAllAccess, &key), ERROR_BAD_PATHNAME) << path;
    EXPECT_EQ(Machine().OpenSubKey(path, kKeyRead, &key), ERROR_BAD_PATHNAME) << path;
    EXPECT_EQ(key, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(machine_file()));
}

TEST_F(RegistryStoreTest, AMissingStoreReadsAsEmptyAndReadingCreatesNothing) {
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(Machine().OpenSubKey("SOFTWARE\\Quillar", kKeyRead, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Machine().QueryValue("anything", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  std::string name;
  EXPECT_EQ(Machine().EnumSubKey(0, &name), ERROR_NO_MORE_ITEMS);
  RegistryKeyInfo info;
  // Preset to 9, so the check proves that QueryInfo writes zero for a missing hive instead of
  // leaving the field untouched.
  info.values = 9;
  EXPECT_EQ(Machine().QueryInfo(&info), ERROR_SUCCESS);
  EXPECT_EQ(info.values, 0u);
  EXPECT_EQ(Machine().DeleteSubKey("SOFTWARE"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Machine().DeleteValue("x"), ERROR_FILE_NOT_FOUND);
  // The root itself is always there.
  ASSERT_EQ(Machine().OpenSubKey("", kKeyRead, &key), ERROR_SUCCESS);
  // Enumerating through the root handle of a missing hive must still not create it.
  EXPECT_EQ(key->EnumSubKey(0, &name), ERROR_NO_MORE_ITEMS);
  EXPECT_FALSE(std::filesystem::exists(dir())) << "a read must not create the hive or its folder";
}

// The machine and user hives live in separate files in one folder, so a key in one is invisible in
// the other.
TEST_F(RegistryStoreTest, HivesAreSeparateFiles) {
  ASSERT_EQ(Create(Machine(), "SOFTWARE\\Corvanta")->SetValue("hive", kRegSz, Sz("machine")), ERROR_SUCCESS);
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(User().OpenSubKey("SOFTWARE\\Corvanta", kKeyRead, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Create(User(), "SOFTWARE\\Corvanta")->SetValue("hive", kRegSz, Sz("user")), ERROR_SUCCESS);

  EXPECT_EQ(RegistryHiveFile(RegistryHive::kLocalMachine), machine_file());
  EXPECT_EQ(RegistryHiveFile(RegistryHive::kCurrentUser), dir() + "/user.db");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir() + "/user.db"));
  std::vector<std::uint8_t> data;
  ASSERT_EQ(Machine().OpenSubKey("software\\corvanta", kKeyRead, &key), ERROR_SUCCESS);
  ASSERT_EQ(key->QueryValue("hive", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Sz("machine"));
}

// Without the fixture, Sandbox decides the places: the machine hive goes under the sandbox's
// machine folder, and the user hive under home/.local/state until XDG_STATE_HOME is set.
TEST(RegistryStoreFiles, DefaultPlacesFollowTheMachineSandboxAndTheUserStateFolder) {
  Sandbox sandbox;
  EXPECT_EQ(RegistryHiveFile(RegistryHive::kLocalMachine), sandbox.machine() + "/var/lib/quillar-registry/machine.db");
  EXPECT_EQ(RegistryHiveFile(RegistryHive::kCurrentUser), sandbox.home() + "/.local/state/quillar-registry/user.db");
  sandbox.env().Set("XDG_STATE_HOME", sandbox.root() + "/state");
  EXPECT_EQ(RegistryHiveFile(RegistryHive::kCurrentUser), sandbox.root() + "/state/quillar-registry/user.db");

  std::unique_ptr<RegistryKey> key;
  // Creating a key is what makes the user hive folder, so its mode can be checked only after this.
  ASSERT_EQ(RegistryKey::Root(RegistryHive::kCurrentUser).CreateSubKey("Control Panel\\Desktop", kKeyAllAccess, &key),
            ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat((sandbox.root() + "/state/quillar-registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's hive folder is private";
}

TEST_F(RegistryStoreTest, DeletingKeys) {
  auto parent = Create(Machine(), "SOFTWARE\\Uninstall\\Quillar");
  auto child = Create(Machine(), "SOFTWARE\\Uninstall\\Quillar\\Child");
  ASSERT_EQ(parent->SetValue("InstallLocation", kRegSz, Sz("/opt/q")), ERROR_SUCCESS);

  // Deleting a key that still has sub keys is refused rather than done recursively, and the path
  // matches without regard to case.
  EXPECT_EQ(Machine().DeleteSubKey("software\\uninstall\\quillar"), ERROR_ACCESS_DENIED) << "it still has a sub key";
  EXPECT_EQ(parent->DeleteSubKey("child"), ERROR_SUCCESS);
  EXPECT_EQ(parent->DeleteSubKey("child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Machine().DeleteSubKey("SOFTWARE\\Uninstall\\Quillar"), ERROR_SUCCESS);
  EXPECT_EQ(Machine().DeleteSubKey(""), ERROR_ACCESS_DENIED) << "a hive root is never deleted";

  // Handles of a deleted key fail, even after a key of the same name was created again.
  Create(Machine(), "SOFTWARE\\Uninstall\\Quillar");
  // The handle refers to the deleted key itself, not to its path, so recreating the key does not
  // revive it.
  EXPECT_EQ(parent->QueryValue("InstallLocation", nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(parent->SetValue("x", kRegSz, Sz("")), ERROR_KEY_DELETED);
  // Creating below a deleted handle fails as well; parent only serves as the output slot here.
  EXPECT_EQ(child->CreateSubKey("Grandchild", kKeyAllAccess, &parent), ERROR_KEY_DELETED);
  std::unique_ptr<RegistryKey> fresh;
  ASSERT_EQ(Machine().OpenSubKey("SOFTWARE\\Uninstall\\Quillar", kKeyRead, &fresh), ERROR_SUCCESS);
  EXPECT_EQ(fresh->QueryValue("InstallLocation", nullptr, nullptr), ERROR_FILE_NOT_FOUND) << "values went with the key";
}

// Each handle carries the access mask it was opened with, and each call checks that mask even
// though the file itself is writable.
TEST_F(RegistryStoreTest, HandlesOnlyDoWhatTheirRightsAllow) {
  Create(Machine(), "SOFTWARE\\Quillar");
  bool created = true;
  std::unique_ptr<RegistryKey> reader, writer, creator;
  // CreateSubKey on an existing key opens it with the requested rights and reports created as
  // false.
  ASSERT_EQ(Machine().CreateSubKey("SOFTWARE\\Quillar", kKeyRead, &reader, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  ASSERT_EQ(Machine().OpenSubKey("SOFTWARE\\Quillar", kKeySetValue, &writer), ERROR_SUCCESS);
  ASSERT_EQ(Machine().OpenSubKey("SOFTWARE", kKeyCreateSubKey, &creator), ERROR_SUCCESS);

  EXPECT_EQ(reader->SetValue("v", kRegSz, Sz("x")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reader->DeleteValue("v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(writer->SetValue("v", kRegSz, Sz("x")), ERROR_SUCCESS);
  // kKeySetValue alone grants writing but not reading, so querying the value just written is
  // denied.
  EXPECT_EQ(writer->QueryValue("v", nullptr, nullptr), ERROR_ACCESS_DENIED);
  std::string name;
  EXPECT_EQ(writer->EnumSubKey(0, &name), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reader->QueryValue("v", nullptr, nullptr), ERROR_SUCCESS);
  std::unique_ptr<RegistryKey> sub;
  EXPECT_EQ(reader->CreateSubKey("New", kKeyAllAccess, &sub), ERROR_ACCESS_DENIED);
  EXPECT_EQ(creator->CreateSubKey("New", kKeyAllAccess, &sub, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // Opening an existing key below a read-only handle needs no right of the handle.
  EXPECT_EQ(reader->CreateSubKey("", kKeyRead, &sub), ERROR_SUCCESS);
}

// Runs the operation in a child process that cannot write the hive: as root it becomes
// "nobody", otherwise the hive folder is made read-only first. Returns the operation's result.
long RunWithoutWriteRights(const std::string& folder, const std::function<long()>& operation) {
  // The effective user decides the method: root passes file-mode checks, so only switching users
  // can take its write rights away.
  const bool root = geteuid() == 0;
  if (!root) {
    // Mode 0555 on the folder forbids creating files in it, and 0444 on each existing file forbids
    // opening it for writing.
    chmod(folder.c_str(), 0555);
    for (const auto& e : std::filesystem::directory_iterator(folder)) chmod(e.path().c_str(), 0444);
  }
  int pipe_fds[2];
  // Without a pipe the child's result cannot come back, so -1 is returned at once.
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  // The operation runs in the child, so the changed identity and any store state it opens stay out
  // of the test process.
  if (pid == 0) {
    close(pipe_fds[0]);
    // Supplementary groups are dropped first, and setgid must come before setuid, because after
    // setuid the process can no longer change its group; exiting here writes nothing, so the
    // parent reads -1.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    const long rc = operation();
    // The result travels back as the raw bytes of a long; the exit status only says whether that
    // write completed, and the parent does not examine it.
    _exit(write(pipe_fds[1], &rc, sizeof(rc)) == sizeof(rc) ? 0 : 1);
  }
  // Closing the parent's write end lets read see end of file if the child ends without writing, so
  // rc stays -1 instead of the read blocking.
  close(pipe_fds[1]);
  long rc = -1;
  if (read(pipe_fds[0], &rc, sizeof(rc)) != sizeof(rc)) rc = -1;
  close(pipe_fds[0]);
  int status = 0;
  // The child is reaped before the modes are restored, so the operation has surely finished.
  waitpid(pid, &status, 0);
  if (!root) {
    // Sets 0755 and 0644 rather than the earlier modes, so that the test's later reads work and
    // the temporary folder can be removed.
    chmod(folder.c_str(), 0755);
    for (const auto& e : std::filesystem::directory_iterator(folder)) chmod(e.path().c_str(), 0644);
  }
  return rc;
}

// The hive is first written with full rights. Each write operation then runs in a child without
// write rights and must fail as access denied, not as a damaged hive, leaving the file's bytes
// identical.
TEST_F(RegistryStoreTest, AHiveWithoutWritePermissionFailsWritesAsDenied) {
  chmod(temp_.path().c_str(), 0755);  // so that "nobody" may reach the hive at all
  const std::vector<std::uint8_t> three = {3, 0, 0, 0};
  ASSERT_EQ(Create(Machine(), "SOFTWARE\\Quillar")->SetValue("cfg_flag", kRegDword, three), ERROR_SUCCESS);
  // Snapshot of the hive's bytes, compared after all the denied operations have run.
  const std::string before = ReadFileText(machine_file());

  const std::function<long()> operations[] = {
      [] { return Machine().SetValue("x", kRegSz, Sz("y")); },
      [] {
        std::unique_ptr<RegistryKey> key;
        return Machine().CreateSubKey("SOFTWARE\\Quillar", kKeyAllAccess, &key);
      },
      [] {
        std::unique_ptr<RegistryKey> key;
        // Asking to open an existing key for writing is itself refused, not only the later write.
        return Machine().OpenSubKey("SOFTWARE\\Quillar", kKeyWrite, &key);
      },
      [] { return Machine().DeleteSubKey("SOFTWARE\\Quillar"); },
      [] {
        std::unique_ptr<RegistryKey> key;
        return User().CreateSubKey("SOFTWARE", kKeyAllAccess, &key);  // its folder cannot be made
      },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    EXPECT_EQ(RunWithoutWriteRights(dir(), operations[i]), ERROR_ACCESS_DENIED) << "operation " << i;
  }
  // Reading still works, and a key opened with whatever is allowed is read-only.
  EXPECT_EQ(RunWithoutWriteRights(dir(), [] {
              std::unique_ptr<RegistryKey> key;
              std::vector<std::uint8_t> data;
              // kMaximumAllowed grants whatever the file permits, here reading only. The codes -2
              // and -3 mark wrong data and a write that wasn't denied, apart from the store's own
              // codes.
              long rc = Machine().OpenSubKey("SOFTWARE\\Quillar", kMaximumAllowed, &key);
              if (rc == ERROR_SUCCESS) rc = key->QueryValue("cfg_flag", nullptr, &data);
              if (rc == ERROR_SUCCESS && data != std::vector<std::uint8_t>{3, 0, 0, 0}) rc = -2;
              if (rc == ERROR_SUCCESS) rc = key->SetValue("x", kRegSz, Sz("y")) == ERROR_ACCESS_DENIED ? 0 : -3;
              return rc;
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadFileText(machine_file()), before);
  // The failed creation in the user hive must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir() + "/user.db"));
}

// Four kinds of bad hive: each must read as empty, refuse writes with ERROR_BADDB, be reported
// exactly once with the file's path, and keep its bytes.
TEST_F(RegistryStoreTest, ADamagedOrForeignFileReadsAsEmptyAndIsNeverOverwritten) {
  // A real hive cut short, a database of some other program, plain garbage, and a folder.
  TempDir scratch;
  {
    // The scoped override points the store at scratch just long enough to build a real hive; after
    // the block the fixture's folder applies again.
    ScopedEnv env;
    env.Set("QUILLAR_REGISTRY_DIR", scratch.path());
    // 200 keys with 300-byte values make the file large enough that its first half is a truncated
    // but real-looking database.
    for (int i = 0; i < 200; ++i) {
      Create(Machine(), "SOFTWARE\\Key" + std::to_string(i))->SetValue("v", kRegSz, Sz(std::string(300, 'x')));
    }
  }
  const std::string whole = ReadFileText(scratch.path() + "/machine.db");
  ASSERT_GT(whole.size(), 20000u);
  const std::string foreign_file = scratch.path() + "/foreign.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign_file.c_str(), &db), SQLITE_OK);
  // A well-formed SQLite database written by another program, which must still count as unusable.
  sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  struct Case {
    const char* what;
    std::string content;  // empty: a folder instead of a file
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"foreign", ReadFileText(foreign_file)},
      {"garbage", std::string(5000, '\x5A')},
      {"folder", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no folder at all, so nothing from the previous case lingers.
    std::filesystem::remove_all(dir());
    if (c.content.empty()) {
      // Empty content means a directory sits where the hive file should be.
      std::filesystem::create_directories(machine_file());
    } else {
      WriteFileText(machine_file(), c.content);
    }
    {
      std::lock_guard<std::mutex> lock(g_problems_lock);
      // Cleared after planting, so only reports from the calls below count.
      g_problems.clear();
    }
    std::unique_ptr<RegistryKey> key;
    std::string name;
    EXPECT_EQ(Machine().OpenSubKey("SOFTWARE\\Key7", kKeyRead, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Machine().QueryValue("v", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Machine().EnumSubKey(0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Machine().SetValue("v", kRegSz, Sz("new")), ERROR_BADDB);
    EXPECT_EQ(Machine().CreateSubKey("SOFTWARE\\New", kKeyAllAccess, &key), ERROR_BADDB);
    const auto reported = problems();
    ASSERT_EQ(reported.size(), 1u) << "reported once, however often it is read";
    EXPECT_NE(reported[0].find(machine_file()), std::string::npos) << reported[0];
    // A folder has no file content to compare.
    if (!c.content.empty()) {
      EXPECT_EQ(ReadFileText(machine_file()), c.content);
    }
  }
}

// A planted link, or a folder another user may change, must never let a (root) write land
// elsewhere: such a hive is treated like a damaged one.
TEST_F(RegistryStoreTest, AHiveBehindALinkOrInAFolderOthersMayChangeIsNeverUsed) {
  // A separate hive holding a Victim key; each case checks that it is neither read through nor
  // written.
  TempDir elsewhere;
  {
    ScopedEnv env;
    env.Set("QUILLAR_REGISTRY_DIR", elsewhere.path());
    Create(Machine(), "SOFTWARE\\Victim")->SetValue("v", kRegSz, Sz("victim's"));
  }
  const std::string victim = elsewhere.path() + "/machine.db";
  const std::string victim_bytes = ReadFileText(victim);
  // A target that doesn't exist; following the link on a write would create it.
  const std::string dangling = elsewhere.path() + "/created-through-a-link.db";

  struct Case {
    const char* what;
    std::function<void()> plant;
    bool needs_root;
  } cases[] = {
      {"a link to another hive", [&] { std::filesystem::create_symlink(victim, machine_file()); }, false},
      {"a link to nothing yet", [&] { std::filesystem::create_symlink(dangling, machine_file()); }, false},
      {"a folder every user may write", [&] { ::chmod(dir().c_str(), 0777); }, false},
      {"a folder its group may write", [&] { ::chmod(dir().c_str(), 0770); }, false},
      {"a folder of another user", [&] { ASSERT_EQ(::chown(dir().c_str(), 65534, 65534), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Changing ownership needs root, so that case is skipped otherwise.
    if (c.needs_root && ::geteuid() != 0) continue;
    std::filesystem::remove_all(dir());
    // A valid hive is written first, so reading it as empty shows that the planted condition, not
    // missing data, caused the refusal.
    Create(Machine(), "SOFTWARE\\Quillar")->SetValue("v", kRegSz, Sz("ours"));
    // In the link cases the link itself replaces the valid hive file.
    if (std::string_view(c.what).starts_with("a link")) std::filesystem::remove(machine_file());
    c.plant();
    // Links are not read through for the snapshot; an empty snapshot skips the final comparison.
    const std::string before = std::filesystem::is_symlink(machine_file()) ? "" : ReadFileText(machine_file());
    {
      std::lock_guard<std::mutex> lock(g_problems_lock);
      g_problems.clear();
    }
    std::unique_ptr<RegistryKey> key;
    EXPECT_EQ(Machine().OpenSubKey("SOFTWARE\\Victim", kKeyRead, &key), ERROR_FILE_NOT_FOUND);
    // Even this test's own valid hive is ignored once it sits behind a link or in a loosely
    // permitted folder.
    EXPECT_EQ(Machine().OpenSubKey("SOFTWARE\\Quillar", kKeyRead, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Machine().SetValue("v", kRegSz, Sz("written")), ERROR_BADDB);
    EXPECT_EQ(Machine().CreateSubKey("SOFTWARE\\New", kKeyAllAccess, &key), ERROR_BADDB);
    const auto reported = problems();
    ASSERT_EQ(reported.size(), 1u) << "reported once";
    EXPECT_NE(reported[0].find(machine_file()), std::string::npos) << reported[0];
    EXPECT_EQ(ReadFileText(victim), victim_bytes);
    EXPECT_FALSE(std::filesystem::exists(dangling));
    if (!before.empty()) {
      EXPECT_EQ(ReadFileText(machine_file()), before);
    }
  }
}

// Both processes write their own 1,000 values into the same key at the same time; every single
// write must survive.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  // Two forked writers each add 1,000 distinct names to one key; the parent then expects 2,000
  // values and samples names from each writer.
  constexpr int kPerProcess = 1000;
  ASSERT_NE(Create(Machine(), "SOFTWARE\\Shared"), nullptr);
  // Each child reads one byte, so the parent's single two-byte write releases both at nearly the
  // same moment.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      // The child closes its copy of the write end, so if the parent ends early its read sees end
      // of file and it exits with 3 instead of hanging.
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 1) _exit(3);
      std::unique_ptr<RegistryKey> key;
      // Exit codes 3 to 5 tell which step failed, in the status the parent prints.
      if (Machine().OpenSubKey("SOFTWARE\\Shared", kKeyAllAccess, &key) != ERROR_SUCCESS) _exit(4);
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string text = std::to_string(w) + ":" + std::to_string(i);
        if (key->SetValue("value " + text, kRegSz, Sz(text)) != ERROR_SUCCESS) _exit(5);
      }
      _exit(0);
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "GO", 2), 2);  // both start together
  close(go[1]);
  for (pid_t pid : writers) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(Machine().OpenSubKey("SOFTWARE\\Shared", kKeyRead, &key), ERROR_SUCCESS);
  RegistryKeyInfo info;
  ASSERT_EQ(key->QueryInfo(&info), ERROR_SUCCESS);
  EXPECT_EQ(info.values, 2u * kPerProcess);
  for (int w = 0; w < 2; ++w) {
    // Steps of 97 sample i = 0, 97, ..., 970, which is eleven names per writer.
    for (int i = 0; i < kPerProcess; i += 97) {
      const std::string text = std::to_string(w) + ":" + std::to_string(i);
      std::vector<std::uint8_t> data;
      // Upper-case VALUE checks that the lookup ignores case for names written in lower case.
      ASSERT_EQ(key->QueryValue("VALUE " + text, nullptr, &data), ERROR_SUCCESS) << text;
      EXPECT_EQ(data, Sz(text));
    }
  }
}

// A separate fixture name for the thread test, inheriting the per-test folder and sink.
class RegistryStoreThreads : public RegistryStoreTest {};

TEST_F(RegistryStoreThreads, ThreadsCreatingKeysAndValuesAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        std::unique_ptr<RegistryKey> key;
        // All threads race to create the same parent keys.
        if (Machine().CreateSubKey("SOFTWARE\\Race\\T" + std::to_string(t), kKeyAllAccess, &key) != ERROR_SUCCESS ||
            key->SetValue("v" + std::to_string(i), kRegDword, std::vector<std::uint8_t>{std::uint8_t(i), 0, 0, 0}) !=
                ERROR_SUCCESS) {
          // An atomic counter lets all four threads record failures without locking.
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    std::unique_ptr<RegistryKey> key;
    // Lower-case t finds the keys created as T0 to T3.
    ASSERT_EQ(Machine().OpenSubKey("SOFTWARE\\Race\\t" + std::to_string(t), kKeyRead, &key), ERROR_SUCCESS);
    RegistryKeyInfo info;
    ASSERT_EQ(key->QueryInfo(&info), ERROR_SUCCESS);
    // Each thread writes v0 to v49 into its own key, so each key must hold exactly 50 values even
    // though the threads raced to create the parents.
    EXPECT_EQ(info.values, static_cast<std::uint32_t>(kEach));
  }
}

}  // namespace
}  // namespace platform
