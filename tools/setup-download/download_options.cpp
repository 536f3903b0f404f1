/*
 * Parses setup-download's arguments into a ParsedDownloadOptions, which carries either an error
 * message or the options. Options that take a value accept both "--name value" and "--name=value".
 * Flags refuse any inline value, and help ends parsing at once.
 */
#include "tools/setup-download/download_options.h"

namespace tools {

const char kSetupDownloadUsage[] =
    "usage: setup-download --descriptor FILE --output PATH [--json] [--quiet] [--log FILE]\n"
    "Downloads the file a download descriptor describes, with the setup's download engine, the\n"
    "way the setup's download phase does, and verifies it piece by piece.\n"
    "  --descriptor FILE  the descriptor (\"-\": standard input)\n"
    "  --output PATH      where the file goes (its folder must exist; a file already there with\n"
    "                     the right digest is kept and nothing is downloaded; a download stopped\n"
    "                     or killed earlier continues: its pieces that still match are kept)\n"
    "  --json             print a JSON report of the download on standard output at the end\n"
    "  --quiet            no progress line and no summary on standard error\n"
    "  --log FILE         append the engine's install-log lines to FILE\n"
    "exit codes: 0 downloaded and verified (status 5), 1 the download failed, 2 usage error\n";

ParsedDownloadOptions ParseDownloadOptions(const std::vector<std::string>& args) {
  ParsedDownloadOptions parsed;
  DownloadOptions options;
  bool have_descriptor = false;
  bool have_output = false;
  // Stores only the message; the options gathered so far are not copied into parsed.
  auto fail = [&](const std::string& message) {
    parsed.error = message;
    return parsed;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    // Only arguments that start with "--" are split, at their first '='. "--log=a=b" gives the
    // name --log and the value "a=b".
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.resize(equals);
    }
    // The value of an option that takes one: inline, or the next argument.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Any inline value is refused, even an empty one: "--json=" fails.
    auto flag = [&](bool& into) {
      if (inline_value) return false;
      into = true;
      return true;
    };
    if (name == "--descriptor" || name == "--output" || name == "--log") {
      // --descriptor and --output are tracked with their own booleans, and --log by whether
      // options.log is already set. A second occurrence is refused even when it repeats the same
      // value.
      const bool repeated = name == "--descriptor" ? have_descriptor : name == "--output" ? have_output : !!options.log;
      if (repeated) return fail(name + " given twice");
      const auto text = value();
      // An empty value is refused too, whether given inline as "--output=" or as an empty next
      // argument.
      if (!text || text->empty()) return fail(name + " needs a value");
      if (name == "--descriptor") {
        options.descriptor = *text;
        have_descriptor = true;
      } else if (name == "--output") {
        options.output = *text;
        have_output = true;
      } else {
        options.log = *text;
      }
    } else if (name == "--json") {
      if (!flag(options.json)) return fail("--json takes no value");
    } else if (name == "--quiet") {
      if (!flag(options.quiet)) return fail("--quiet takes no value");
    } else if (name == "--help" || name == "-h") {
      // Help wins over any options already read, but an error earlier in the list returns first.
      // "--bogus --help" fails as an unknown option.
      options = DownloadOptions{};
      options.help = true;
      parsed.options = options;
      return parsed;
    } else if (name.rfind("-", 0) == 0 && name != "-") {
      return fail("unknown option " + name);
    } else {
      return fail("unexpected argument " + args[i]);
    }
  }
  // The required options are checked only after the loop, so they may appear in any order.
  if (!have_descriptor) return fail("--descriptor is required");
  if (!have_output) return fail("--output is required");
  parsed.options = options;
  return parsed;
}

}  // namespace tools
