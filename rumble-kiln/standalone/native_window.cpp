#include "rumble-kiln/standalone/native_window.hpp"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <imgui.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include "backends/imgui_impl_opengl3.h"
#include "base/atomic_write.hpp"
#include "orvix-kit/runtime/a11y_text.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/draw_fingerprint.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"
#include "rumble-kiln/standalone/open_url.hpp"
#include "rumble-kiln/standalone/sdl_input.hpp"
#include "rumble-kiln/standalone/stop_signals.hpp"
#include "rumble-kiln/standalone/system_theme.hpp"
#include "rumble-kiln/standalone/x11_title.hpp"

namespace rumble_kiln::shell::standalone {

namespace {

using Clock = std::chrono::steady_clock;

// Repaints asked for with no input are drawn at most this often.
constexpr auto kMinRepaintInterval = std::chrono::milliseconds(16);
// A second press on the drag zone this soon and this close to the first
// reaches the frame instead of the window manager: it is a double-click.
constexpr Uint32 kDoubleClickMs = 300;
constexpr int kDoubleClickSlop = 4;

// The wake-up other threads use: one SDL user event at a time in the queue.
struct WakeSignal {
  Uint32 event_type = 0;
  std::atomic<bool> pending{false};
  void wake() {
    if (pending.exchange(true)) return;
    SDL_Event event{};
    event.type = event_type;
    if (SDL_PushEvent(&event) != 1) pending = false;
  }
};

// The GL functions the loop calls itself (the ImGui renderer loads its own).
struct GlCalls {
  void (*viewport)(int, int, int, int) = nullptr;
  void (*clear_color)(float, float, float, float) = nullptr;
  void (*clear)(unsigned) = nullptr;
};
constexpr unsigned kGlColorBufferBit = 0x00004000;

template <class F>
F gl_proc(const char* name) {
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

SDL_HitTestResult to_sdl(HitZone zone) {
  switch (zone) {
    case HitZone::normal: return SDL_HITTEST_NORMAL;
    case HitZone::drag: return SDL_HITTEST_DRAGGABLE;
    case HitZone::resize_north: return SDL_HITTEST_RESIZE_TOP;
    case HitZone::resize_south: return SDL_HITTEST_RESIZE_BOTTOM;
    case HitZone::resize_east: return SDL_HITTEST_RESIZE_RIGHT;
    case HitZone::resize_west: return SDL_HITTEST_RESIZE_LEFT;
    case HitZone::resize_north_west: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitZone::resize_north_east: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitZone::resize_south_west: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitZone::resize_south_east: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  }
  return SDL_HITTEST_NORMAL;
}

rk::expected<void, std::string> init_video() {
  const std::vector<std::string> drivers = usable_video_drivers(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (drivers.empty()) return rk::unexpected(std::string("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
  std::string error;
  for (const std::string& driver : drivers) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
    error = SDL_GetError();
  }
  return rk::unexpected("no display could be opened (" + error + ")");
}

// Everything SDL and GL hold, released in reverse order.
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::array<SDL_Cursor*, 13> cursors{};
  ~Window() {
    for (SDL_Cursor* c : cursors) {
      if (c != nullptr) SDL_FreeCursor(c);
    }
    if (gl != nullptr) SDL_GL_DeleteContext(gl);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
};

rk::expected<void, std::string> open_window(Window& w, const NativeWindowOptions& options) {
  const Uint32 flags =
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // OpenGL 3.2 core first, then any 3.0 context.
  struct Version {
    int major, minor, profile;
  };
  for (const Version v : {Version{3, 2, SDL_GL_CONTEXT_PROFILE_CORE}, Version{3, 0, 0}}) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, v.profile);
    if (w.window == nullptr) {
      w.window =
          SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           static_cast<int>(options.inner_size.x), static_cast<int>(options.inner_size.y), flags);
      if (w.window == nullptr)
        return rk::unexpected("the window could not be created (" + std::string(SDL_GetError()) + ")");
    }
    w.gl = SDL_GL_CreateContext(w.window);
    if (w.gl != nullptr) break;
  }
  if (w.gl == nullptr) return rk::unexpected("no OpenGL 3 context (" + std::string(SDL_GetError()) + ")");
  SDL_GL_MakeCurrent(w.window, w.gl);
  SDL_GL_SetSwapInterval(1);
  SDL_SetWindowMinimumSize(w.window, static_cast<int>(options.min_inner_size.x),
                           static_cast<int>(options.min_inner_size.y));
  if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options.icon->rgba.data()), options.icon->width,
                                           options.icon->height, 32, options.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
      SDL_SetWindowIcon(w.window, surface);
      SDL_FreeSurface(surface);
    }
  }
  set_window_title_utf8(w.window, options.title);
  return {};
}

// Replaces `path` with the frame's accessibility records: written beside
// it, then renamed over it, so a reader never sees part of a frame. Failures
// are ignored (the next frame writes again).
void write_accessibility_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path next = path;
  next += ".next";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  const int error = rk::write_all(fd, text);
  ::close(fd);
  if (error == 0) (void)::rename(next.c_str(), path.c_str());
}

class EventLoop {
 public:
  EventLoop(Window& w, rt::KitContext& ctx, std::filesystem::path accessibility_file)
      : w_(w), ctx_(ctx), start_(Clock::now()), accessibility_file_(std::move(accessibility_file)) {}

  void run(NativeApp& app);
  static SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* point, void* self);
  // The font texture was uploaded again: the next frame is presented even
  // when it draws what the last one did.
  void texture_changed() { must_present_ = true; }

  NativeApp* app = nullptr;
  WakeSignal* wake = nullptr;
  // A stop asked for by a signal ends the loop before the next frame,
  // without the close prompt.
  const StopSignals* stop = nullptr;
  std::atomic<rt::SystemTheme> theme{rt::SystemTheme::unknown};

 private:
  bool handle(const SDL_Event& event);
  bool window_hidden() const { return (SDL_GetWindowFlags(w_.window) & SDL_WINDOW_MINIMIZED) != 0; }
  void follow_title_drag(const SDL_Event& event);
  void draw_frame();
  void carry_out(AfterFramePlan plan);
  void show_cursor(rt::CursorIcon icon);

  Window& w_;
  rt::KitContext& ctx_;
  Clock::time_point start_;
  FrameEventCollector events_;
  UrlOpener urls_;
  bool end_ = false;
  bool need_frame_ = true;
  std::optional<Clock::time_point> repaint_at_;
  bool woken_while_hidden_ = false;
  Clock::time_point last_frame_{};
  // What the picture on screen was drawn from. A frame that draws the same
  // leaves it in place: nothing is rendered or presented (the meters of a
  // resting session wake the loop without changing what they show). Window
  // events (exposure, size, state) and a new font texture present anyway.
  std::optional<std::uint64_t> shown_fingerprint_;
  bool must_present_ = true;
  std::filesystem::path accessibility_file_;
  std::uint64_t frames_shown_ = 0;
  std::string accessibility_written_;
  std::optional<rt::CursorIcon> cursor_;
  // The last press SDL's hit test gave the window manager for a move.
  SDL_Point drag_point_{};
  bool drag_answered_ = false;
  std::optional<Uint32> drag_press_ms_;
  SDL_Point drag_press_point_{};
  // X11: where a press on the drag zone began, until it travels or ends.
  std::optional<SDL_Point> move_from_;
  // X11: a drag read only after its button was let go, until its release.
  std::optional<SDL_Point> late_move_from_;

 public:
  // On X11 the window manager gets a title-bar move only once the pointer
  // travels; every press reaches the frame.
  bool x11 = false;
};

SDL_HitTestResult EventLoop::hit_test(SDL_Window*, const SDL_Point* point, void* self) {
  auto& loop = *static_cast<EventLoop*>(self);
  if (loop.app == nullptr) return SDL_HITTEST_NORMAL;
  if ((SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0) {
    // SDL calls this for every primary press before it counts it; with the
    // button still held in its books (a window manager's move kept the
    // release) it then drops the press, so the frame gets it from here.
    loop.events_.add_hidden_press({static_cast<float>(point->x), static_cast<float>(point->y)},
                                  modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState())));
  }
  const HitZone zone = loop.app->hit_test({static_cast<float>(point->x), static_cast<float>(point->y)});
  // A press that started a window manager's move at once would let it keep
  // the next press too (openbox ends a move begun after a quick release with
  // the next click), so a double-click on the bar would reach nobody.
  if (zone == HitZone::drag && loop.x11) return SDL_HITTEST_NORMAL;
  loop.drag_answered_ = zone == HitZone::drag;
  if (zone == HitZone::drag) {
    const Uint32 now = SDL_GetTicks();
    if (loop.drag_press_ms_ && now - *loop.drag_press_ms_ <= kDoubleClickMs &&
        std::abs(point->x - loop.drag_press_point_.x) <= kDoubleClickSlop &&
        std::abs(point->y - loop.drag_press_point_.y) <= kDoubleClickSlop) {
      // The second click of a double-click goes to the frame.
      loop.drag_answered_ = false;
      return SDL_HITTEST_NORMAL;
    }
    loop.drag_point_ = *point;
  }
  return to_sdl(zone);
}

bool EventLoop::handle(const SDL_Event& event) {
  if (event.type == wake->event_type) {
    // A minimised window leaves the signal pending, so other threads'
    // repaint requests stop waking it; it is re-armed once the window is back.
    if (window_hidden()) {
      woken_while_hidden_ = true;
      return false;
    }
    wake->pending = false;
    return true;
  }
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_HIT_TEST && drag_answered_) {
    // SDL kept this press from the application: the frame still sees it as
    // a click, so a double-click on empty bar space reaches it.
    drag_answered_ = false;
    drag_press_ms_ = SDL_GetTicks();
    drag_press_point_ = drag_point_;
    events_.add_hidden_click({static_cast<float>(drag_point_.x), static_cast<float>(drag_point_.y)},
                             modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState())));
    return true;
  }
  if (event.type == SDL_MOUSEBUTTONDOWN) drag_press_ms_.reset();
  if (event.type == SDL_WINDOWEVENT) must_present_ = true;
  if (x11) follow_title_drag(event);
  return events_.add(event, SDL_GetWindowID(w_.window));
}

void EventLoop::follow_title_drag(const SDL_Event& event) {
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT && app != nullptr &&
      app->hit_test({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}) == HitZone::drag) {
    move_from_ = SDL_Point{event.button.x, event.button.y};
    late_move_from_.reset();
    return;
  }
  if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
    move_from_.reset();
    if (const std::optional<SDL_Point> late = std::exchange(late_move_from_, std::nullopt)) {
      int window_x = 0, window_y = 0;
      SDL_GetWindowPosition(w_.window, &window_x, &window_y);
      SDL_SetWindowPosition(w_.window, window_x + event.button.x - late->x, window_y + event.button.y - late->y);
    }
    return;
  }
  if (event.type != SDL_MOUSEMOTION || !move_from_ || (event.motion.state & SDL_BUTTON_LMASK) == 0) return;
  if (std::abs(event.motion.x - move_from_->x) <= kDoubleClickSlop &&
      std::abs(event.motion.y - move_from_->y) <= kDoubleClickSlop) {
    return;
  }
  const SDL_Point from = *std::exchange(move_from_, std::nullopt);
  if ((SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) {
    // The button is up already (the loop came to this drag late): no window
    // manager's move can follow it now, so the window goes where the drag
    // ended once its release is read.
    late_move_from_ = from;
    return;
  }
  // The move counts from where the press was (on the root window), so the
  // window keeps up with the travel so far.
  int window_x = 0, window_y = 0;
  SDL_GetWindowPosition(w_.window, &window_x, &window_y);
  if (!begin_x11_window_move(w_.window, window_x + from.x, window_y + from.y)) return;
  // The window manager keeps the release: the frame gets one now.
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.windowID = SDL_GetWindowID(w_.window);
  up.button.button = SDL_BUTTON_LEFT;
  up.button.state = SDL_RELEASED;
  up.button.x = event.motion.x;
  up.button.y = event.motion.y;
  events_.add(up, up.button.windowID);
}

void EventLoop::show_cursor(rt::CursorIcon icon) {
  if (cursor_ == icon) return;
  cursor_ = icon;
  SDL_Cursor*& cursor = w_.cursors[static_cast<std::size_t>(icon)];
  if (cursor == nullptr) cursor = SDL_CreateSystemCursor(sdl_cursor_for(icon));
  if (cursor != nullptr) SDL_SetCursor(cursor);
}

void EventLoop::draw_frame() {
  int width = 0, height = 0, drawable_w = 0, drawable_h = 0;
  SDL_GetWindowSize(w_.window, &width, &height);
  SDL_GL_GetDrawableSize(w_.window, &drawable_w, &drawable_h);
  const Uint32 flags = SDL_GetWindowFlags(w_.window);
  rt::WindowInfo info;
  info.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  info.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  info.close_requested = events_.close_requested();
  info.system_theme = theme.load();

  rt::FrameInput input;
  input.time_s = std::chrono::duration<double>(Clock::now() - start_).count();
  input.screen_size = {static_cast<float>(width), static_cast<float>(height)};
  input.pixels_per_point = width > 0 ? static_cast<float>(drawable_w) / static_cast<float>(width) : 1.0f;
  input.modifiers = modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
  input.events = events_.take_events();
  input.accessibility_active = !accessibility_file_.empty();

  GlCalls gl{gl_proc<void (*)(int, int, int, int)>("glViewport"),
             gl_proc<void (*)(float, float, float, float)>("glClearColor"), gl_proc<void (*)(unsigned)>("glClear")};
  bool presented = false;
  const rt::FrameResult result = ctx_.run_frame(
      info, std::move(input), [this](rt::Region& root) { app->frame(root); },
      [&](const ImDrawData& draw_data) {
        const std::uint64_t fingerprint = rt::draw_data_fingerprint(draw_data);
        if (!must_present_ && shown_fingerprint_ == fingerprint) return;
        must_present_ = false;
        shown_fingerprint_ = fingerprint;
        presented = true;
        if (gl.viewport != nullptr) gl.viewport(0, 0, drawable_w, drawable_h);
        if (gl.clear_color != nullptr) gl.clear_color(0.0f, 0.0f, 0.0f, 1.0f);
        if (gl.clear != nullptr) gl.clear(kGlColorBufferBit);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&draw_data));
      });
  if (presented) {
    SDL_GL_SwapWindow(w_.window);
    ++frames_shown_;
  }
  if (!accessibility_file_.empty()) {
    std::string text = rt::a11y_list_text({frames_shown_, ctx_.accessibility_nodes()});
    if (text != accessibility_written_) {
      write_accessibility_file(accessibility_file_, text);
      accessibility_written_ = std::move(text);
    }
  }
  last_frame_ = Clock::now();
  show_cursor(result.cursor);
  if (result.repaint_after_s) {
    const auto after =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*result.repaint_after_s));
    repaint_at_ = std::max(last_frame_ + after, last_frame_ + kMinRepaintInterval);
  } else {
    repaint_at_.reset();
  }
  carry_out(plan_after_frame(info.close_requested, app->take_window_requests(), ctx_.take_output_commands()));
}

void EventLoop::carry_out(AfterFramePlan plan) {
  if (plan.title) set_window_title_utf8(w_.window, *plan.title);
  for (const rt::WindowCommand command : plan.window) {
    switch (command) {
      case rt::WindowCommand::minimize: SDL_MinimizeWindow(w_.window); break;
      case rt::WindowCommand::maximize: SDL_MaximizeWindow(w_.window); break;
      case rt::WindowCommand::restore: SDL_RestoreWindow(w_.window); break;
      case rt::WindowCommand::enter_fullscreen:
        SDL_SetWindowFullscreen(w_.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
      case rt::WindowCommand::leave_fullscreen: SDL_SetWindowFullscreen(w_.window, 0); break;
      default: break;
    }
  }
  for (const std::string& text : plan.copy_texts) SDL_SetClipboardText(text.c_str());
  for (const std::string& url : plan.urls) (void)urls_.open(url);
  urls_.reap_finished();
  if (plan.end_loop) end_ = true;
}

void EventLoop::run(NativeApp& native_app) {
  app = &native_app;
  SDL_Event event;
  const auto stopping = [this] { return stop != nullptr && stop->requested(); };
  while (!end_ && !stopping()) {
    if (!need_frame_) {
      int timeout_ms = -1;
      if (repaint_at_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*repaint_at_ - Clock::now()).count();
        timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
      }
      const int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
      if (got != 0 && handle(event)) need_frame_ = true;
      if (repaint_at_ && Clock::now() >= *repaint_at_) need_frame_ = true;
    }
    while (SDL_PollEvent(&event) != 0) {
      if (handle(event)) need_frame_ = true;
    }
    // A minimised window keeps no repaint timer and other threads' repaint
    // requests do not wake it: it draws for its own events only. The
    // requests count again once it is back.
    if (window_hidden()) {
      repaint_at_.reset();
    } else if (std::exchange(woken_while_hidden_, false)) {
      wake->pending = false;
      need_frame_ = true;
    }
    if (!need_frame_ || stopping()) continue;
    need_frame_ = false;
    draw_frame();
  }
}

// The clipboard for Dear ImGui's own text editing.
void set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }
const char* get_clipboard(void*) {
  static char* last = nullptr;
  if (last != nullptr) SDL_free(last);
  last = SDL_GetClipboardText();
  return last;
}

}  // namespace

std::vector<std::string> usable_video_drivers(const char* display, const char* wayland_display) {
  std::vector<std::string> drivers;
  if (display != nullptr && *display != '\0') drivers.emplace_back("x11");
  if (wayland_display != nullptr && *wayland_display != '\0') drivers.emplace_back("wayland");
  return drivers;
}

rk::expected<void, std::string> run_native(std::string_view app_name, const NativeWindowOptions& options,
                                           const AppCreator& creator, const EventLoopOptions& loop_options) {
  // SDL takes the X11 class and Wayland app id from this variable.
  ::setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
  SDL_SetHint(SDL_HINT_APP_NAME, std::string(app_name).c_str());
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // SDL would turn SIGINT and SIGTERM into a close request, which asks about
  // unsaved changes and waits for an answer nobody may give.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (auto video = init_video(); !video) return video;
  Window w;
  if (auto opened = open_window(w, options); !opened) return opened;

  WakeSignal wake;
  wake.event_type = SDL_RegisterEvents(1);
  if (wake.event_type == static_cast<Uint32>(-1)) return rk::unexpected(std::string("no SDL user event is free"));

  rt::KitContextOptions kit_options;
  kit_options.memory_file = loop_options.memory_file;
  auto ctx = std::make_unique<rt::KitContext>(std::move(kit_options));
  orvix_kit::fonts::install_kit_fonts(*ctx);
  std::uint64_t uploaded_generation = 0;
  {
    rt::ImGuiFrameLock lock;
    ImGui::SetCurrentContext(ctx->imgui());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.SetClipboardTextFn = set_clipboard;
    io.GetClipboardTextFn = get_clipboard;
    const bool renderer = ImGui_ImplOpenGL3_Init(nullptr) && ImGui_ImplOpenGL3_CreateDeviceObjects();
    uploaded_generation = orvix_kit::fonts::kit_font_atlas_info(*ctx).generation;
    ImGui::SetCurrentContext(nullptr);
    if (!renderer) return rk::unexpected(std::string("the OpenGL renderer could not start"));
  }
  EventLoop loop(w, *ctx, loop_options.accessibility_file);
  const char* driver = SDL_GetCurrentVideoDriver();
  loop.x11 = driver != nullptr && std::string_view(driver) == "x11";
  // The atlas is rebuilt before a frame's passes; upload it right after.
  ctx->add_before_frame([&uploaded_generation, &loop](rt::KitContext& c) {
    const std::uint64_t generation = orvix_kit::fonts::kit_font_atlas_info(c).generation;
    if (generation == uploaded_generation) return;
    uploaded_generation = generation;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    loop.texture_changed();
  });
  loop.wake = &wake;
  // From here on the three signals end the program through the exit order
  // below: the loop stops, the application's audio stops and its saver
  // lands what is queued, then the window goes.
  StopSignals stop([&wake] { wake.wake(); });
  loop.stop = &stop;
  // The desktop's theme arrives from the session bus while the first
  // frames are drawn (unknown, read as dark, until then).
  std::thread theme_reader([&loop, &wake] {
    loop.theme = read_desktop_theme();
    wake.wake();
  });
  {
    CreationContext creation{*ctx, [&wake] { wake.wake(); }};
    std::unique_ptr<NativeApp> app = creator(creation);
    loop.app = app.get();
    SDL_SetWindowHitTest(w.window, &EventLoop::hit_test, &loop);
    SDL_ShowWindow(w.window);
    loop.run(*app);
    SDL_SetWindowHitTest(w.window, nullptr, nullptr);
    loop.app = nullptr;
    // The application goes first: its audio stops and its saver finishes
    // while the context and window it may still use exist.
    app.reset();
  }
  theme_reader.join();
  {
    rt::ImGuiFrameLock lock;
    ImGui::SetCurrentContext(ctx->imgui());
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::SetCurrentContext(nullptr);
  }
  ctx.reset();
  return {};
}

}  // namespace rumble_kiln::shell::standalone
