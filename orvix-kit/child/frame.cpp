#include "orvix-kit/child/frame.hpp"

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include <fmt/format.h>

namespace orvix_kit::child {
namespace {

using runtime::InputEvent;
using runtime::PointerButton;
using runtime::Vec2;

constexpr std::uint32_t kXembedRequestFocus = 3;
constexpr std::uint32_t kXembedFocusIn = 4;
constexpr std::uint32_t kXembedFocusOut = 5;
constexpr std::uint32_t kXembedModalityOn = 10;
constexpr std::uint32_t kXembedModalityOff = 11;
constexpr std::size_t kMaxAncestors = 64;

constexpr std::uint32_t kBaseEventMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_VISIBILITY_CHANGE;
constexpr std::uint32_t kKeyEventMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

std::uint32_t event_mask(bool keyboard_wanted) { return kBaseEventMask | (keyboard_wanted ? kKeyEventMask : 0u); }

ChildWindowError make_error(ChildWindowErrorKind kind, std::string text = {}) {
  ChildWindowError error;
  error.kind = kind;
  error.text = std::move(text);
  return error;
}

rk::unexpected<ChildWindowError> fail(ChildWindowErrorKind kind, std::string text = {}) {
  return rk::unexpected(make_error(kind, std::move(text)));
}

bool size_valid(std::uint32_t width, std::uint32_t height) {
  return width <= kMaxChildSide && height <= kMaxChildSide &&
         static_cast<std::uint64_t>(width) * height <= kMaxChildPixels;
}

const char* error_name(std::uint8_t code) {
  static constexpr const char* kNames[] = {"Success",  "Request",  "Value",    "Window",   "Pixmap", "Atom",
                                           "Cursor",   "Font",     "Match",    "Drawable", "Access", "Alloc",
                                           "Colormap", "GContext", "IDChoice", "Name",     "Length", "Implementation"};
  return code < std::size(kNames) ? kNames[code] : "extension error";
}

const char* request_name(std::uint8_t major) {
  switch (major) {
    case 1: return "CreateWindow";
    case 2: return "ChangeWindowAttributes";
    case 3: return "GetWindowAttributes";
    case 4: return "DestroyWindow";
    case 8: return "MapWindow";
    case 12: return "ConfigureWindow";
    case 14: return "GetGeometry";
    case 15: return "QueryTree";
    case 16: return "InternAtom";
    case 18: return "ChangeProperty";
    case 25: return "SendEvent";
    case 38: return "QueryPointer";
    case 42: return "SetInputFocus";
    case 43: return "GetInputFocus";
    case 44: return "QueryKeymap";
    case 55: return "CreateGC";
    case 60: return "FreeGC";
    case 72: return "PutImage";
    default: return major >= 128 ? "extension request" : "core request";
  }
}

std::string x_error_text(const xcb_generic_error_t& error) {
  return fmt::format("X11 error {} ({}) from request {}.{} ({}), sequence {}, bad value {}.", error.error_code,
                     error_name(error.error_code), error.major_code, error.minor_code, request_name(error.major_code),
                     error.full_sequence, error.resource_id);
}

// Eight adjacent set bits at some shift: the shift, else nothing.
std::optional<std::uint32_t> byte_channel_shift(std::uint32_t mask) {
  if (mask == 0) return std::nullopt;
  const auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
  if ((mask >> shift) != 0xFFu) return std::nullopt;
  return shift;
}

}  // namespace

std::string ChildWindowError::message() const {
  switch (kind) {
    case ChildWindowErrorKind::wrong_thread:
      return "The child window was used from a thread other than the one that created it.";
    case ChildWindowErrorKind::invalid_parent: return "The parent window id is 0.";
    case ChildWindowErrorKind::invalid_size: return "The window size is above 8192 pixels a side or 16777216 pixels.";
    case ChildWindowErrorKind::invalid_scale: return "The pixels-per-point scale is not usable.";
    case ChildWindowErrorKind::pixel_count_mismatch:
      return fmt::format("The frame has {} pixels where the window needs {}.", pixel_count, expected_count);
    case ChildWindowErrorKind::unsupported:
      return text.empty() ? std::string("The parent window's display is not supported.") : text;
    case ChildWindowErrorKind::destroyed: return "The child window has been destroyed.";
    case ChildWindowErrorKind::out_of_memory: return "The frame upload buffer could not grow.";
    case ChildWindowErrorKind::protocol: return text;
  }
  return text;
}

bool VisualLayout::direct() const {
  return image_byte_order == 0 && blue_shift == 0 && green_shift == 8 && red_shift == 16 &&
         (depth == 24 || (alpha_present && alpha_shift == 24));
}

std::uint32_t VisualLayout::convert(std::uint32_t bgra) const {
  const std::uint32_t alpha = bgra >> 24;
  const std::uint32_t red = (bgra >> 16) & 0xFFu;
  const std::uint32_t green = (bgra >> 8) & 0xFFu;
  const std::uint32_t blue = bgra & 0xFFu;
  std::uint32_t value = red << red_shift | green << green_shift | blue << blue_shift;
  if (alpha_present) value |= alpha << alpha_shift;
  return image_byte_order == 1 ? __builtin_bswap32(value) : value;
}

ChildResult<VisualLayout> visual_layout_from(const VisualFacts& facts) {
  if (facts.depth != 24 && facts.depth != 32)
    return fail(ChildWindowErrorKind::unsupported, "The parent window's depth is not 24 or 32 bits.");
  if (facts.visual_class != XCB_VISUAL_CLASS_TRUE_COLOR)
    return fail(ChildWindowErrorKind::unsupported, "The parent window's visual is not TrueColor.");
  if (facts.bits_per_pixel != 32 || (facts.scanline_pad != 8 && facts.scanline_pad != 16 && facts.scanline_pad != 32)) {
    return fail(ChildWindowErrorKind::unsupported, "The parent window's pixmap format is not 32 bits per pixel.");
  }
  if (facts.image_byte_order > 1)
    return fail(ChildWindowErrorKind::unsupported, "The X server's image byte order is unknown.");
  const auto red = byte_channel_shift(facts.red_mask);
  const auto green = byte_channel_shift(facts.green_mask);
  const auto blue = byte_channel_shift(facts.blue_mask);
  const bool disjoint = (facts.red_mask & facts.green_mask) == 0 && (facts.red_mask & facts.blue_mask) == 0 &&
                        (facts.green_mask & facts.blue_mask) == 0;
  const std::uint32_t colour_bits = facts.red_mask | facts.green_mask | facts.blue_mask;
  if (!red || !green || !blue || !disjoint || (facts.depth == 24 && colour_bits != 0xFFFFFFu)) {
    return fail(ChildWindowErrorKind::unsupported,
                "The parent window's visual does not have three 8-bit colour channels.");
  }
  VisualLayout layout;
  layout.red_shift = *red;
  layout.green_shift = *green;
  layout.blue_shift = *blue;
  layout.depth = facts.depth;
  layout.image_byte_order = facts.image_byte_order;
  if (facts.depth == 32) {
    if (const auto alpha = byte_channel_shift(~colour_bits)) {
      layout.alpha_present = true;
      layout.alpha_shift = *alpha;
    }
  }
  return layout;
}

ChildResult<BandPlan> plan_bands(std::uint64_t max_request_bytes, std::uint32_t width, std::uint32_t height) {
  std::uint64_t payload = max_request_bytes > 28 ? max_request_bytes - 28 : 0;
  if (payload <= 3)
    return fail(ChildWindowErrorKind::unsupported, "The X server's maximum request cannot carry one pixel.");
  payload = std::min(payload, kMaxUploadPayload);
  const std::uint64_t pixels_per_request = payload / 4;
  BandPlan plan;
  plan.columns =
      static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(pixels_per_request, width)));
  plan.rows = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(payload / (std::uint64_t{plan.columns} * 4), height)));
  const std::uint64_t across = (std::uint64_t{width} + plan.columns - 1) / plan.columns;
  const std::uint64_t down = (std::uint64_t{height} + plan.rows - 1) / plan.rows;
  plan.requests = across * down;
  return plan;
}

bool configure_event_applies(std::uint32_t event_sequence, std::uint64_t last_resize_sequence, bool zero_size) {
  if (zero_size) return false;
  const auto last = static_cast<std::uint32_t>(last_resize_sequence);
  return static_cast<std::int32_t>(event_sequence - last) >= 0;
}

struct X11ChildWindow::State {
  const XcbLibrary* xcb = nullptr;
  xcb_connection_t* connection = nullptr;
  int fd = -1;
  std::thread::id creator;
  std::uint32_t window = 0;
  std::uint32_t parent = 0;
  std::uint32_t gc = 0;
  std::uint32_t xembed_atom = 0;
  std::uint32_t parent_width = 0;
  std::uint32_t parent_height = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool zero_size = false;
  std::uint64_t last_resize_sequence = 0;
  std::uint64_t max_request_bytes = 0;
  VisualLayout layout;
  std::vector<std::uint8_t> scratch;
  std::optional<X11Keyboard> keyboard;
  EmbedInputState input;
  bool keyboard_wanted = true;
  bool destroyed = false;
  bool expose_pending = true;
  bool torn_down = false;
  std::chrono::steady_clock::time_point start;
  // The window that had the X input focus before the child took it.
  std::optional<std::uint32_t> focus_taken_from;
  // The time of the last press of a button that asks for the focus.
  xcb_timestamp_t last_click_time = XCB_CURRENT_TIME;
  // The parent and its ancestors below the root, watched for map, unmap,
  // reparent and (the parent) configure events; the last is the top-level.
  std::vector<std::uint32_t> watched;
  // The child is viewable (it and every ancestor mapped) and not fully
  // covered by other windows.
  bool viewable = true;
  bool obscured = false;
  std::uint64_t last_present_requests = 0;

  ~State() {
    if (connection != nullptr) xcb->xcb_disconnect(connection);
  }

  ChildResult<void> check(bool check_destroyed) const {
    if (std::this_thread::get_id() != creator) return fail(ChildWindowErrorKind::wrong_thread);
    if (check_destroyed && destroyed) return fail(ChildWindowErrorKind::destroyed);
    return {};
  }

  ChildWindowError connection_error() const {
    return make_error(ChildWindowErrorKind::protocol,
                      xcb_connection_error_text(xcb->xcb_connection_has_error(connection)));
  }

  ChildResult<void> checked(xcb_void_cookie_t cookie) const {
    if (xcb_generic_error_t* error = xcb->xcb_request_check(connection, cookie)) {
      std::string text = x_error_text(*error);
      std::free(error);
      return fail(ChildWindowErrorKind::protocol, std::move(text));
    }
    if (xcb->xcb_connection_has_error(connection) != 0) return rk::unexpected(connection_error());
    return {};
  }

  ChildResult<void> flush() const {
    if (xcb->xcb_flush(connection) <= 0) return rk::unexpected(connection_error());
    return {};
  }

  // Walks from the parent to the root and selects StructureNotify on every
  // window on the way (this connection's own selection; the host's stays as
  // it is). Windows that vanish meanwhile are skipped.
  void watch_ancestors() {
    std::vector<std::uint32_t> found;
    std::uint32_t window = parent;
    for (std::size_t step = 0; step < kMaxAncestors && window != XCB_WINDOW_NONE; ++step) {
      xcb_generic_error_t* error = nullptr;
      auto tree = reply(xcb->xcb_query_tree_reply(connection, xcb->xcb_query_tree(connection, window), &error), error);
      if (!tree || window == (*tree)->root) break;
      found.push_back(window);
      if (std::find(watched.begin(), watched.end(), window) == watched.end()) {
        const std::uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        (void)checked(xcb->xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, values));
      }
      window = (*tree)->parent;
    }
    watched = std::move(found);
  }

  // Asks the server whether the child is viewable.
  void refresh_viewable() {
    xcb_generic_error_t* error = nullptr;
    auto attributes = reply(
        xcb->xcb_get_window_attributes_reply(connection, xcb->xcb_get_window_attributes(connection, window), &error),
        error);
    if (attributes) viewable = (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  bool is_watched(std::uint32_t id) const { return std::find(watched.begin(), watched.end(), id) != watched.end(); }

  // A reply or the protocol error for it.
  template <class Reply>
  ChildResult<std::unique_ptr<Reply, decltype(&std::free)>> reply(Reply* raw, xcb_generic_error_t* error) const {
    std::unique_ptr<Reply, decltype(&std::free)> owned(raw, &std::free);
    if (error != nullptr) {
      std::string text = x_error_text(*error);
      std::free(error);
      return fail(ChildWindowErrorKind::protocol, std::move(text));
    }
    if (!owned) return rk::unexpected(connection_error());
    return owned;
  }
};

X11ChildWindow::X11ChildWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11ChildWindow::X11ChildWindow(X11ChildWindow&&) noexcept = default;
X11ChildWindow& X11ChildWindow::operator=(X11ChildWindow&& other) noexcept {
  if (this != &other) {
    destroy_child_window();
    state_ = std::move(other.state_);
  }
  return *this;
}
X11ChildWindow::~X11ChildWindow() { destroy_child_window(); }

ChildResult<X11ChildWindow> create_child_window(std::uint32_t parent, std::uint32_t width, std::uint32_t height) {
  return X11ChildWindow::create(parent, width, height);
}

ChildResult<X11ChildWindow> X11ChildWindow::create(std::uint32_t parent, std::uint32_t width, std::uint32_t height) {
  if (parent == 0) return fail(ChildWindowErrorKind::invalid_parent);
  if (!size_valid(width, height)) return fail(ChildWindowErrorKind::invalid_size);
  const XcbLibrary* xcb = xcb_library();
  if (xcb == nullptr) return fail(ChildWindowErrorKind::protocol, "The X client library libxcb.so.1 is unavailable.");

  auto state = std::make_unique<State>();
  state->xcb = xcb;
  state->creator = std::this_thread::get_id();
  {
    // xcb_connect reads the authority file's name through libXau, which
    // keeps it in one static buffer: two editors opening at once must take
    // turns.
    static std::mutex connect_mutex;
    std::lock_guard lock(connect_mutex);
    state->connection = xcb->xcb_connect(nullptr, nullptr);
  }
  if (const int code = xcb->xcb_connection_has_error(state->connection); code != 0) {
    return fail(ChildWindowErrorKind::protocol, xcb_connection_error_text(code));
  }
  xcb_connection_t* c = state->connection;
  state->fd = xcb->xcb_get_file_descriptor(c);
  state->parent = parent;
  // The parent and its ancestors are watched before the parent's size is
  // read: a host that sizes its window while the child is being made (it
  // may still be one pixel high at attach time) is then never missed.
  state->watch_ancestors();

  xcb_generic_error_t* error = nullptr;
  auto geometry = state->reply(xcb->xcb_get_geometry_reply(c, xcb->xcb_get_geometry(c, parent), &error), error);
  if (!geometry) return rk::unexpected(geometry.error());
  error = nullptr;
  auto attributes =
      state->reply(xcb->xcb_get_window_attributes_reply(c, xcb->xcb_get_window_attributes(c, parent), &error), error);
  if (!attributes) return rk::unexpected(attributes.error());
  if ((*attributes)->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
    return fail(ChildWindowErrorKind::unsupported, "The parent window is not an InputOutput window.");
  }
  state->parent_width = (*geometry)->width;
  state->parent_height = (*geometry)->height;
  const std::uint8_t depth = (*geometry)->depth;
  const xcb_visualid_t visual_id = (*attributes)->visual;

  const xcb_setup_t* setup = xcb->xcb_get_setup(c);
  const xcb_visualtype_t* visual = nullptr;
  for (auto screens = xcb->xcb_setup_roots_iterator(setup); screens.rem > 0 && visual == nullptr;
       xcb->xcb_screen_next(&screens)) {
    if (screens.data->root != (*geometry)->root) continue;
    for (auto depths = xcb->xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0 && visual == nullptr;
         xcb->xcb_depth_next(&depths)) {
      if (depths.data->depth != depth) continue;
      for (auto visuals = xcb->xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb->xcb_visualtype_next(&visuals)) {
        if (visuals.data->visual_id == visual_id) {
          visual = visuals.data;
          break;
        }
      }
    }
  }
  const xcb_format_t* format = nullptr;
  const xcb_format_t* formats = xcb->xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb->xcb_setup_pixmap_formats_length(setup); ++i) {
    if (formats[i].depth == depth) format = &formats[i];
  }
  if (visual == nullptr || format == nullptr) {
    return fail(ChildWindowErrorKind::unsupported,
                "The parent window's screen, visual or pixmap format was not found.");
  }
  VisualFacts facts{depth,
                    visual->_class,
                    format->bits_per_pixel,
                    format->scanline_pad,
                    setup->image_byte_order,
                    visual->red_mask,
                    visual->green_mask,
                    visual->blue_mask};
  auto layout = visual_layout_from(facts);
  if (!layout) return rk::unexpected(layout.error());
  state->layout = *layout;

  state->max_request_bytes = std::uint64_t{xcb->xcb_get_maximum_request_length(c)} * 4;
  if (state->max_request_bytes < 32) {
    return fail(ChildWindowErrorKind::unsupported, "The X server's maximum request is below 32 bytes.");
  }
  state->window = xcb->xcb_generate_id(c);
  state->gc = xcb->xcb_generate_id(c);
  if (state->window == std::numeric_limits<std::uint32_t>::max() ||
      state->gc == std::numeric_limits<std::uint32_t>::max()) {
    return fail(ChildWindowErrorKind::protocol, "The X connection has no window ids left.");
  }

  std::uint32_t atoms[2] = {};
  const char* const names[2] = {"_XEMBED_INFO", "_XEMBED"};
  for (int i = 0; i < 2; ++i) {
    error = nullptr;
    auto atom = state->reply(
        xcb->xcb_intern_atom_reply(
            c, xcb->xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]), &error),
        error);
    if (!atom) return rk::unexpected(atom.error());
    atoms[i] = (*atom)->atom;
  }
  state->xembed_atom = atoms[1];

  state->zero_size = width == 0 || height == 0;
  const auto x_width = static_cast<std::uint16_t>(state->zero_size ? 1 : width);
  const auto x_height = static_cast<std::uint16_t>(state->zero_size ? 1 : height);
  const std::uint32_t window_values[] = {0, 0, event_mask(true), (*attributes)->colormap};
  const std::uint32_t window_value_mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  if (auto r = state->checked(xcb->xcb_create_window_checked(c, depth, state->window, parent, 0, 0, x_width, x_height,
                                                             0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_id,
                                                             window_value_mask, window_values));
      !r) {
    return rk::unexpected(r.error());
  }
  const std::uint32_t gc_values[] = {0};
  if (auto r =
          state->checked(xcb->xcb_create_gc_checked(c, state->gc, state->window, XCB_GC_GRAPHICS_EXPOSURES, gc_values));
      !r) {
    return rk::unexpected(r.error());
  }
  const std::uint32_t xembed_info[2] = {0, 1};
  if (auto r = state->checked(xcb->xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, state->window, atoms[0],
                                                               atoms[0], 32, 2, xembed_info));
      !r) {
    return rk::unexpected(r.error());
  }
  if (auto r = state->checked(xcb->xcb_map_window_checked(c, state->window)); !r) return rk::unexpected(r.error());
  if (auto r = state->flush(); !r) return rk::unexpected(r.error());

  state->refresh_viewable();
  state->width = width;
  state->height = height;
  state->start = std::chrono::steady_clock::now();
  return X11ChildWindow(std::move(state));
}

namespace {

// The event list a pump builds, with the pointer rules.
struct PumpEvents {
  EmbedInputState& input;
  float scale;
  std::vector<InputEvent> events;
  std::vector<bool> focus_changes;

  Vec2 logical(std::int16_t x, std::int16_t y) const {
    return {static_cast<float>(x) / scale, static_cast<float>(y) / scale};
  }

  void pointer_moved(std::int16_t x, std::int16_t y, std::uint16_t mask) {
    input.pointer_x = x;
    input.pointer_y = y;
    input.mask = mask;
    const Vec2 pos = logical(x, y);
    if (!events.empty()) {
      if (auto* moved = std::get_if<runtime::PointerMovedEvent>(&events.back())) {
        moved->pos = pos;
        return;
      }
    }
    events.emplace_back(runtime::PointerMovedEvent{pos});
  }

  void button(std::uint8_t detail, bool pressed, std::int16_t x, std::int16_t y, std::uint16_t mask) {
    if (input.modal) return;
    pointer_moved(x, y, mask);
    const runtime::Modifiers modifiers = modifiers_from_x_mask(mask);
    std::optional<PointerButton> which;
    switch (detail) {
      case 1: which = PointerButton::primary; break;
      case 2: which = PointerButton::middle; break;
      case 3: which = PointerButton::secondary; break;
      case 8: which = PointerButton::extra1; break;
      case 9: which = PointerButton::extra2; break;
      default: break;
    }
    if (which) {
      input.held_buttons[static_cast<std::size_t>(*which)] = pressed;
      events.emplace_back(runtime::PointerButtonEvent{logical(x, y), *which, pressed, modifiers});
      return;
    }
    if (!pressed || detail < 4 || detail > 7) return;
    static constexpr Vec2 kWheel[] = {{0.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}};
    events.emplace_back(runtime::WheelEvent{kWheel[detail - 4], runtime::WheelUnit::lines, modifiers});
  }

  void release_all_buttons() {
    const runtime::Modifiers modifiers = modifiers_from_x_mask(input.mask);
    for (std::size_t i = 0; i < runtime::kPointerButtonCount; ++i) {
      if (!input.held_buttons[i]) continue;
      input.held_buttons[i] = false;
      events.emplace_back(runtime::PointerButtonEvent{logical(input.pointer_x, input.pointer_y),
                                                      static_cast<PointerButton>(i), false, modifiers});
    }
    input.mask = 0;
    events.emplace_back(runtime::PointerGoneEvent{});
  }

  void report_focus_if_changed(bool before) {
    if (input.effective_focus() != before) focus_changes.push_back(input.effective_focus());
  }

  void focus_change(bool value) {
    const bool before = input.effective_focus();
    input.focused = value;
    if (!value) release_all_buttons();
    report_focus_if_changed(before);
  }
};

}  // namespace

ChildResult<ChildInput> X11ChildWindow::pump_child_events(float scale) {
  State& s = *state_;
  if (auto r = s.check(true); !r) return rk::unexpected(r.error());
  const auto finite = [](float v) { return std::isfinite(v); };
  if (!(scale > 0.0f) || !finite(scale) || !finite(32767.0f / scale) || !finite(-32768.0f / scale) ||
      !finite(static_cast<float>(s.width) / scale) || !finite(static_cast<float>(s.height) / scale)) {
    return fail(ChildWindowErrorKind::invalid_scale);
  }
  const XcbLibrary& xcb = *s.xcb;
  PumpEvents pump{s.input, scale, {}, {}};
  bool key_translated = false;
  bool map_changed = false;
  bool ancestry_changed = false;

  for (std::size_t count = 0; count < kMaxEventsPerPump; ++count) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb.xcb_poll_for_event(s.connection), &std::free);
    if (!event) {
      if (xcb.xcb_connection_has_error(s.connection) != 0) return rk::unexpected(s.connection_error());
      break;
    }
    switch (event->response_type & 0x7F) {
      case 0:
        return fail(ChildWindowErrorKind::protocol,
                    x_error_text(*reinterpret_cast<const xcb_generic_error_t*>(event.get())));
      case XCB_EXPOSE: s.expose_pending = true; break;
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
        if (e->window == s.parent && e->event == s.parent) {
          // The host sizes its window without telling the view: the editor
          // follows the parent's real size.
          if (size_valid(e->width, e->height)) {
            s.parent_width = e->width;
            s.parent_height = e->height;
          }
          break;
        }
        if (e->window != s.window) break;
        if (!size_valid(e->width, e->height)) return fail(ChildWindowErrorKind::invalid_size);
        if (configure_event_applies(event->full_sequence, s.last_resize_sequence, s.zero_size)) {
          s.width = e->width;
          s.height = e->height;
        }
        break;
      }
      case XCB_MAP_NOTIFY:
      case XCB_UNMAP_NOTIFY: {
        // Ours or an ancestor's: whether the child can be seen is asked
        // once the events are read.
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (e->window == s.window || s.is_watched(e->window)) map_changed = true;
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event.get());
        if (e->window == s.window || s.is_watched(e->window)) ancestry_changed = map_changed = true;
        break;
      }
      case XCB_VISIBILITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event.get());
        if (e->window == s.window) s.obscured = e->state == XCB_VISIBILITY_FULLY_OBSCURED;
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
        if (e->window != s.window) break;
        s.destroyed = true;
        return fail(ChildWindowErrorKind::destroyed);
      }
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
        if (e->event != s.window) break;
        const bool pressed = (event->response_type & 0x7F) == XCB_BUTTON_PRESS;
        pump.button(e->detail, pressed, e->event_x, e->event_y, e->state);
        const bool focus_button = e->detail <= 3 || e->detail == 8 || e->detail == 9;
        if (pressed && !s.input.modal && e->detail >= 1 && focus_button) {
          xcb_client_message_event_t message{};
          message.response_type = XCB_CLIENT_MESSAGE;
          message.format = 32;
          message.window = s.parent;
          message.type = s.xembed_atom;
          message.data.data32[0] = e->time;
          message.data.data32[1] = kXembedRequestFocus;
          xcb.xcb_send_event(s.connection, 0, s.parent, 0, reinterpret_cast<const char*>(&message));
          s.last_click_time = e->time;
        }
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
        if (e->event == s.window && !s.input.modal) pump.pointer_moved(e->event_x, e->event_y, e->state);
        break;
      }
      case XCB_ENTER_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event.get());
        if (e->event == s.window && !s.input.modal) pump.pointer_moved(e->event_x, e->event_y, e->state);
        break;
      }
      case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(event.get());
        if (e->event != s.window) break;
        s.input.pointer_x = e->event_x;
        s.input.pointer_y = e->event_y;
        s.input.mask = e->state;
        pump.events.emplace_back(runtime::PointerGoneEvent{});
        break;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        const auto* e = reinterpret_cast<const xcb_focus_in_event_t*>(event.get());
        if (e->event != s.window) break;
        if (e->mode == XCB_NOTIFY_MODE_NORMAL || e->mode == XCB_NOTIFY_MODE_WHILE_GRABBED) {
          pump.focus_change((event->response_type & 0x7F) == XCB_FOCUS_IN);
        }
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (e->window != s.window || e->type != s.xembed_atom || e->format != 32) break;
        const bool before = s.input.effective_focus();
        switch (e->data.data32[1]) {
          case kXembedFocusIn: pump.focus_change(true); break;
          case kXembedFocusOut: pump.focus_change(false); break;
          case kXembedModalityOn:
            pump.release_all_buttons();
            s.input.modal = true;
            pump.report_focus_if_changed(before);
            break;
          case kXembedModalityOff:
            s.input.modal = false;
            pump.report_focus_if_changed(before);
            break;
          default: break;
        }
        break;
      }
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (e->event != s.window || !s.keyboard_wanted || s.input.modal) break;
        s.input.mask = e->state;
        if (!s.keyboard) {
          auto built = build_x11_keyboard();
          if (!built) return fail(ChildWindowErrorKind::protocol, built.error());
          s.keyboard.emplace(std::move(*built));
        }
        translate_key(*s.keyboard, e->state, e->detail, (event->response_type & 0x7F) == XCB_KEY_PRESS, pump.events);
        key_translated = true;
        break;
      }
      case XCB_MAPPING_NOTIFY: {
        if (!s.keyboard) break;
        release_held_keys(*s.keyboard, pump.events);
        s.keyboard.reset();
        auto built = build_x11_keyboard();
        if (!built) return fail(ChildWindowErrorKind::protocol, built.error());
        s.keyboard.emplace(std::move(*built));
        break;
      }
      default: break;
    }
  }

  if (key_translated) {
    xcb_generic_error_t* error = nullptr;
    auto pointer = s.reply(
        xcb.xcb_query_pointer_reply(s.connection, xcb.xcb_query_pointer(s.connection, s.window), &error), error);
    if (!pointer) return rk::unexpected(pointer.error());
    s.input.mask = (*pointer)->mask;
  }
  const bool lost_focus =
      std::find(pump.focus_changes.begin(), pump.focus_changes.end(), false) != pump.focus_changes.end();
  if (lost_focus && s.keyboard) release_held_keys(*s.keyboard, pump.events);
  if (s.keyboard && s.keyboard->holds_keys()) {
    // A key counts as held only while the server says it is down: a host
    // that relays presses without their releases must not leave one held
    // (and repeating) for ever.
    xcb_generic_error_t* error = nullptr;
    auto keymap = s.reply(xcb.xcb_query_keymap_reply(s.connection, xcb.xcb_query_keymap(s.connection), &error), error);
    if (!keymap) return rk::unexpected(keymap.error());
    release_keys_up(*s.keyboard, (*keymap)->keys, pump.events);
  }
  if (ancestry_changed) s.watch_ancestors();
  if (map_changed) s.refresh_viewable();
  if (auto r = s.flush(); !r) return rk::unexpected(r.error());

  ChildInput result;
  result.frame.time_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
  result.frame.screen_size = {static_cast<float>(s.width) / scale, static_cast<float>(s.height) / scale};
  result.frame.pixels_per_point = scale;
  result.frame.modifiers = modifiers_from_x_mask(s.input.mask);
  result.frame.events = std::move(pump.events);
  result.focused = s.input.effective_focus();
  result.focus_changes = std::move(pump.focus_changes);
  return result;
}

void X11ChildWindow::take_input_focus() {
  State& s = *state_;
  if (!s.check(true) || !s.keyboard_wanted || s.input.modal) return;
  const XcbLibrary& xcb = *s.xcb;
  xcb_generic_error_t* error = nullptr;
  auto focus =
      s.reply(xcb.xcb_get_input_focus_reply(s.connection, xcb.xcb_get_input_focus(s.connection), &error), error);
  if (!focus) return;
  const std::uint32_t focused = (*focus)->focus;
  if (focused == s.window) return;
  // Only from a window of the host's own top-level: the parent, one of its
  // ancestors or a window beside them (toolkits keep the focus on a window
  // of their own inside the top-level).
  bool found = false;
  std::uint32_t window = focused;
  for (std::size_t step = 0; step < kMaxAncestors && window > XCB_INPUT_FOCUS_POINTER_ROOT; ++step) {
    if (s.is_watched(window)) {
      found = true;
      break;
    }
    error = nullptr;
    auto tree =
        s.reply(xcb.xcb_query_tree_reply(s.connection, xcb.xcb_query_tree(s.connection, window), &error), error);
    if (!tree || window == (*tree)->root) break;
    window = (*tree)->parent;
  }
  if (!found) return;
  if (!s.keyboard) {
    if (auto built = build_x11_keyboard()) s.keyboard.emplace(std::move(*built));
  }
  xcb.xcb_set_input_focus(s.connection, XCB_INPUT_FOCUS_PARENT, s.window, s.last_click_time);
  s.focus_taken_from = focused;
  (void)s.flush();
}

bool X11ChildWindow::holds_input_focus() const { return state_->focus_taken_from.has_value(); }
bool X11ChildWindow::shown() const { return state_->viewable && !state_->obscured; }

bool X11ChildWindow::take_expose_flag() { return std::exchange(state_->expose_pending, false); }

ChildResult<void> X11ChildWindow::present_child_frame(std::span<const std::uint32_t> pixels) {
  State& s = *state_;
  if (auto r = s.check(true); !r) return r;
  if (!size_valid(s.width, s.height)) return fail(ChildWindowErrorKind::invalid_size);
  const std::uint64_t expected = std::uint64_t{s.width} * s.height;
  if (pixels.size() != expected) {
    ChildWindowError error = make_error(ChildWindowErrorKind::pixel_count_mismatch);
    error.pixel_count = pixels.size();
    error.expected_count = expected;
    return rk::unexpected(std::move(error));
  }
  s.last_present_requests = 0;
  if (pixels.empty()) return {};
  auto plan = plan_bands(s.max_request_bytes, s.width, s.height);
  if (!plan) return rk::unexpected(plan.error());
  const bool direct = s.layout.direct();
  const bool whole_rows = plan->columns == s.width;
  if (!direct || !whole_rows) {
    const std::size_t bytes = std::size_t{plan->columns} * plan->rows * 4;
    if (s.scratch.size() < bytes) {
      try {
        s.scratch.resize(bytes);
      } catch (const std::bad_alloc&) {
        return fail(ChildWindowErrorKind::out_of_memory);
      }
    }
  }
  const XcbLibrary& xcb = *s.xcb;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  while (y < s.height) {
    const std::uint32_t band_width = std::min(plan->columns, s.width - x);
    const std::uint32_t band_height = std::min(plan->rows, s.height - y);
    const std::uint32_t* first = pixels.data() + std::size_t{y} * s.width + x;
    const std::uint8_t* data = nullptr;
    if (direct && whole_rows) {
      data = reinterpret_cast<const std::uint8_t*>(first);
    } else {
      auto* out = reinterpret_cast<std::uint32_t*>(s.scratch.data());
      for (std::uint32_t row = 0; row < band_height; ++row) {
        const std::uint32_t* in = first + std::size_t{row} * s.width;
        std::uint32_t* dest = out + std::size_t{row} * band_width;
        if (direct) {
          std::memcpy(dest, in, std::size_t{band_width} * 4);
        } else {
          for (std::uint32_t col = 0; col < band_width; ++col) dest[col] = s.layout.convert(in[col]);
        }
      }
      data = s.scratch.data();
    }
    xcb.xcb_put_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.window, s.gc, static_cast<std::uint16_t>(band_width),
                      static_cast<std::uint16_t>(band_height), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 0, s.layout.depth, band_width * band_height * 4, data);
    if (xcb.xcb_connection_has_error(s.connection) != 0) return rk::unexpected(s.connection_error());
    ++s.last_present_requests;
    x += band_width;
    if (x >= s.width) {
      x = 0;
      y += band_height;
    }
  }
  return s.flush();
}

bool X11ChildWindow::wait_child_events(std::chrono::nanoseconds duration) {
  const State& s = *state_;
  const auto total_ns = std::max<std::int64_t>(0, duration.count());
  const std::int64_t ms = total_ns / 1'000'000'000 * 1000 + total_ns % 1'000'000'000 / 1'000'000;
  const int timeout = static_cast<int>(std::min<std::int64_t>(ms, 2'147'483'647));
  // A broken connection (in error, or the server gone) makes poll return at
  // once; sleeping the whole wait keeps the editor loop from spinning a core
  // inside the host.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  if (s.xcb->xcb_connection_has_error(s.connection) == 0) {
    pollfd descriptor{s.fd, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, timeout);
    if (ready <= 0) return false;
    if ((descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return (descriptor.revents & POLLIN) != 0;
  }
  std::this_thread::sleep_until(deadline);
  return false;
}

ChildResult<void> X11ChildWindow::resize_child_window(std::uint32_t width, std::uint32_t height) {
  State& s = *state_;
  if (auto r = s.check(true); !r) return r;
  if (!size_valid(width, height)) return fail(ChildWindowErrorKind::invalid_size);
  if (width != 0 && height != 0) {
    const std::uint32_t values[] = {width, height};
    const xcb_void_cookie_t cookie = s.xcb->xcb_configure_window_checked(
        s.connection, s.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    if (auto r = s.checked(cookie); !r) return r;
    if (auto r = s.flush(); !r) return r;
    s.last_resize_sequence = cookie.sequence;
  }
  s.width = width;
  s.height = height;
  s.zero_size = width == 0 || height == 0;
  return {};
}

ChildResult<void> X11ChildWindow::set_keyboard_input(bool wanted) {
  State& s = *state_;
  if (auto r = s.check(true); !r) return r;
  if (wanted == s.keyboard_wanted) return {};
  const std::uint32_t values[] = {event_mask(wanted)};
  if (auto r =
          s.checked(s.xcb->xcb_change_window_attributes_checked(s.connection, s.window, XCB_CW_EVENT_MASK, values));
      !r) {
    return r;
  }
  s.keyboard_wanted = wanted;
  s.keyboard.reset();
  if (!wanted) return release_input_focus();
  return {};
}

ChildResult<void> X11ChildWindow::release_input_focus() {
  State& s = *state_;
  if (auto r = s.check(true); !r) return r;
  if (const auto previous = std::exchange(s.focus_taken_from, std::nullopt)) {
    xcb_generic_error_t* error = nullptr;
    auto focus = s.reply(
        s.xcb->xcb_get_input_focus_reply(s.connection, s.xcb->xcb_get_input_focus(s.connection), &error), error);
    if (!focus) return rk::unexpected(focus.error());
    if ((*focus)->focus == s.window) {
      s.xcb->xcb_set_input_focus(s.connection, XCB_INPUT_FOCUS_PARENT, *previous, XCB_CURRENT_TIME);
    }
  }
  return s.flush();
}

void X11ChildWindow::destroy_child_window() {
  if (!state_ || state_->torn_down) return;
  State& s = *state_;
  s.torn_down = true;
  if (std::this_thread::get_id() == s.creator) {
    if (!s.destroyed) (void)release_input_focus();
    s.xcb->xcb_free_gc(s.connection, s.gc);
    if (!s.destroyed) s.xcb->xcb_destroy_window(s.connection, s.window);
    s.xcb->xcb_flush(s.connection);
  }
  s.keyboard.reset();
  state_.reset();
}

std::uint32_t X11ChildWindow::window_id() const { return state_->window; }
std::uint32_t X11ChildWindow::parent_width() const { return state_->parent_width; }
std::uint32_t X11ChildWindow::parent_height() const { return state_->parent_height; }
std::uint32_t X11ChildWindow::width() const { return state_->width; }
std::uint32_t X11ChildWindow::height() const { return state_->height; }
bool X11ChildWindow::zero_size() const { return state_->zero_size; }
const VisualLayout& X11ChildWindow::layout() const { return state_->layout; }
const EmbedInputState& X11ChildWindow::input_state() const { return state_->input; }
std::uint64_t X11ChildWindow::last_present_requests() const { return state_->last_present_requests; }

}  // namespace orvix_kit::child
