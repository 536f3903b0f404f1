// The setup program itself on a real X display: it opens its window (the countdown running), a
// click on the window's close button asks for confirmation, "Yes" ends the run after the
// result report, and the process exits 0. Nothing is downloaded: the window is closed before
// the countdown ends. The maker's services are the loopback deployment's (closed ports).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/screen_session.h"
#include "tests/support/sandbox.h"

namespace {

using gui_testing::RunTool;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool ok = false;
};

// The place of the visible window named exactly title, from xdotool.
Geometry WindowGeometry(const std::string& title) {
  Geometry g;
  const auto found =
      RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "--shell"});
  if (!found.ok) return g;
  std::istringstream in(found.output);
  int fields = 0;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value, ++fields;
    if (key == "Y") g.y = value, ++fields;
    if (key == "WIDTH") g.width = value, ++fields;
    if (key == "HEIGHT") g.height = value, ++fields;
  }
  g.ok = fields == 4;
  return g;
}

bool Click(int x, int y) {
  return RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).ok;
}

// Waits at most timeout for the child; its exit code, or -1 (and the child killed) on timeout.
int WaitForExit(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(SetupProgramOnScreen, OpensItsWindowAndEndsWhenClosed) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the GUI tests need an X display: run them through scripts/test";
  const char* bin_dir = std::getenv("QUILLAR_BIN_DIR");
  ASSERT_NE(bin_dir, nullptr);
  testing_support::Sandbox sandbox;
  sandbox.env().Set("QUILLAR_OS_BITS", "64");
  const std::string program = std::string(bin_dir) + "/quillar-setup";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);

  std::string failure;
  std::string shot_path;
  if (!gui_testing::WaitForMappedWindow("Quillar Installer", 30000)) failure = "the setup window never appeared";
  Geometry window;
  if (failure.empty()) {
    window = WindowGeometry("Quillar Installer");
    if (!window.ok) failure = "no geometry of the setup window";
  }
  if (failure.empty()) {
    // After the countdown's first ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    gui_testing::Screenshot(platform::RECT{window.x, window.y, window.x + window.width, window.y + window.height},
                            "setup-program-ready", &shot_path);
    // The close button: (W − 22, 0, W − 5, 21).
    if (!Click(window.x + window.width - 13, window.y + 10)) failure = "xdotool could not click";
  }
  Geometry box;
  if (failure.empty()) {
    if (!gui_testing::WaitForMappedWindow("Quillar", 20000)) failure = "no confirmation box";
  }
  if (failure.empty()) {
    box = WindowGeometry("Quillar");
    if (!box.ok) failure = "no geometry of the confirmation box";
  }
  if (failure.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gui_testing::Screenshot(platform::RECT{box.x, box.y, box.x + box.width, box.y + box.height},
                            "setup-program-confirm-close", &shot_path);
    // The first button ("Yes"): (W − 220, H − 43, W − 120, H − 11).
    if (!Click(box.x + box.width - 170, box.y + box.height - 27)) failure = "xdotool could not click";
  }
  const int exit_code = WaitForExit(pid, std::chrono::seconds(failure.empty() ? 90 : 1));
  ASSERT_EQ(failure, "");
  EXPECT_EQ(exit_code, 0);

  const std::string log = testing_support::ReadFileText(sandbox.documents() + "/Corvanta/Quillar/Log/install.log");
  EXPECT_NE(log.find("Serial number is: "), std::string::npos);
  EXPECT_NE(log.find("Read Setup Cfg Flag : "), std::string::npos);
  EXPECT_EQ(log.find("no display"), std::string::npos);
  EXPECT_EQ(log.find("OnBtnInstall"), std::string::npos);  // closed before the countdown ended
}

}  // namespace
