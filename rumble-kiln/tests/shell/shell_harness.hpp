#pragma once
// The shell on a headless kit context, for tests, the gallery and the
// benchmarks: the kit's real fonts, the application theme, a view model and
// view state of our own, scripted input on a stepped clock, and what each
// frame produced (actions, window commands, product-catalog fallbacks).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/views/shell/shell.hpp"

namespace rumble_kiln::views::shell::shell_test {

namespace rt = orvix_kit::runtime;

inline constexpr state::PackedAppearance kDarkAmber = state::pack_appearance(1, 0, 2, 2);
inline constexpr state::PackedAppearance kLightAmber = state::pack_appearance(1, 0, 1, 2);

// A view model like the App's at start-up: the first factory voice.
inline ShellViewModel startup_view_model() {
  ShellViewModel vm;
  vm.voice_name = "Studio DI";
  vm.status_text = "Ready";
  vm.status_detail = "-60 dB out \xC2\xB7 0.0 ms latency \xC2\xB7 idle";
  vm.appearance = kDarkAmber;
  return vm;
}

class ShellHarness {
 public:
  ShellHarness() {
    orvix_kit::fonts::install_kit_fonts(ctx);
    orvix_studio_kit::i18n::test_hooks::reset_fallback_lookup_count();
  }

  // A build of our own in place of the shell (the theme is applied first).
  using Build = std::function<void(rt::Region& root)>;

  // One frame at the next clock step with the given events: the shell, or
  // `build` when given. Actions of every pass are kept, each once.
  rt::FrameResult frame(std::vector<rt::InputEvent> events = {}, const Build& build = {},
                        const rt::KitContext::PresentFn& present = {}) {
    rt::FrameInput in;
    time_s += step_s;
    in.time_s = time_s;
    in.screen_size = screen;
    in.modifiers = modifiers;
    in.events = std::move(events);
    in.accessibility_active = accessibility;
    actions.clear();
    const rt::FrameResult r = ctx.run_frame(
        window, std::move(in),
        [&](rt::Region& root) {
          components::theme::apply_app_theme(appearance, root);
          if (build) {
            build(root);
            return;
          }
          for (const application::Action& a : draw_shell(root, vm, ui)) application::queue_action(actions, a);
        },
        present);
    commands = ctx.take_output_commands();
    return r;
  }

  void set_language(orvix_kit::i18n::CatalogLanguage language) {
    application::KitLanguageMemory memory(ctx);
    orvix_kit::i18n::language_selection_set(memory, language);
  }

  bool has_action(const application::Action& a) const { return application::actions_contain(actions, a); }
  bool has_command(rt::WindowCommand c) const {
    for (const rt::OutputCommand& o : commands) {
      if (const auto* w = std::get_if<rt::WindowCommand>(&o); w != nullptr && *w == c) return true;
    }
    return false;
  }
  // The widget recorded in the last pass under the label, or none.
  std::optional<rt::A11yNode> node(std::string_view label) const {
    for (const rt::A11yNode& n : ctx.accessibility_nodes()) {
      if (n.label == label) return n;
    }
    return std::nullopt;
  }
  std::string focused_label() const {
    for (const rt::A11yNode& n : ctx.accessibility_nodes()) {
      if (n.id == ctx.focused_id()) return n.label;
    }
    return "none";
  }
  static std::uint64_t fallback_lookups() { return orvix_studio_kit::i18n::test_hooks::fallback_lookup_count(); }

  // A primary click: press in one frame, release in the next.
  void click(rt::Vec2 p) {
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  }
  void key(rt::Key k, rt::Modifiers m = {}) {
    frame({rt::KeyEvent{k, true, false, m}});
    frame({rt::KeyEvent{k, false, false, m}});
  }

  rt::KitContext ctx;
  rt::WindowInfo window;
  rt::Modifiers modifiers;
  // Widgets record what they are (labels, rectangles) for the tests to find.
  bool accessibility = false;
  rt::Vec2 screen{1180.0f, 760.0f};
  double time_s = 0.0;
  double step_s = 1.0 / 60.0;
  state::PackedAppearance appearance = kDarkAmber;
  ShellViewModel vm = startup_view_model();
  UiState ui;
  application::ActionQueue actions;
  std::vector<rt::OutputCommand> commands;
};

}  // namespace rumble_kiln::views::shell::shell_test
