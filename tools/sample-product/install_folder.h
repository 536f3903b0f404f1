// One folder the sample product writes into (the install folder, the Programs folder, the
// desktop), with file operations that never follow a symbolic link inside it.
//
// The folder itself is opened once by its path (a path the caller chose, links in it included);
// every operation then works relative to that open folder on plain file names: a file is
// created exclusively and never through a link, replacing renames over the name (a link of
// that name is replaced, its target untouched), removing unlinks the name (a link is removed
// as a link). So neither a second installation nor the uninstaller ever writes or deletes
// anything outside the folder through a link planted in it.
//
// One object belongs to one thread. Errors are errno values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sample_product {

class InstallFolder {
 public:
  // Opens the folder at path, creating it and missing parents (mode 0755) when create is set;
  // created_folders() then lists the folders this call made, deepest last.
  static std::unique_ptr<InstallFolder> Open(const std::string& path, bool create, int* error);
  ~InstallFolder();
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<std::string>& created_folders() const { return created_; }

  // A new private sub folder (mode 0700) with a name no one could have planted; its name.
  std::optional<std::string> MakeStagingFolder(int* error);
  // Creates the new file sub/name (sub empty: the folder itself) with the bytes and the mode,
  // written in chunks (written is told the bytes written so far) and flushed to disk. Fails
  // with EEXIST when the name exists, whatever it is.
  bool WriteNewFile(const std::string& sub, const std::string& name, std::string_view bytes, std::uint32_t mode,
                    int* error, const std::function<void(std::size_t written)>& written = {});
  // Moves sub/name to the name target in the folder, replacing what has that name (a link is
  // replaced, never followed; a directory is not replaced).
  bool MoveIn(const std::string& sub, const std::string& name, const std::string& target, int* error);
  // Writes bytes under name by a new file beside it and a rename: a reader sees the old or the
  // new file, and a link of that name is replaced by the file.
  bool ReplaceFile(const std::string& name, std::string_view bytes, std::uint32_t mode, int* error);
  // Removes the name when it is not a directory (a link is removed as a link). True when it was
  // removed or did not exist.
  bool RemoveFile(const std::string& name, int* error = nullptr);
  // Removes the sub folder and the plain entries in it (staging folders only hold files).
  void RemoveSubFolder(const std::string& sub);
  // A regular file's content (a link or anything else is not read), at most max_bytes.
  std::optional<std::string> ReadFile(const std::string& name, std::size_t max_bytes = 1 << 20) const;
  bool IsRegularFile(const std::string& name) const;
  // Opens the name for appending lines (created 0644; never through a link); -1 on failure.
  int OpenForAppend(const std::string& name, int* error) const;
  // Hands the name to the folder's owner when that is someone else (a shortcut that root writes
  // onto a user's desktop belongs to that user).
  bool GiveToFolderOwner(const std::string& name);
  // The folder itself, when it is empty (the created_folders() above it when they are empty too).
  bool RemoveIfEmpty();
  // Removes the folders this object created, deepest first, as far as they are empty.
  void RemoveCreatedFolders();

 private:
  InstallFolder(std::string path, int fd, std::vector<std::string> created);

  std::string path_;
  int fd_;
  std::vector<std::string> created_;
};

// Removes the folder at path with everything in it; links inside are removed as links, never
// followed. True when nothing is left (or nothing was there).
bool RemoveFolderTree(const std::string& path);

}  // namespace sample_product
