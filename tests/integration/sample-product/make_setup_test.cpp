// scripts/make-setup as the maker runs it: a setup program whose embedded descriptor describes
// the full installer on loopback mirrors (setup-descriptor check confirms it, and the engine
// downloads and verifies the installer with it), whose version text and deployment values are
// the ones given; and the inputs it refuses. The setup is built once, in the checked tree the
// tests come from (its libraries are already built there).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "platform/icmp_ping.h"
#include "tests/integration/sample-product/sample_product_fixture.h"
#include "tools/mirror-server/mirror_server.h"

namespace integration {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

std::string SourceDir() { return std::getenv("QUILLAR_SOURCE_DIR"); }
std::string BinDir() { return std::getenv("QUILLAR_BIN_DIR"); }
std::string MakeSetup() { return SourceDir() + "/scripts/make-setup"; }
std::string Tree() { return BinDir() + "/.."; }

// Every descriptor document embedded in a program's bytes.
std::vector<std::string> EmbeddedDescriptors(const std::string& program) {
  std::vector<std::string> found;
  const std::string start = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<download ";
  const std::string end = "</download>";
  for (std::size_t at = program.find(start); at != std::string::npos; at = program.find(start, at + 1)) {
    const std::size_t stop = program.find(end, at);
    if (stop == std::string::npos) break;
    found.push_back(program.substr(at, stop + end.size() - at));
  }
  return found;
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

TEST(MakeSetup, BuildsASetupWhoseEmbeddedDescriptorDownloadsTheFullInstallerFromTheMirrors) {
  TempDir out;
  TempDir mirror_root;
  tools::MirrorServer mirrors(mirror_root.path());
  const std::size_t first = mirrors.AddListener({.address = "127.0.0.41"});
  const std::size_t second = mirrors.AddListener({.address = "127.0.0.42"});
  const std::size_t cdn = mirrors.AddListener({.address = "127.0.0.9"});  // the test deployment's download host

  const std::string installer = BinDir() + "/quillar-full-installer";
  const std::string deployment = out.path() + "/deployment.ini";
  WriteFileText(deployment, ReadFileText(SourceDir() + "/tests/loopback-deployment.ini") +
                                "notice = Quillar release made by the make-setup test.\n");
  const std::string setup = out.path() + "/quillar_readme_100_local.exe";
  const std::string version = "1.2.3.0 official (01/04/2026)";
  const ProgramRun made =
      RunProgram(MakeSetup(), {"--full-installer", installer, "--mirror", mirrors.Origin(first), "--mirror",
                               mirrors.Origin(second), "--cdn-mirror", mirrors.Origin(cdn), "--version-text", version,
                               "--deployment", deployment, "--output", setup, "--tree", Tree()});
  ASSERT_EQ(made.code, 0) << made.output;
  EXPECT_THAT(made.output, HasSubstr("setup: " + setup + " ("));
  struct stat info {};
  ASSERT_EQ(stat(setup.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0111u);

  // The descriptor as embedded (XML 501 and 502), and nothing of the tree's own.
  const std::string program = ReadFileText(setup);
  const auto descriptors = EmbeddedDescriptors(program);
  ASSERT_EQ(descriptors.size(), 2u);
  EXPECT_EQ(descriptors[0], descriptors[1]);
  EXPECT_THAT(program, Not(HasSubstr("6E0602A8F9532AA98FB887E39831443C")));  // the shipped descriptor's digest
  const std::string embedded = out.path() + "/embedded.xml";
  WriteFileText(embedded, descriptors[0] + "\n");
  const ProgramRun checked = RunProgram(BinDir() + "/setup-descriptor", {"check", installer, embedded});
  EXPECT_EQ(checked.code, 0) << checked.output;
  // The CDN reserve is the last mirror.
  const std::string url_block = descriptors[0].substr(0, descriptors[0].find("</url>"));
  const std::smatch urls = [&] {
    std::smatch match;
    std::regex_search(url_block, match, std::regex("<url size=\"(\\d+)\">[^]*item_2 value=\"([^\"]+)\""));
    return match;
  }();
  ASSERT_FALSE(urls.empty());
  EXPECT_EQ(urls[1], "3");
  EXPECT_THAT(std::string(urls[2]), testing::StartsWith(mirrors.Origin(cdn) + "/download/"));

  // The version text (txt 503 and 504) and the deployment values (INI 1).
  EXPECT_EQ(Count(program, version), 2u);
  EXPECT_THAT(program, Not(HasSubstr("1.2.2.6 official (24/03/2026)")));
  EXPECT_THAT(program, HasSubstr("notice = Quillar release made by the make-setup test.\n"));
  // The given file names only hosts: the values it leaves out keep the tree's own, so the
  // statistics codec still has its alphabet; a host it names replaces the tree's.
  EXPECT_THAT(program, HasSubstr("base64_alphabet = QWERTYUIOPasdfghjklZXCVBNMqwertyuiopASDFGHJKLzxcvbnm9876543210_-"));
  EXPECT_THAT(program, HasSubstr("domain = 127.0.0.1:9\n"));
  EXPECT_THAT(program, Not(HasSubstr("domain = corvanta.com\n")));

  // The mirrors serve the file where the tool says; the engine fetches it with the embedded
  // descriptor and verifies every piece, and the downloaded installer installs.
  std::smatch where;
  ASSERT_TRUE(std::regex_search(made.output, where, std::regex("mirror file: .* -> /download/(\\S+)")));
  WriteFileText(mirror_root.path() + "/" + std::string(where[1]), ReadFileText(installer));
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Without the right to send ICMP echoes every mirror would fail its reachability check; a
  // system before Windows 10 is not pinged at all.
  if (platform::CreateIcmpPinger()->Echo("127.0.0.1", 1000).socket_error != 0) {
    environment.emplace_back("QUILLAR_OS_VERSION", "6.1.7601");
  }
  const std::string downloaded = out.path() + "/Quillar(1.2.3.0).exe";
  const ProgramRun download = RunProgram(BinDir() + "/setup-download",
                                         {"--descriptor", embedded, "--output", downloaded, "--quiet"}, environment);
  ASSERT_EQ(download.code, 0) << download.output;
  EXPECT_EQ(ReadFileText(downloaded), ReadFileText(installer));
  EXPECT_GT(mirrors.TotalRequests(), 0u);

  testing_support::Sandbox sandbox;
  chmod(downloaded.c_str(), 0755);
  const std::string folder = sandbox.machine() + "/opt/Corvanta/Quillar";
  const ProgramRun installed = RunProgram(downloaded, SetupCommandLine(TestChannelName("release"), false, folder),
                                          {{"QUILLAR_SAMPLE_INSTALL_SECONDS", "0"}});
  EXPECT_EQ(installed.code, 0) << installed.output;
  EXPECT_EQ(stat((folder + "/Quillar_x64.exe").c_str(), &info), 0);
}

TEST(MakeSetup, RefusesADescriptorOfAnotherFileAndIncompleteCommandLines) {
  TempDir out;
  const std::string installer = BinDir() + "/quillar-full-installer";
  const std::string setup = out.path() + "/setup.exe";
  // A descriptor of another file (the shipped one) is not embedded unless deliberately asked.
  const std::string shipped = SourceDir() + "/resources/XML/502-descriptor.xml";
  const std::string not_deployment = out.path() + "/other.ini";
  WriteFileText(not_deployment, "[settings]\nkey = value\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"a descriptor of another file",
       {"--full-installer", installer, "--descriptor", shipped, "--version-text", "1", "--output", setup},
       1,
       "does not describe"},
      {"no version text",
       {"--full-installer", installer, "--mirror", "http://127.0.0.1:1", "--output", setup},
       2,
       "--version-text is missing"},
      {"a version text of two lines",
       {"--full-installer", installer, "--mirror", "http://127.0.0.1:1", "--version-text", "1\n2", "--output", setup},
       2,
       "one line"},
      {"no mirror",
       {"--full-installer", installer, "--version-text", "1", "--output", setup},
       2,
       "--mirror is missing"},
      {"mirrors beside a descriptor",
       {"--full-installer", installer, "--descriptor", shipped, "--mirror", "http://127.0.0.1:1", "--version-text", "1",
        "--output", setup},
       2,
       "no --mirror with it"},
      {"no output",
       {"--full-installer", installer, "--mirror", "http://127.0.0.1:1", "--version-text", "1"},
       2,
       "--output is missing"},
      {"a deployment file without its section",
       {"--full-installer", installer, "--mirror", "http://127.0.0.1:1", "--version-text", "1", "--deployment",
        not_deployment, "--output", setup},
       1,
       "no [deployment] section"},
  };
  for (const auto& c : cases) {
    auto arguments = c.arguments;
    arguments.insert(arguments.end(), {"--tree", Tree()});
    const ProgramRun run = RunProgram(MakeSetup(), arguments);
    EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.what;
    struct stat info {};
    EXPECT_NE(stat(setup.c_str(), &info), 0) << c.what;
  }
}

}  // namespace
}  // namespace integration
