/*
 * Connects the application to the native window loop. open_main_window() hands run_native() the
 * window options and a factory; the loop calls the factory with its kit context, and from then on
 * drives the App through the adapter returned. Frames go into the App, window requests come back
 * out of it, and hit tests are answered from zones stored in the kit context rather than in the
 * App.
 */
#include "rumble-kiln/standalone/standalone_app.hpp"

#include <utility>

#include "rumble-kiln/state/data_dir.hpp"
#include "rumble-kiln/state/desktop/path_opener.hpp"
#include "update-kit/ui/driver/driver.hpp"
#include "rumble-kiln/views/shell/shell.hpp"
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

namespace rumble_kiln::shell::standalone {

namespace {

namespace state = rumble_kiln::state;

namespace application = rumble_kiln::application;
namespace views = rumble_kiln::views::shell;

HitZone zone_of(views::WindowHit hit) {
  switch (hit) {
    case views::WindowHit::none: return HitZone::normal;
    case views::WindowHit::drag: return HitZone::drag;
    case views::WindowHit::resize_n: return HitZone::resize_north;
    case views::WindowHit::resize_s: return HitZone::resize_south;
    case views::WindowHit::resize_e: return HitZone::resize_east;
    case views::WindowHit::resize_w: return HitZone::resize_west;
    case views::WindowHit::resize_nw: return HitZone::resize_north_west;
    case views::WindowHit::resize_ne: return HitZone::resize_north_east;
    case views::WindowHit::resize_sw: return HitZone::resize_south_west;
    case views::WindowHit::resize_se: return HitZone::resize_south_east;
  }
  // Only a value outside the enumerators gets here; treating it as normal lets the press reach the
  // frame.
  return HitZone::normal;
}

// Owns the App but only refers to the kit context, which must therefore outlive this object.
class StandaloneApp final : public NativeApp {
 public:
  StandaloneApp(rt::KitContext& ctx, std::unique_ptr<application::App> app, application::FrameHooks hooks,
                HitZoneQuery zones)
      : ctx_(ctx), app_(std::move(app)), hooks_(std::move(hooks)), zones_(std::move(zones)) {}

  void frame(rt::Region& root) override { application::app_frame(*app_, root, hooks_); }

  AppWindowRequests take_window_requests() override {
    // Swapping in an empty set of requests means each one is handed over once. Without it a close
    // or a title change would be repeated on every later frame.
    application::WindowRequests r = std::exchange(app_->window, application::WindowRequests{});
    return {std::move(r.titles), r.cancel_close, r.close};
  }

  // An empty query leaves the whole window as ordinary content, with no drag or resize zones.
  HitZone hit_test(rt::Vec2 point) override { return zones_ ? zones_(ctx_, point) : HitZone::normal; }

 private:
  rt::KitContext& ctx_;
  std::unique_ptr<application::App> app_;
  application::FrameHooks hooks_;
  HitZoneQuery zones_;
};

}  // namespace

NativeWindowOptions native_window_options(std::optional<DecodedIcon> icon) {
  return NativeWindowOptions{kAppName, {1180.0f, 760.0f}, {940.0f, 620.0f}, kAppId, std::move(icon)};
}

HitZone shell_hit_zone(const rt::KitContext& ctx, rt::Vec2 point) {
  const std::optional<views::ShellHitZones> zones = views::shell_hit_zones_load(ctx);
  return zones ? zone_of(views::shell_window_hit_test(*zones, point.x, point.y)) : HitZone::normal;
}

// The App has to exist before the hooks are filled in, because the update hook needs its repaint
// handle.
std::unique_ptr<NativeApp> app_creator(CreationContext& creation) {
  application::AppEnvironment env;
  env.repaint = creation.wake;
  auto app = application::app_new(creation.ctx, std::move(env));
  application::FrameHooks hooks = views::shell_frame_hooks();
  // The updater's workers repaint through the App's handle, which does
  // nothing once the App is gone; they are not waited for at exit.
  hooks.software_update_frame = update_kit::ui::software_update_frame_hook(
      {[repaint = app->repaint] { repaint(); },
       [](const std::filesystem::path& path) {
         return state::desktop::open_path_in_file_manager({path.string(), state::desktop::PathOpenMode::reveal});
       }});
  // Moving the App is harmless to the update hook, since its lambda captured a copy of the repaint
  // handle and no pointer to the App.
  return std::make_unique<StandaloneApp>(creation.ctx, std::move(app), std::move(hooks), shell_hit_zone);
}

rk::expected<void, std::string> open_main_window() {
  // A decoding failure is silent: the window has no icon.
  NativeWindowOptions options = native_window_options(decode_png(embedded_icon_png()));
  EventLoopOptions loop;
  // Keeps the kit's persisted entries in the data directory, so they carry over from one run to
  // the next.
  loop.memory_file = state::resolve_data_dir() / "kit-memory.json";
  return run_native(kAppName, options, app_creator, loop);
}

}  // namespace rumble_kiln::shell::standalone
