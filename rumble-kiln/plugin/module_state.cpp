#include "rumble-kiln/plugin/module_state.hpp"

#include <atomic>
#include <mutex>

#include "rumble-kiln/plugin/editor/editor_host.hpp"

namespace rumble_kiln::plugin {

namespace {

struct Cells {
  std::once_flag hook_once;
  std::once_flag theme_once;
  std::atomic<EditorBuilder> hook{nullptr};
  std::atomic<std::uint32_t> theme{0};
};

Cells& cells() {
  static Cells instance;
  return instance;
}

}  // namespace

void run_module_initialisation(const ModuleOffers& offers) {
  Cells& c = cells();
  std::call_once(c.hook_once, [&] {
    c.hook.store(offers.editor, std::memory_order_release);
    // Views start their editors from the hook, which is written once.
    if (offers.editor != nullptr) view::install_editor_hook(offers.editor);
  });
  // Read on every call; only the first value is kept.
  const std::uint32_t theme = offers.theme != nullptr ? offers.theme() : 0;
  std::call_once(c.theme_once, [&] { c.theme.store(theme, std::memory_order_release); });
}

EditorBuilder editor_hook() { return cells().hook.load(std::memory_order_acquire); }
std::uint32_t initial_theme_word() { return cells().theme.load(std::memory_order_acquire); }

}  // namespace rumble_kiln::plugin
