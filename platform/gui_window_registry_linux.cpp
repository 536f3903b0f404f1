// The GUI layer's window table and the lifetimes of the layer and its windows: start and shut
// down, creating, looking up, finding and destroying windows.

#include <glib.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/accessibility.h"
#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

namespace {

std::mutex& InitMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

}  // namespace

Registry& TheRegistry() {
  static Registry* const registry = new Registry();
  return *registry;
}

std::atomic<bool> g_initialised{false};
std::atomic<bool> g_display{false};
std::atomic<std::thread::id> g_gui_thread{};
std::atomic<bool> g_shut_down{false};

void EnsureGui() {
  if (!g_initialised.load(std::memory_order_acquire)) InitGui(GuiMode::kAuto);
}

std::shared_ptr<Window> NewWindow() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::uintptr_t id = registry.next_id;
  registry.next_id += 4;
  auto window = std::make_shared<Window>(id);
  registry.windows[id] = window;
  return window;
}

std::mutex& WindowStateMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<Window> LookupWindow(HWND handle) {
  if (handle == nullptr) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == registry.windows.end() ? nullptr : it->second;
}

bool IsGuiThreadNoInit() {
  // The default id names no thread: false before InitGui.
  return std::this_thread::get_id() == g_gui_thread.load();
}

bool InitGui(GuiMode mode) {
  std::lock_guard<std::mutex> lock(InitMutex());
  if (g_initialised.load()) return g_display.load();
  // Set before the display opens: the native side checks the thread of its GDK calls.
  g_gui_thread.store(std::this_thread::get_id());
  const char* display = getenv("DISPLAY");
  if (mode == GuiMode::kAuto && display != nullptr && display[0] != '\0') g_display.store(OpenDisplay());
  g_initialised.store(true, std::memory_order_release);
  // Threads still waiting for the GUI thread when the process ends are released then.
  atexit(&ShutdownGui);
  return g_display.load();
}

bool HasDisplay() { return g_display.load(); }

bool IsGuiThread() {
  EnsureGui();
  return std::this_thread::get_id() == g_gui_thread.load();
}

void ShutdownGui() {
  {
    CrossCalls& calls = Calls();
    std::lock_guard<std::mutex> lock(calls.mutex);
    g_shut_down.store(true);
    calls.changed.notify_all();
  }
  // The threads the process leaves running may be inside a text layout: it ends before the text
  // libraries' exit handlers free their tables (the text layer registers this shutdown again
  // after their first use, so it runs before those handlers), and no later text starts.
  CloseTextDrawing();
}

bool GuiShutDown() { return g_shut_down.load(); }

bool DestroyWindow(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    if (window->destroying) return false;
    window->destroying = true;
    std::vector<HWND> owned;
    {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      for (const auto& [id, w] : registry.windows) {
        if (w->owner == handle) owned.push_back(w->handle());
      }
    }
    for (HWND child : owned) DestroyWindow(child);
    if (g_capture.load() == handle) g_capture.store(nullptr);
    Dispatch(window, WM_DESTROY, 0, 0);
    for (const auto& [id, source] : window->timers) g_source_remove(source);
    window->timers.clear();
    window->has_native.store(false);
    window->native.reset();
    Dispatch(window, WM_NCDESTROY, 0, 0);
    if (window->owner_disabled) {
      window->owner_disabled = false;
      EnableOwner(window->owner);
    }
    {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      registry.windows.erase(window->id());
    }
    // The nodes it published for screen readers go with it.
    ForgetAccessibleTree(handle);
    if (window->waiter) {
      // Destroyed inside its own handler: the waiting thread, which frees the dialog's object,
      // is answered once the handler has returned.
      if (window->dispatch_depth > 0) {
        window->release_when_idle = true;
      } else {
        FulfilModal(*window->waiter, window->result);
      }
    }
    return true;
  });
}

bool IsWindow(HWND handle) { return LookupWindow(handle) != nullptr; }

HWND FindWindow(const std::wstring& title) {
  std::vector<std::shared_ptr<Window>> all;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& [id, w] : registry.windows) all.push_back(w);
  }
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  for (const auto& w : all) {
    if (w->title == title) return w->handle();
  }
  return nullptr;
}

HWND CreateLayeredWindow(HWND owner, const std::wstring& class_name) {
  EnsureGui();
  return OnGuiThread([&]() -> HWND {
    auto window = NewWindow();
    window->layered = true;
    window->proc = &DefWindowProc;
    window->owner = owner;
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      window->title = class_name;
    }
    if (g_display.load()) {
      WindowCreateParams params;
      params.layered = true;
      params.owner = owner;
      params.title = class_name;
      window->native = CreateNativeWindow(*window, params);
      window->has_native.store(window->native != nullptr);
    }
    Dispatch(window, WM_CREATE, 0, 0);
    return window->handle();
  });
}

bool LayeredWindowsAvailable() {
  EnsureGui();
  return true;
}

}  // namespace platform
