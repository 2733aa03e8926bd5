/*
 * Runs one editor as a series of turns on a single thread. View events change the size, scale,
 * focus and queued keys, the platform side supplies input, and a frame is drawn into one pixel
 * buffer that goes to either an X11 child window or the host's surface. The repaint deadline links
 * the steps: a view event sets it to now, a painted frame replaces it with the delay the
 * application asked for, and the wait at the end of a turn is measured against it. Set-up has to
 * succeed before the first turn, and the exit step follows the last one.
 */
#include "rumble-kiln/plugin/editor/editor_loop.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

#include "orvix-kit/child/frame.hpp"
#include "orvix-kit/child/keyboard.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/renderer/pipeline.hpp"
#include "rumble-kiln/plugin/abi/text.hpp"
#include "rumble-kiln/plugin/editor/frame_surface.hpp"

namespace rumble_kiln::plugin::view {

namespace {

namespace rt = orvix_kit::runtime;
namespace embedded = shell::editor::embedded;
using orvix_kit::child::X11ChildWindow;
using std::chrono::nanoseconds;

// The NaN test comes first because std::clamp would hand a NaN back unchanged. The lower bound
// also keeps paint's division by the scale away from zero: 0.1 becomes 0.5, and 9 becomes 4.
float clamp_scale(float scale) {
  // A NaN scale cannot come from the view (it refuses one); read it as 1.
  if (!(scale == scale)) return 1.0f;
  return std::clamp(scale, 0.5f, 4.0f);
}

// Where the frames go: the child window or the host's surface.
using Platform = std::variant<X11ChildWindow, embedded::SurfaceState>;

// Keeps a reference to the EditorStart, which must outlive it. The context's before-frame step
// holds a raw pointer to the application, so the application, owned by the EditorStart, has to go
// after ctx_. Members are destroyed in reverse order, so the context and renderer go before the
// platform.
class Loop {
 public:
  explicit Loop(EditorStart& start) : s_(start) {
    // Filled in once here, so every later use can call the clock without testing it.
    if (!s_.clock) s_.clock = steady_loop_clock();
  }

  void run();

 private:
  void turns();
  // Relaxed order is enough because only the flag's own value is used; no other data is read on
  // the strength of it.
  bool stopped() const { return s_.stop->load(std::memory_order_relaxed); }
  bool set_up();
  // False: the loop ends (Close, a disconnected channel or the stop flag).
  bool drain_view_events();
  void apply_resize(std::uint32_t width, std::uint32_t height);
  // X11: asks for the wanted size within the parent's real size, and takes
  // the child's real size as the size to draw at. True when that changed.
  bool fit_child(X11ChildWindow& window);
  // Whether a frame may go up now: the window is seen, and at a real size
  // (a host that has not laid its window out yet gives it a side of one
  // pixel).
  bool can_paint();
  // After a frame: the X input focus follows whether a text field is being
  // typed into.
  void follow_text_input();
  void paint(rt::FrameInput input);
  void wait(nanoseconds duration);
  void exit();

  EditorStart& s_;
  // Empty until set_up has built the window or surface state; the code that takes the SurfaceState
  // out directly relies on that having happened.
  std::optional<Platform> platform_;
  std::unique_ptr<rt::KitContext> ctx_;
  std::unique_ptr<raster_kit::renderer::CpuRenderer> renderer_;
  raster_kit::imgui::Backend backend_;
  std::vector<std::uint32_t> pixels_;
  nanoseconds start_{};
  // Empty means that no repaint is scheduled, and an unpainted turn then waits the full kIdleWait.
  std::optional<nanoseconds> deadline_;
  // The size drawn at; for X11 also the size the view wants and the last
  // size asked of the child window.
  std::uint32_t width_ = 1;
  std::uint32_t height_ = 1;
  std::uint32_t wanted_width_ = 1;
  std::uint32_t wanted_height_ = 1;
  std::uint32_t asked_width_ = 0;
  std::uint32_t asked_height_ = 0;
  float scale_ = 1.0f;
  bool focused_ = true;
  bool painted_once_ = false;
  // The visibility seen in the previous turn, kept to notice the change from hidden to shown.
  bool shown_ = true;
  bool text_input_ = false;
  // Keystrokes the host passed on, for the next frame.
  std::vector<rt::InputEvent> host_keys_;
};

// Null means the host's surface once set_up is done, but also "nothing yet" before it. The pointer
// refers into the optional, so it lasts only as long as the platform held there.
X11ChildWindow* child_of(std::optional<Platform>& platform) {
  return platform ? std::get_if<X11ChildWindow>(&*platform) : nullptr;
}

bool Loop::set_up() {
  if (const auto* id = std::get_if<std::uint64_t>(&s_.parent)) {
    // X11 window ids have 32 bits; a larger value is refused, since narrowing it would name a
    // different window.
    if (*id > std::numeric_limits<std::uint32_t>::max()) return false;
    auto window = orvix_kit::child::create_child_window(static_cast<std::uint32_t>(*id), std::max(1u, s_.width),
                                                        std::max(1u, s_.height));
    if (!window) return false;
    wanted_width_ = std::max(1u, s_.width);
    wanted_height_ = std::max(1u, s_.height);
    // Starts from the size the window was created with, so fit_child sends a resize only if the
    // fitted size differs from it.
    asked_width_ = window->width();
    asked_height_ = window->height();
    (void)window->set_keyboard_input(true);
    platform_.emplace(std::in_place_type<X11ChildWindow>, std::move(*window));
    // Has to follow the move into platform_, and precede the pixel buffer's allocation below,
    // because it sets width_ and height_ from the real window.
    fit_child(std::get<X11ChildWindow>(*platform_));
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
    // The current ImGui context is shared by the process, so it is switched only under the lock,
    // and the previous one is put back for whoever had set it.
    rt::ImGuiFrameLock lock;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx_->imgui());
    raster_kit::imgui::Backend::install(ImGui::GetIO());
    ImGui::SetCurrentContext(previous);
  }
  renderer_ = raster_kit::renderer::create_renderer(x11 ? raster_kit::surface::PixelOrder::kBgra
                                                        : raster_kit::surface::PixelOrder::kRgba);
  // One factor is widened before multiplying, so the product is taken in std::size_t and not in 32
  // bits.
  pixels_.assign(std::size_t{width_} * height_, 0u);
  start_ = s_.clock();
  // A deadline equal to the start time is already due in the first turn.
  deadline_ = start_;
  scale_ = clamp_scale(s_.scale);
  focused_ = true;
  painted_once_ = false;
  return true;
}

// For a child window the event only records a wish; the size drawn at comes from what the window
// reports. For the host's surface the event's size is taken directly, with zero raised to 1.
void Loop::apply_resize(std::uint32_t width, std::uint32_t height) {
  if (X11ChildWindow* window = child_of(platform_)) {
    wanted_width_ = std::max(1u, width);
    wanted_height_ = std::max(1u, height);
    fit_child(*window);
    return;
  }
  width_ = std::max(1u, width);
  height_ = std::max(1u, height);
}

// If the view wants 900 × 700 and the parent is 800 × 600, this asks for 800 × 600. The test is
// against the last size asked, not the actual one, so a request the window has not followed is not
// repeated every turn. The wanted size stays at 900 × 700, so the child can grow when the parent
// does.
bool Loop::fit_child(X11ChildWindow& window) {
  const std::uint32_t width = std::max(1u, std::min(wanted_width_, window.parent_width()));
  const std::uint32_t height = std::max(1u, std::min(wanted_height_, window.parent_height()));
  if (width != asked_width_ || height != asked_height_) {
    asked_width_ = width;
    asked_height_ = height;
    (void)window.resize_child_window(width, height);
  }
  // Compared before the two fields are overwritten, since they still hold the previous drawing
  // size here.
  const bool changed = window.width() != width_ || window.height() != height_;
  width_ = std::max(1u, window.width());
  height_ = std::max(1u, window.height());
  return changed;
}

bool Loop::can_paint() {
  const X11ChildWindow* window = child_of(platform_);
  return window == nullptr || (window->shown() && width_ > 1 && height_ > 1);
}

// Must run after run_frame, because WantTextInput then describes the frame just built. The shared
// flag is stored every time, while the X focus calls are made only when the answer changes.
void Loop::follow_text_input() {
  const bool wanted = ctx_->imgui()->IO.WantTextInput;
  if (s_.text_input) s_.text_input->store(wanted, std::memory_order_release);
  X11ChildWindow* window = child_of(platform_);
  if (window != nullptr && wanted != text_input_) {
    if (wanted) {
      window->take_input_focus();
    } else {
      (void)window->release_input_focus();
    }
  }
  text_input_ = wanted;
}

// Empties the channel before returning true, so several resizes in one turn lead to one frame at
// the last size. The stop flag is tested before each event, so a long queue cannot delay the end.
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
      case ViewEventKind::kKey: append_host_keystroke(event.key, event.key_code, event.modifiers, host_keys_); break;
    }
    // Any handled event makes a repaint due at once, even one that left the values as they were.
    deadline_ = s_.clock();
  }
}

void Loop::paint(rt::FrameInput input) {
  painted_once_ = true;
  X11ChildWindow* window = child_of(platform_);
  // The host's keystrokes follow the platform's own events in the same frame; clearing the list
  // keeps them from being played twice.
  for (auto& key : host_keys_) input.events.push_back(std::move(key));
  host_keys_.clear();
  input.time_s = std::chrono::duration<double>(s_.clock() - start_).count();
  // ImGui works in points, the buffer in pixels: 1200 pixels at scale 1.5 are 800 points.
  input.screen_size = {static_cast<float>(width_) / scale_, static_cast<float>(height_) / scale_};
  input.pixels_per_point = scale_;
  rt::WindowInfo info;
  info.focused = focused_;

  raster_kit::imgui::CapturedFrame frame;
  const rt::FrameResult result = ctx_->run_frame(
      info, std::move(input), [this](rt::Region& root) { s_.app->update(root); },
      [this, &frame](const ImDrawData& draw_data) {
        // ImGui's draw data lasts only until its next frame, so it is captured here, while the
        // context is current, and rendered from the capture later.
        frame =
            backend_.capture(draw_data, *ImGui::GetIO().Fonts, orvix_kit::fonts::kit_font_atlas_info(*ctx_).generation);
      });

  // The frame lock is released: rasterise and present beside other editors.
  pixels_.resize(std::size_t{width_} * height_, 0u);
  const auto target = raster_kit::surface::create_pixel_buffer(pixels_, width_, height_);
  renderer_->render_frame(target, frame.primitives, frame.textures, scale_);
  follow_text_input();
  if (window != nullptr) {
    (void)window->present_child_frame(pixels_);
  } else {
    auto& surface = std::get<embedded::SurfaceState>(*platform_);
    embedded::present_frame_surface(surface, pixels_, width_, height_);
    embedded::set_frame_surface_cursor(surface, result.cursor);
  }

  // The old deadline is dropped, not merged: without a new request from this frame, nothing is
  // scheduled.
  deadline_.reset();
  if (result.repaint_after_s && *result.repaint_after_s >= 0.0) {
    const nanoseconds now = s_.clock();
    const double delay_ns = *result.repaint_after_s * 1e9;
    const double room = static_cast<double>(std::numeric_limits<nanoseconds::rep>::max() - now.count());
    // A delay of 0.5 s adds 500,000,000 ns. A delay too long for the remaining range, infinity
    // included, leaves the deadline empty, as the conversion to an integer would overflow;
    // negative and NaN delays already failed the test above.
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

// A stop before set-up or a failed set-up returns without calling on_exit; the application is told
// only after turns have run.
void Loop::run() {
  if (stopped()) return;
  if (!set_up()) return;
  turns();
  exit();
}

void Loop::turns() {
  for (;;) {
    // Taken before any work, so the time spent on events and painting counts towards the frame
    // gap.
    const nanoseconds turn_start = s_.clock();
    if (!drain_view_events()) return;
    if (stopped()) return;

    bool had_input = false;
    std::optional<rt::FrameInput> input;
    if (X11ChildWindow* window = child_of(platform_)) {
      auto pumped = window->pump_child_events(scale_);
      // When the pump gives nothing, input stays empty and this turn cannot paint, whatever else
      // asks for it.
      if (pumped) {
        had_input = window->take_expose_flag();
        input = std::move(pumped->frame);
      }
      // The host may size its window without a word to the view, and hide
      // it without removing the view: the editor follows what the server
      // says. Shown again, it paints at once.
      if (fit_child(*window)) had_input = true;
      const bool shown = window->shown();
      if (shown && !shown_) had_input = true;
      shown_ = shown;
    } else {
      auto& surface = std::get<embedded::SurfaceState>(*platform_);
      input = embedded::pump_frame_surface_events(surface);
      if (const auto dark = embedded::take_pending_host_dark(surface)) {
        // Stored before the paint below, so the frame that follows already runs with the host's
        // new value.
        ctx_->memory().store(orvix_kit::runtime::keys::kHostDark, *dark);
        had_input = true;
      }
      if (const auto language = embedded::take_pending_host_language(surface)) {
        ctx_->memory().store(orvix_kit::runtime::keys::kHostLanguage, *language);
        had_input = true;
      }
    }

    bool painted = false;
    // Platform input gathered in a turn that cannot paint is dropped with the turn, whereas
    // host_keys_ waits for the next painted frame.
    if (input && can_paint()) {
      const nanoseconds now = s_.clock();
      const bool due = deadline_ && now >= *deadline_;
      if (due) deadline_.reset();
      const bool app_wants = s_.app->wants_repaint();
      if (app_wants || had_input || !input->events.empty() || !host_keys_.empty() || due || !painted_once_) {
        paint(std::move(*input));
        painted = true;
      }
    }

    // Tested before waiting, so a stop raised during painting does not cost another wait.
    if (stopped()) return;
    wait(editor_turn_wait(turn_start, painted, deadline_, s_.clock()));
    if (stopped()) return;
  }
}

void Loop::exit() {
  // The application is told while its window still exists, and the focus is given back before the
  // window is destroyed.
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

// With a turn started at 0 and now at 5 ms, a painted turn without a deadline waits 11 ms, the
// rest of the 16 ms gap. A deadline at 8 ms still gives 11, since the gap wins; one at 20 ms gives
// 15. An unpainted turn ignores the gap: the deadline at 8 ms gives 3, and none gives 25. A
// deadline already past counts as zero.
nanoseconds editor_turn_wait(nanoseconds turn_start, bool painted, std::optional<nanoseconds> deadline,
                             nanoseconds now) {
  const nanoseconds until_deadline = deadline ? std::max(nanoseconds::zero(), *deadline - now) : nanoseconds(kIdleWait);
  if (painted) {
    const nanoseconds gap = std::max(nanoseconds::zero(), nanoseconds(kFrameGap) - (now - turn_start));
    return std::min<nanoseconds>(deadline ? std::max(until_deadline, gap) : gap, kIdleWait);
  }
  return std::min<nanoseconds>(until_deadline, kIdleWait);
}

void append_host_keystroke(char16_t key, std::int16_t key_code, std::int16_t modifiers,
                           std::vector<rt::InputEvent>& events) {
  // The format's virtual key codes and modifier flags.
  struct Virtual {
    std::int16_t code;
    rt::Key key;
  };
  static constexpr Virtual kVirtual[] = {
      {1, rt::Key::Backspace},  {2, rt::Key::Tab},       {4, rt::Key::Enter},       {6, rt::Key::Escape},
      {7, rt::Key::Space},      {8, rt::Key::PageDown},  {9, rt::Key::End},         {10, rt::Key::Home},
      {11, rt::Key::ArrowLeft}, {12, rt::Key::ArrowUp},  {13, rt::Key::ArrowRight}, {14, rt::Key::ArrowDown},
      {15, rt::Key::PageUp},    {16, rt::Key::PageDown}, {19, rt::Key::Enter},      {21, rt::Key::Insert},
      {22, rt::Key::Delete},
  };
  rt::Modifiers mods;
  mods.shift = (modifiers & 1) != 0;
  mods.alt = (modifiers & 2) != 0;
  // Either of two flags counts as Control, and command mirrors it, so shortcuts see both modifiers
  // set.
  mods.ctrl = (modifiers & (4 | 8)) != 0;
  mods.command = mods.ctrl;
  std::optional<rt::Key> which;
  for (const Virtual& v : kVirtual) {
    if (v.code == key_code) which = v.key;
  }
  // The character is consulted only if the table has no entry for the code, so a listed code takes
  // precedence.
  if (!which && key != 0) which = orvix_kit::child::key_for_character(key);
  if (which) {
    events.emplace_back(rt::KeyEvent{*which, true, false, mods});
    // Copy and cut are placed between the press and the release of the same key, in addition to
    // the key events.
    if (mods.ctrl && *which == rt::Key::C) events.emplace_back(rt::CopyEvent{});
    if (mods.ctrl && *which == rt::Key::X) events.emplace_back(rt::CutEvent{});
    events.emplace_back(rt::KeyEvent{*which, false, false, mods});
  }
  // Text: a character that is not a control character, surrogate or typed
  // with Control or Alt.
  const bool control = key < 0x20 || key == 0x7F || (key >= 0x80 && key < 0xA0);
  // A key without a character arrives as 0 and ends here as a control character, having added only
  // key events. Space adds both its key events and a text event.
  if (control || mods.ctrl || mods.alt) return;
  const char16_t units[2] = {key, 0};
  auto text = abi::host_text(units);
  if (!text) return;
  events.emplace_back(rt::TextEvent{std::move(*text)});
}

// Fractions are cut off before the limits apply: 11.9 ms gives 11, 0.4 ms gives 0 and is raised to
// 1, and 250 ms is lowered to 100.
std::uint32_t frame_surface_wait_ms(nanoseconds wait) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 1, 100));
}

// The start is taken by value and the loop is declared inside the try block, so the loop is
// destroyed before the application and channel it refers to.
void run_editor_loop(EditorStart start) noexcept {
  try {
    Loop loop(start);
    loop.run();
  } catch (...) {
    // A failure on the editor thread ends the editor, never the host.
  }
}

}  // namespace rumble_kiln::plugin::view
