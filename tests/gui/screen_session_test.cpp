// Implementation of the GUI tests' screen helpers (screen_session.h).
#include "tests/gui/screen_session.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/child_process.h"

namespace gui_testing {

ToolResult RunTool(const std::vector<std::string>& argv) {
  platform::ChildProcessOptions options;
  options.argv = argv;
  options.capture_output = true;
  ToolResult result;
  int error = 0;
  const auto code = platform::RunAndCapture(options, &result.output, &error);
  // ok needs both an exit code and a zero one; the captured output is filled either way, so
  // callers check ok before reading it.
  result.ok = code.has_value() && *code == 0;
  return result;
}

bool WaitForMappedWindow(const std::string& title, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Anchored with ^ and $, so only an exact title matches: "Quillar" does not match "Quillar
    // Installer".
    if (RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string ArtifactsFolder() {
  const char* bin = getenv("QUILLAR_BIN_DIR");
  // Without QUILLAR_BIN_DIR the folder is relative to the working directory.
  const std::string folder = std::string(bin != nullptr ? bin : ".") + "/../test-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

std::unique_ptr<platform::Bitmap> Screenshot(const platform::RECT& area, const std::string& name, std::string* path) {
  const std::string file = ArtifactsFolder() + "/" + name + ".png";
  if (path != nullptr) *path = file;
  // X geometry WIDTHxHEIGHT+LEFT+TOP, e.g. RECT{10, 20, 490, 245} gives "480x225+10+20".
  const std::string geometry = std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top) +
                               "+" + std::to_string(area.left) + "+" + std::to_string(area.top);
  // +repage drops the crop offset, so pixel (0, 0) of the PNG is the area's top-left corner, as
  // the tests' Pixel checks assume.
  if (!RunTool({"import", "-silent", "-window", "root", "-crop", geometry, "+repage", file}).ok) return nullptr;
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG stays on disk as an artefact.
  return platform::DecodePng(bytes);
}

}  // namespace gui_testing
