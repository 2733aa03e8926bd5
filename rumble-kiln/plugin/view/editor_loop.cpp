#include "rumble-kiln/plugin/view/editor_loop.hpp"

#include <imgui.h>

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

#include "orvix-kit/child/frame.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/renderer/pipeline.hpp"
#include "rumble-kiln/shell/editor/embedded/frame_surface.hpp"

namespace rumble_kiln::plugin::view {

namespace {

namespace rt = orvix_kit::runtime;
namespace embedded = shell::editor::embedded;
using orvix_kit::child::X11ChildWindow;
using std::chrono::nanoseconds;

float clamp_scale(float scale) {
  // A NaN scale cannot come from the view (it refuses one); read it as 1.
  if (!(scale == scale)) return 1.0f;
  return std::clamp(scale, 0.5f, 4.0f);
}

// Where the frames go: the child window or the host's surface.
using Platform = std::variant<X11ChildWindow, embedded::SurfaceState>;

class Loop {
 public:
  explicit Loop(EditorStart& start) : s_(start) {
    if (!s_.clock) s_.clock = steady_loop_clock();
  }

  void run();

 private:
  void turns();
  bool stopped() const { return s_.stop->load(std::memory_order_relaxed); }
  bool set_up();
  // False: the loop ends (Close, a disconnected channel or the stop flag).
  bool drain_view_events();
  void apply_resize(std::uint32_t width, std::uint32_t height);
  void paint(rt::FrameInput input);
  void wait(nanoseconds duration);
  void exit();

  EditorStart& s_;
  std::optional<Platform> platform_;
  std::unique_ptr<rt::KitContext> ctx_;
  std::unique_ptr<raster_kit::renderer::CpuRenderer> renderer_;
  raster_kit::imgui::Backend backend_;
  std::vector<std::uint32_t> pixels_;
  nanoseconds start_{};
  std::optional<nanoseconds> deadline_;
  std::uint32_t width_ = 1;
  std::uint32_t height_ = 1;
  float scale_ = 1.0f;
  bool focused_ = true;
  bool painted_once_ = false;
};

X11ChildWindow* child_of(std::optional<Platform>& platform) {
  return platform ? std::get_if<X11ChildWindow>(&*platform) : nullptr;
}

bool Loop::set_up() {
  if (const auto* id = std::get_if<std::uint64_t>(&s_.parent)) {
    if (*id > std::numeric_limits<std::uint32_t>::max()) return false;
    auto window = orvix_kit::child::create_child_window(static_cast<std::uint32_t>(*id), std::max(1u, s_.width),
                                                        std::max(1u, s_.height));
    if (!window) return false;
    width_ = std::max(1u, std::min(s_.width, window->parent_width()));
    height_ = std::max(1u, std::min(s_.height, window->parent_height()));
    if (width_ != window->width() || height_ != window->height()) (void)window->resize_child_window(width_, height_);
    (void)window->set_keyboard_input(true);
    platform_.emplace(std::in_place_type<X11ChildWindow>, std::move(*window));
  } else {
    width_ = std::max(1u, s_.width);
    height_ = std::max(1u, s_.height);
    platform_.emplace(std::in_place_type<embedded::SurfaceState>,
                      embedded::make_surface_state(std::get<FrameSurface>(s_.parent)));
  }
  const bool x11 = child_of(platform_) != nullptr;

  rt::KitContextOptions options;
  options.memory_file = s_.memory_file;
  ctx_ = std::make_unique<rt::KitContext>(std::move(options));
  // The application's step first, so the fonts see a language it changed.
  ctx_->add_before_frame([app = s_.app.get()](rt::KitContext& ctx) { app->before_frame(ctx); });
  orvix_kit::fonts::install_kit_fonts(*ctx_);
  {
    rt::ImGuiFrameLock lock;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx_->imgui());
    raster_kit::imgui::Backend::install(ImGui::GetIO());
    ImGui::SetCurrentContext(previous);
  }
  renderer_ = raster_kit::renderer::create_renderer(x11 ? raster_kit::surface::PixelOrder::kBgra
                                                        : raster_kit::surface::PixelOrder::kRgba);
  pixels_.assign(std::size_t{width_} * height_, 0u);
  start_ = s_.clock();
  deadline_ = start_;
  scale_ = clamp_scale(s_.scale);
  focused_ = true;
  painted_once_ = false;
  return true;
}

void Loop::apply_resize(std::uint32_t width, std::uint32_t height) {
  width_ = std::max(1u, width);
  height_ = std::max(1u, height);
  if (X11ChildWindow* window = child_of(platform_)) (void)window->resize_child_window(width_, height_);
}

bool Loop::drain_view_events() {
  for (;;) {
    if (stopped()) return false;
    ViewEvent event;
    switch (s_.channel->try_receive(event)) {
      case ViewEventChannel::Receive::kEmpty: return true;
      case ViewEventChannel::Receive::kDisconnected: return false;
      case ViewEventChannel::Receive::kEvent: break;
    }
    switch (event.kind) {
      case ViewEventKind::kClose: return false;
      case ViewEventKind::kResize: apply_resize(event.width, event.height); break;
      case ViewEventKind::kScale: scale_ = clamp_scale(event.scale); break;
      case ViewEventKind::kFocus: focused_ = event.focused; break;
    }
    deadline_ = s_.clock();
  }
}

void Loop::paint(rt::FrameInput input) {
  painted_once_ = true;
  X11ChildWindow* window = child_of(platform_);
  if (window != nullptr && (window->width() != width_ || window->height() != height_)) {
    (void)window->resize_child_window(width_, height_);
  }
  input.time_s = std::chrono::duration<double>(s_.clock() - start_).count();
  input.screen_size = {static_cast<float>(width_) / scale_, static_cast<float>(height_) / scale_};
  input.pixels_per_point = scale_;
  rt::WindowInfo info;
  info.focused = focused_;

  raster_kit::imgui::CapturedFrame frame;
  const rt::FrameResult result = ctx_->run_frame(
      info, std::move(input), [this](rt::Region& root) { s_.app->update(root); },
      [this, &frame](const ImDrawData& draw_data) {
        frame = backend_.capture(draw_data, *ImGui::GetIO().Fonts,
                                 orvix_kit::fonts::kit_font_atlas_info(*ctx_).generation);
      });

  // The frame lock is released: rasterise and present beside other editors.
  pixels_.resize(std::size_t{width_} * height_, 0u);
  const auto target = raster_kit::surface::create_pixel_buffer(pixels_, width_, height_);
  renderer_->render_frame(target, frame.primitives, frame.textures, scale_);
  if (window != nullptr) {
    (void)window->present_child_frame(pixels_);
  } else {
    auto& surface = std::get<embedded::SurfaceState>(*platform_);
    embedded::present_frame_surface(surface, pixels_, width_, height_);
    embedded::set_frame_surface_cursor(surface, result.cursor);
  }

  deadline_.reset();
  if (result.repaint_after_s && *result.repaint_after_s >= 0.0) {
    const nanoseconds now = s_.clock();
    const double delay_ns = *result.repaint_after_s * 1e9;
    const double room = static_cast<double>(std::numeric_limits<nanoseconds::rep>::max() - now.count());
    if (delay_ns < room) deadline_ = now + nanoseconds(static_cast<nanoseconds::rep>(delay_ns));
  }
}

void Loop::wait(nanoseconds duration) {
  if (duration <= nanoseconds::zero()) return;
  if (X11ChildWindow* window = child_of(platform_)) {
    (void)window->wait_child_events(duration);
  } else {
    embedded::wait_frame_surface(std::get<embedded::SurfaceState>(*platform_), frame_surface_wait_ms(duration));
  }
}

void Loop::run() {
  if (stopped()) return;
  if (!set_up()) return;
  turns();
  exit();
}

void Loop::turns() {
  for (;;) {
    const nanoseconds turn_start = s_.clock();
    if (!drain_view_events()) return;
    if (stopped()) return;

    bool had_input = false;
    std::optional<rt::FrameInput> input;
    if (X11ChildWindow* window = child_of(platform_)) {
      auto pumped = window->pump_child_events(scale_);
      if (pumped) {
        had_input = window->take_expose_flag();
        input = std::move(pumped->frame);
      }
    } else {
      auto& surface = std::get<embedded::SurfaceState>(*platform_);
      input = embedded::pump_frame_surface_events(surface);
      if (const auto dark = embedded::take_pending_host_dark(surface)) {
        ctx_->memory().store(orvix_kit::runtime::keys::kHostDark, *dark);
        had_input = true;
      }
      if (const auto language = embedded::take_pending_host_language(surface)) {
        ctx_->memory().store(orvix_kit::runtime::keys::kHostLanguage, *language);
        had_input = true;
      }
    }

    bool painted = false;
    if (input) {
      const nanoseconds now = s_.clock();
      const bool due = deadline_ && now >= *deadline_;
      if (due) deadline_.reset();
      const bool app_wants = s_.app->wants_repaint();
      if (app_wants || had_input || !input->events.empty() || due || !painted_once_) {
        paint(std::move(*input));
        painted = true;
      }
    }

    if (stopped()) return;
    wait(editor_turn_wait(turn_start, painted, deadline_, s_.clock()));
    if (stopped()) return;
  }
}

void Loop::exit() {
  s_.app->on_exit();
  if (X11ChildWindow* window = child_of(platform_)) {
    (void)window->release_input_focus();
    window->destroy_child_window();
  }
}

}  // namespace

LoopClock steady_loop_clock() {
  return [] { return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); };
}

nanoseconds editor_turn_wait(nanoseconds turn_start, bool painted, std::optional<nanoseconds> deadline,
                             nanoseconds now) {
  const nanoseconds until_deadline =
      deadline ? std::max(nanoseconds::zero(), *deadline - now) : nanoseconds(kIdleWait);
  if (painted) {
    const nanoseconds gap = std::max(nanoseconds::zero(), nanoseconds(kFrameGap) - (now - turn_start));
    return std::min<nanoseconds>(deadline ? std::max(until_deadline, gap) : gap, kIdleWait);
  }
  return std::min<nanoseconds>(until_deadline, kIdleWait);
}

std::uint32_t frame_surface_wait_ms(nanoseconds wait) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 1, 100));
}

void run_editor_loop(EditorStart start) noexcept {
  try {
    Loop loop(start);
    loop.run();
  } catch (...) {
    // A failure on the editor thread ends the editor, never the host.
  }
}

}  // namespace rumble_kiln::plugin::view
