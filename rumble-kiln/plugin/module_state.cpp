#include "rumble-kiln/plugin/module_state.hpp"

#include <atomic>
#include <mutex>

namespace rumble_kiln::plugin {

namespace {

// The editor does not exist in this build yet: no hook is offered, so views
// never start an editor. The theme word is the packed default appearance.
EditorHook offered_editor_hook() { return nullptr; }
std::uint32_t read_initial_theme_from_settings() { return 0; }

struct Cells {
  std::once_flag hook_once;
  std::once_flag theme_once;
  std::atomic<EditorHook> hook{nullptr};
  std::atomic<std::uint32_t> theme{0};
};

Cells& cells() {
  static Cells instance;
  return instance;
}

}  // namespace

void run_module_initialisation() {
  Cells& c = cells();
  const EditorHook hook = offered_editor_hook();
  std::call_once(c.hook_once, [&] { c.hook.store(hook, std::memory_order_release); });
  // Read on every call; only the first value is kept.
  const std::uint32_t theme = read_initial_theme_from_settings();
  std::call_once(c.theme_once, [&] { c.theme.store(theme, std::memory_order_release); });
}

EditorHook editor_hook() { return cells().hook.load(std::memory_order_acquire); }
std::uint32_t initial_theme_word() { return cells().theme.load(std::memory_order_acquire); }

}  // namespace rumble_kiln::plugin
