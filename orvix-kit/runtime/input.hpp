#pragma once
// Input of a frame, as every window layer fills it: the standalone program's
// SDL2 window, the plug-in's X11 child and the host's frame surface all speak
// these types. Keys use the kit's own enum (Dear ImGui 1.86 has no letters
// or function keys), with press, release and repeat and the modifiers held.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvix-kit/runtime/geometry.hpp"

namespace orvix_kit::runtime {

// Logical keys. The values are stable and small (they double as indices of
// the key state mirrored into Dear ImGui).
enum class Key : std::uint16_t {
  // A-Z
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  // Digits
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  // Punctuation
  Backtick,
  Minus,
  Equals,
  Plus,
  OpenBracket,
  CloseBracket,
  OpenCurlyBracket,
  CloseCurlyBracket,
  Backslash,
  Pipe,
  Semicolon,
  Colon,
  Quote,
  Comma,
  Period,
  Slash,
  Questionmark,
  Exclamationmark,
  // Navigation and editing
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Backspace,
  Enter,
  Space,
  Escape,
  Tab,
  // Function keys
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  F25,
  F26,
  F27,
  F28,
  F29,
  F30,
  F31,
  F32,
  F33,
  F34,
  F35,
};

inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::F35) + 1;

// The key's name ("A", "Num0", "Comma", "ArrowUp", "PageDown", "F35") and the
// key of a name (exact, case-sensitive).
std::string_view key_name(Key key);
std::optional<Key> key_from_name(std::string_view name);

// Modifiers of an event or of the input state. `command` is the platform's
// command modifier: SDL2 and X11 set it together with ctrl, the host's frame
// surface may report it alone. `mac_cmd` is always off on this platform.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;

  static constexpr Modifiers none() { return {}; }
  static constexpr Modifiers command_key() { return {false, true, false, false, true}; }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

enum class PointerButton : std::uint8_t { primary, secondary, middle, extra1, extra2 };
inline constexpr std::size_t kPointerButtonCount = 5;

enum class WheelUnit : std::uint8_t { lines, points };

struct KeyEvent {
  Key key;
  bool pressed = true;
  bool repeat = false;
  Modifiers modifiers;
};
// Committed text (already composed characters).
struct TextEvent {
  std::string text;
};
// Input-method composition: the pre-edit text while composing, then the
// committed text.
struct ImePreeditEvent {
  std::string text;
};
struct ImeCommitEvent {
  std::string text;
};
struct CopyEvent {};
struct CutEvent {};
struct PointerMovedEvent {
  Vec2 pos;
};
struct PointerButtonEvent {
  Vec2 pos;
  PointerButton button = PointerButton::primary;
  bool pressed = true;
  Modifiers modifiers;
};
struct PointerGoneEvent {};
struct WheelEvent {
  Vec2 delta;
  WheelUnit unit = WheelUnit::lines;
  Modifiers modifiers;
};

using InputEvent = std::variant<KeyEvent, TextEvent, ImePreeditEvent, ImeCommitEvent, CopyEvent, CutEvent,
                                PointerMovedEvent, PointerButtonEvent, PointerGoneEvent, WheelEvent>;

enum class SystemTheme : std::uint8_t { unknown, dark, light };

// What the window layer knows of its window; every frame needs it. Unknown
// states read as "not maximised" and "focused".
struct WindowInfo {
  std::optional<bool> maximized;
  std::optional<bool> fullscreen;
  std::optional<bool> focused;
  bool close_requested = false;
  SystemTheme system_theme = SystemTheme::unknown;
};

inline constexpr Vec2 kDefaultScreenSize{800.0f, 600.0f};

// One frame of input from the window layer.
struct FrameInput {
  // The frame clock in seconds, set once per frame by the window layer: the
  // time base of input_time_now and all motion.
  double time_s = 0.0;
  // The window's size in points; a frame whose window layer gave none is
  // laid out at kDefaultScreenSize.
  std::optional<Vec2> screen_size;
  float pixels_per_point = 1.0f;
  // Modifiers held at the end of the frame's events.
  Modifiers modifiers;
  std::vector<InputEvent> events;
  // Assistive technology is listening: widgets record what they are.
  bool accessibility_active = false;
};

// The frame's cursor icon, from the kit's own set.
enum class CursorIcon : std::uint8_t {
  arrow,
  pointing_hand,
  text,
  resize_horizontal,
  resize_vertical,
  resize_north,
  resize_south,
  resize_east,
  resize_west,
  resize_nw_se,
  resize_ne_sw,
  grab,
  grabbing,
};

// Commands the window layer carries out after the frame.
struct CopyTextCommand {
  std::string text;
};
// Opened by the window layer with xdg-open and the URL as one argument,
// never through a shell.
struct OpenUrlCommand {
  std::string url;
  bool new_tab = false;
};
enum class WindowCommand : std::uint8_t {
  close,
  minimize,
  maximize,
  restore,
  start_drag,
  enter_fullscreen,
  leave_fullscreen,
  // Begin a resize from an edge or corner of the undecorated window.
  begin_resize_north,
  begin_resize_south,
  begin_resize_east,
  begin_resize_west,
  begin_resize_north_west,
  begin_resize_north_east,
  begin_resize_south_west,
  begin_resize_south_east
};
using OutputCommand = std::variant<CopyTextCommand, OpenUrlCommand, WindowCommand>;

}  // namespace orvix_kit::runtime
