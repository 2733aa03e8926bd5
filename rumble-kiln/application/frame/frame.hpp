#pragma once
// The App's frame cycle over the kit runtime: construction with the
// toolkit's steps (the start-up clear of kit memory, the interface language),
// the hook before each frame (close handling, tuner feed, status, title) and
// the hook for the frame's passes (the view state lent to the passes, the
// views' actions applied once after the final pass). GUI thread only.
#include <functional>
#include <memory>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/frame/language_memory.hpp"
#include "rumble-kiln/application/frame/status_bar.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::application {

using orvix_kit::runtime::KitContext;
using orvix_kit::runtime::Region;

// Draws the main window from the view model and the view state and returns
// the actions its views produced (ended by the end marker).
using DrawShellFn = std::function<ActionQueue(Region& root, const ShellViewModel& vm, UiState& ui)>;
// Installs the application theme for an appearance.
using ApplyThemeFn = std::function<void(state::PackedAppearance appearance, Region& root)>;
// The updater's per-frame step.
using UpdateFrameFn = std::function<void(Region& root, std::string_view product, std::string_view version)>;

struct FrameHooks {
  DrawShellFn draw_shell;               // until the shell exists: the status bar only
  ApplyThemeFn apply_app_theme;         // default: the kit's appearance theme
  UpdateFrameFn software_update_frame;  // default: nothing
};

inline constexpr const char* kProductId = "rumble-kiln";
inline constexpr const char* kProductVersion = "0.1.5";

// language_env: the locale environment read for the start-up language.
std::unique_ptr<App> app_new(
    KitContext& ctx, AppEnvironment env,
    const orvix_kit::i18n::EnvironmentReader& language_env = orvix_kit::i18n::process_environment());
void app_logic(App& app, KitContext& ctx);
// One pass of a frame; run it as the frame's build function.
void app_update(App& app, Region& root, const FrameHooks& hooks);

// The frame's build function: app_logic at the start of the first pass (so
// it sees this frame's input), then app_update for every pass.
void app_frame(App& app, Region& root, const FrameHooks& hooks);

}  // namespace rumble_kiln::application
