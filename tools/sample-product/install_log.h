// The full installer's log: timestamped lines ("YYYY-MM-DD HH:MM:SS : text") on standard error
// and, once the install folder is open, in quillar-full-installer.log beside the installed
// files. It is never written under Documents/Corvanta/Quillar, whose contents tell the next
// setup run whether the product was used before.
// One object, on the installer's thread.
#pragma once

#include <string>

namespace sample_product {

class InstallFolder;

class InstallLog {
 public:
  InstallLog() = default;
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Appends the lines so far and the following ones to the log file in folder as well; false
  // (and a line saying so on standard error) when the file cannot be opened.
  bool AttachFile(const InstallFolder& folder, const std::string& name);
  void Line(const std::string& text);

 private:
  int fd_ = -1;
  std::string early_;  // the lines written before a file was attached
};

}  // namespace sample_product
