#include "rumble-kiln/shell/standalone/standalone_app.hpp"

#include <utility>

#include "orvix-kit/components/window_chrome.hpp"
#include "rumble-kiln/state/data_dir.hpp"

namespace rumble_kiln::shell::standalone {

namespace {

namespace state = rumble_kiln::state;
namespace components = orvix_kit::components;

HitZone zone_of(components::ResizeDirection d) {
  switch (d) {
    case components::ResizeDirection::north: return HitZone::resize_north;
    case components::ResizeDirection::south: return HitZone::resize_south;
    case components::ResizeDirection::east: return HitZone::resize_east;
    case components::ResizeDirection::west: return HitZone::resize_west;
    case components::ResizeDirection::north_west: return HitZone::resize_north_west;
    case components::ResizeDirection::north_east: return HitZone::resize_north_east;
    case components::ResizeDirection::south_west: return HitZone::resize_south_west;
    case components::ResizeDirection::south_east: return HitZone::resize_south_east;
  }
  return HitZone::normal;
}

class StandaloneApp final : public NativeApp {
 public:
  StandaloneApp(rt::KitContext& ctx, std::unique_ptr<state::App> app, state::FrameHooks hooks, HitZoneQuery zones)
      : ctx_(ctx), app_(std::move(app)), hooks_(std::move(hooks)), zones_(std::move(zones)) {}

  void frame(rt::Region& root) override { state::app_frame(*app_, root, hooks_); }

  AppWindowRequests take_window_requests() override {
    state::WindowRequests r = std::exchange(app_->window, state::WindowRequests{});
    return {std::move(r.titles), r.cancel_close, r.close};
  }

  HitZone hit_test(rt::Vec2 point) override { return zones_ ? zones_(ctx_, point) : HitZone::normal; }

 private:
  rt::KitContext& ctx_;
  std::unique_ptr<state::App> app_;
  state::FrameHooks hooks_;
  HitZoneQuery zones_;
};

}  // namespace

NativeWindowOptions native_window_options(std::optional<DecodedIcon> icon) {
  return NativeWindowOptions{kAppName, {1180.0f, 760.0f}, {940.0f, 620.0f}, kAppId, std::move(icon)};
}

HitZone window_edge_zone(const rt::KitContext& ctx, rt::Vec2 point) {
  const components::WindowFlags flags = components::viewport_window_flags(ctx);
  if (flags.maximized || flags.fullscreen) return HitZone::normal;
  const auto zone = components::resize_zone_at(rt::Rect{{0.0f, 0.0f}, ctx.input().screen_size}, point);
  return zone ? zone_of(*zone) : HitZone::normal;
}

std::unique_ptr<NativeApp> app_creator(CreationContext& creation) {
  state::AppEnvironment env;
  env.repaint = creation.wake;
  auto app = state::app_new(creation.ctx, std::move(env));
  return std::make_unique<StandaloneApp>(creation.ctx, std::move(app), state::FrameHooks{}, window_edge_zone);
}

rk::expected<void, std::string> open_main_window() {
  // A decoding failure is silent: the window has no icon.
  NativeWindowOptions options = native_window_options(decode_png(embedded_icon_png()));
  EventLoopOptions loop;
  loop.memory_file = state::resolve_data_dir() / "kit-memory.json";
  return run_native(kAppName, options, app_creator, loop);
}

}  // namespace rumble_kiln::shell::standalone
