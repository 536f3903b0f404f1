/*
 * Implements setup-descriptor's two commands behind one entry point. RunDescriptorTool takes the
 * first argument as the command and passes the rest to Make, to Check, or to the help text. Make
 * sorts options from positionals into a MakeRequest and lets MakeDescriptor validate and build the
 * text. It then prints the text, or writes it to a ".partial" file that is renamed over OUT. Check
 * reads the descriptor from a file or from standard input, up to 16 MiB, runs CheckFile on it and
 * turns the report into an exit code. Messages go to err with the program's name in front; only
 * results go to out.
 */
#include "tools/setup-descriptor/descriptor_tool.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "tools/setup-descriptor/descriptor_check.h"
#include "tools/setup-descriptor/descriptor_maker.h"

namespace tools {
namespace {

// A descriptor of 15 URLs and 2048 digests is about 100 KB; anything far larger is no descriptor.
constexpr std::size_t kMaxDescriptorBytes = 16 * 1024 * 1024;

const char kUsage[] =
    "usage: setup-descriptor make FILE MIRROR... [--output OUT] [--prefix PREFIX] [--file-name NAME]\n"
    "       setup-descriptor check FILE DESCRIPTOR\n"
    "make   writes the download descriptor of FILE listing its URL on every MIRROR (at most 15).\n"
    "       A MIRROR is an origin (https://mirror1.example.com, http://127.0.0.21:8081), to which\n"
    "       /download/PREFIX-xxxxxxxx/NAME is appended (xxxxxxxx: the first 8 hex digits of the\n"
    "       file's MD5), or a full URL with /download/ in its path, taken as it is.\n"
    "       --output OUT      write to OUT instead of standard output\n"
    "       --prefix PREFIX   the directory's prefix (default: NAME without its extension)\n"
    "       --file-name NAME  the file's name on the mirrors (default: FILE's own name)\n"
    "check  compares FILE with DESCRIPTOR (\"-\": standard input) piece by piece and lists every\n"
    "       piece that differs.\n"
    "exit codes: 0 done or matching, 1 the file differs or the descriptor is rejected,\n"
    "            2 usage error or a file that cannot be read or written\n";

// Prints the message and then the whole usage text, and returns kToolUsage, so every caller can
// end with a single "return Usage(...)".
int Usage(std::ostream& err, const std::string& message) {
  err << "setup-descriptor: " << message << "\n" << kUsage;
  return kToolUsage;
}

// Reads in 64 KiB chunks. On the last, partial chunk read() fails but gcount() is still above
// zero, so the tail is appended. Example: 100000 bytes give one read of 65536 and one failed read
// of 34464. The next read gets 0 and the loop ends. Reaching the end of the stream sets eof and
// fail but not bad, so the result is true.
bool ReadAll(std::istream& stream, std::string& text) {
  text.clear();
  char buffer[65536];
  while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    // The size is checked after each append, so input just over 16 MiB is refused as soon as a
    // chunk takes it past the limit.
    if (text.size() > kMaxDescriptorBytes) return false;
  }
  return !stream.bad();
}

// Writes next to the target first, so a failed write never leaves a cut descriptor behind.
bool WriteReplacing(const std::string& path, const std::string& text, std::string* error) {
  // The partial file sits next to the target, so the rename stays inside one directory. An old
  // ".partial" file left at that name is truncated.
  const std::string partial = path + ".partial";
  {
    // The inner scope closes the stream before the rename below.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // Checking flush() reports buffered bytes that fail to reach the file. Without it, an
    // incomplete descriptor could still be renamed into place.
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
      *error = "cannot write " + partial;
      std::error_code ignored;
      // Cleanup uses the error_code overload so that it cannot throw; the first failure has
      // already been recorded in *error.
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code code;
  // std::filesystem::rename replaces an existing target file, so OUT holds either its old text or
  // the complete new text.
  std::filesystem::rename(partial, path, code);
  if (code) {
    *error = "cannot replace " + path + ": " + code.message();
    // The remove reuses code only to stay non-throwing; its outcome is not looked at, because the
    // message is already built.
    std::filesystem::remove(partial, code);
    return false;
  }
  return true;
}

int Make(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MakeRequest request;
  std::optional<std::string> output;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The option's value is taken by advancing the loop's own index, so it is never read as a
    // positional. An option given twice keeps its last value.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (arg == "--output") {
      if (!value(output)) return Usage(err, "--output needs a file");
    } else if (arg == "--prefix") {
      if (!value(request.prefix)) return Usage(err, "--prefix needs a value");
    } else if (arg == "--file-name") {
      if (!value(request.file_name)) return Usage(err, "--file-name needs a value");
    } else if (arg.rfind("--", 0) == 0) {
      return Usage(err, "unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  // Only a missing FILE is refused here. A FILE with no mirror reaches MakeDescriptor, whose "at
  // least one mirror" message covers that case.
  if (positional.empty()) return Usage(err, "make needs a FILE and at least one MIRROR");
  request.file = positional.front();
  // The mirrors keep their command-line order.
  request.mirrors.assign(positional.begin() + 1, positional.end());
  const MakeResult made = MakeDescriptor(request);
  // Every refusal from MakeDescriptor, including a FILE that cannot be read, returns before
  // anything is written, so an existing OUT is left untouched.
  if (!made.ok) {
    err << "setup-descriptor: " << made.error << "\n";
    return kToolUsage;
  }
  if (!output) {
    out << made.text;
    out.flush();
    // The stream state is tested after the flush, so a failed write to standard output gives exit
    // 2.
    return out ? kToolOk : kToolUsage;
  }
  std::string error;
  if (!WriteReplacing(*output, made.text, &error)) {
    err << "setup-descriptor: " << error << "\n";
    return kToolUsage;
  }
  // The summary goes to err, so with --output, out stays empty.
  err << "setup-descriptor: " << *output << ": " << made.content.size << " bytes, " << made.content.piece_digests.size()
      << " pieces, " << made.content.urls.size() << " URLs, name " << made.content.name << "\n";
  return kToolOk;
}

// Exactly FILE and DESCRIPTOR are accepted, with no options.
int Check(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "check needs a FILE and a DESCRIPTOR");
  std::string text;
  bool read;
  if (args[1] == "-") {
    read = ReadAll(in, text);
  } else {
    std::ifstream file(args[1], std::ios::binary);
    // When the file cannot be opened, the "file &&" test stops before ReadAll runs.
    read = file && ReadAll(file, text);
  }
  if (!read) {
    err << "setup-descriptor: cannot read the descriptor " << args[1] << "\n";
    return kToolUsage;
  }
  const CheckReport report = CheckFile(args[0], text);
  if (report.failure) {
    err << "setup-descriptor: " << *report.failure << "\n";
    // A file that cannot be read is an input error; a rejected descriptor describes nothing.
    return report.descriptor_rejected ? kToolDiffers : kToolUsage;
  }
  // The report is printed only when there is no failure. Matches() then chooses between exit 0 and
  // exit 1.
  out << FormatCheckReport(report);
  return report.Matches() ? kToolOk : kToolDiffers;
}

}  // namespace

// The command must come first. "make --help" reaches Make, which refuses "--help" as an unknown
// option.
int RunDescriptorTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command");
  const std::string& command = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "make") return Make(rest, out, err);
  if (command == "check") return Check(rest, in, out, err);
  // Help goes to out with exit 0, unlike usage errors, which go to err with exit 2.
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return kToolOk;
  }
  return Usage(err, "unknown command " + command);
}

}  // namespace tools
