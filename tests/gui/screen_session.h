// What the GUI tests do as a user would: find a window on the screen, take screenshots and
// move and click the mouse, with the X tools (xdotool, ImageMagick's import). Called from a
// helper thread while the test's GUI thread runs the window's loop; every wait is bounded.
#pragma once

#include <string>
#include <vector>

#include "platform/draw_context.h"
#include "platform/gui_types.h"

namespace gui_testing {

// Runs an X tool with the arguments; its output, or nullopt-like empty with ok = false.
struct ToolResult {
  bool ok = false;
  std::string output;
};
ToolResult RunTool(const std::vector<std::string>& argv);

// Waits (at most timeout_ms) until a window named title is mapped on the screen.
bool WaitForMappedWindow(const std::string& title, int timeout_ms);

// Saves the screen area as a PNG under build/test-artifacts/ and returns it decoded (null on
// failure); the path goes to *path.
std::unique_ptr<platform::Bitmap> Screenshot(const platform::RECT& area, const std::string& name, std::string* path);

// The folder of the test artefacts (created on first use).
std::string ArtifactsFolder();

}  // namespace gui_testing
