#include "orvix-kit/child/keyboard.hpp"

#include <cstdlib>
#include <utility>

namespace orvix_kit::child {
namespace {

using runtime::Key;

struct NamedKeysym {
  xkb_keysym_t keysym;
  Key key;
};

// Navigation and editing keys, the keypad's forms with NumLock off included.
constexpr NamedKeysym kNamedKeysyms[] = {
    {0xFF08, Key::Backspace},  {0xFF09, Key::Tab},        {0xFE20, Key::Tab},       {0xFF0D, Key::Enter},
    {0xFF8D, Key::Enter},      {0xFF1B, Key::Escape},     {0xFF50, Key::Home},      {0xFF95, Key::Home},
    {0xFF51, Key::ArrowLeft},  {0xFF96, Key::ArrowLeft},  {0xFF52, Key::ArrowUp},   {0xFF97, Key::ArrowUp},
    {0xFF53, Key::ArrowRight}, {0xFF98, Key::ArrowRight}, {0xFF54, Key::ArrowDown}, {0xFF99, Key::ArrowDown},
    {0xFF55, Key::PageUp},     {0xFF9A, Key::PageUp},     {0xFF56, Key::PageDown},  {0xFF9B, Key::PageDown},
    {0xFF57, Key::End},        {0xFF9C, Key::End},        {0xFF63, Key::Insert},    {0xFF9E, Key::Insert},
    {0xFFFF, Key::Delete},     {0xFF9F, Key::Delete},
};
constexpr xkb_keysym_t kKeysymF1 = 0xFFBE;
constexpr xkb_keysym_t kKeysymF35 = 0xFFE0;

constexpr std::uint16_t kMaskShift = 1u << 0;
constexpr std::uint16_t kMaskControl = 1u << 2;
constexpr std::uint16_t kMaskMod1 = 1u << 3;
constexpr std::uint16_t kMaskMod4 = 1u << 6;

// Text with a C0 or C1 control character (or DEL) is not typed text.
bool has_control_character(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

runtime::Modifiers modifiers_from_x_mask(std::uint16_t mask) {
  runtime::Modifiers modifiers;
  modifiers.shift = (mask & kMaskShift) != 0;
  modifiers.ctrl = (mask & kMaskControl) != 0;
  modifiers.alt = (mask & kMaskMod1) != 0;
  modifiers.command = modifiers.ctrl;
  return modifiers;
}

std::optional<Key> key_for_character(char32_t c) {
  if (c >= U'a' && c <= U'z') return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(c - U'a'));
  if (c >= U'A' && c <= U'Z') return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(c - U'A'));
  if (c >= U'0' && c <= U'9') return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(c - U'0'));
  switch (c) {
    case U'`': return Key::Backtick;
    case U'-': return Key::Minus;
    case U'=': return Key::Equals;
    case U'+': return Key::Plus;
    case U'[': return Key::OpenBracket;
    case U']': return Key::CloseBracket;
    case U'{': return Key::OpenCurlyBracket;
    case U'}': return Key::CloseCurlyBracket;
    case U'\\': return Key::Backslash;
    case U'|': return Key::Pipe;
    case U';': return Key::Semicolon;
    case U':': return Key::Colon;
    case U'\'': return Key::Quote;
    case U',': return Key::Comma;
    case U'.': return Key::Period;
    case U'/': return Key::Slash;
    case U'?': return Key::Questionmark;
    case U'!': return Key::Exclamationmark;
    case U' ': return Key::Space;
    default: return std::nullopt;
  }
}

std::optional<Key> key_for_keysym(const XkbLibrary& xkb, xkb_keysym_t keysym) {
  for (const auto& named : kNamedKeysyms) {
    if (named.keysym == keysym) return named.key;
  }
  if (keysym >= kKeysymF1 && keysym <= kKeysymF35) {
    return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(keysym - kKeysymF1));
  }
  const std::uint32_t character = xkb.xkb_keysym_to_utf32(keysym);
  if (character == 0 || (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) return std::nullopt;
  return key_for_character(static_cast<char32_t>(character));
}

std::string compose_locale_from_environment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C.UTF-8";
}

X11Keyboard::X11Keyboard(const XkbLibrary* xkb, xkb_context* context, xkb_keymap* keymap, xkb_state* state)
    : xkb_(xkb), context_(context), keymap_(keymap), state_(state) {}

X11Keyboard::X11Keyboard(X11Keyboard&& other) noexcept
    : xkb_(other.xkb_),
      held_(other.held_),
      context_(std::exchange(other.context_, nullptr)),
      keymap_(std::exchange(other.keymap_, nullptr)),
      state_(std::exchange(other.state_, nullptr)),
      compose_table_(std::exchange(other.compose_table_, nullptr)),
      compose_state_(std::exchange(other.compose_state_, nullptr)) {}

X11Keyboard& X11Keyboard::operator=(X11Keyboard&& other) noexcept {
  if (this != &other) {
    release();
    xkb_ = other.xkb_;
    held_ = other.held_;
    context_ = std::exchange(other.context_, nullptr);
    keymap_ = std::exchange(other.keymap_, nullptr);
    state_ = std::exchange(other.state_, nullptr);
    compose_table_ = std::exchange(other.compose_table_, nullptr);
    compose_state_ = std::exchange(other.compose_state_, nullptr);
  }
  return *this;
}

X11Keyboard::~X11Keyboard() { release(); }

void X11Keyboard::release() {
  if (xkb_ == nullptr) return;
  if (compose_state_ != nullptr) xkb_->xkb_compose_state_unref(std::exchange(compose_state_, nullptr));
  if (compose_table_ != nullptr) xkb_->xkb_compose_table_unref(std::exchange(compose_table_, nullptr));
  if (state_ != nullptr) xkb_->xkb_state_unref(std::exchange(state_, nullptr));
  if (keymap_ != nullptr) xkb_->xkb_keymap_unref(std::exchange(keymap_, nullptr));
  if (context_ != nullptr) xkb_->xkb_context_unref(std::exchange(context_, nullptr));
}

void X11Keyboard::attach_compose(const char* locale) {
  compose_table_ = xkb_->xkb_compose_table_new_from_locale(context_, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (compose_table_ == nullptr) return;
  compose_state_ = xkb_->xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
  if (compose_state_ == nullptr) xkb_->xkb_compose_table_unref(std::exchange(compose_table_, nullptr));
}

rk::expected<X11Keyboard, std::string> build_x11_keyboard() {
  const XkbLibrary* xkb = xkb_library();
  const XcbLibrary* xcb = xcb_library();
  if (xkb == nullptr || xcb == nullptr) return rk::unexpected(std::string(kKeymapUnavailable));
  xcb_connection_t* connection = xcb->xcb_connect(nullptr, nullptr);
  if (const int code = xcb->xcb_connection_has_error(connection); code != 0) {
    xcb->xcb_disconnect(connection);
    return rk::unexpected(std::string(xcb_connection_error_text(code)));
  }
  auto fail = [&]() -> rk::expected<X11Keyboard, std::string> {
    xcb->xcb_disconnect(connection);
    return rk::unexpected(std::string(kKeymapUnavailable));
  };
  if (xkb->xkb_x11_setup_xkb_extension(connection, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                       nullptr, nullptr) == 0) {
    return fail();
  }
  xkb_context* context = xkb->xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return fail();
  X11Keyboard keyboard(xkb, context, nullptr, nullptr);
  const std::int32_t device = xkb->xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) return fail();
  keyboard.keymap_ = xkb->xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keyboard.keymap_ == nullptr) return fail();
  keyboard.state_ = xkb->xkb_x11_state_new_from_device(keyboard.keymap_, connection, device);
  if (keyboard.state_ == nullptr) return fail();
  keyboard.attach_compose(compose_locale_from_environment().c_str());
  xcb->xcb_disconnect(connection);
  return keyboard;
}

rk::expected<X11Keyboard, std::string> build_x11_keyboard_from_names(const XkbLibrary* xkb, const char* layout,
                                                                     const char* variant, const char* compose_locale) {
  if (xkb == nullptr) return rk::unexpected(std::string(kKeymapUnavailable));
  xkb_context* context = xkb->xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return rk::unexpected(std::string(kKeymapUnavailable));
  X11Keyboard keyboard(xkb, context, nullptr, nullptr);
  const xkb_rule_names names{nullptr, nullptr, layout, variant, nullptr};
  keyboard.keymap_ = xkb->xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keyboard.keymap_ == nullptr) return rk::unexpected(std::string(kKeymapUnavailable));
  keyboard.state_ = xkb->xkb_state_new(keyboard.keymap_);
  if (keyboard.state_ == nullptr) return rk::unexpected(std::string(kKeymapUnavailable));
  const std::string locale = compose_locale != nullptr ? compose_locale : compose_locale_from_environment();
  keyboard.attach_compose(locale.c_str());
  return keyboard;
}

void translate_key(X11Keyboard& keyboard, std::uint16_t state, std::uint8_t keycode, bool pressed,
                   std::vector<runtime::InputEvent>& events) {
  const XkbLibrary& xkb = *keyboard.xkb_;
  xkb.xkb_state_update_mask(keyboard.state_, state & 0xFFu, 0, 0, 0, 0, (state >> 13) & 0x3u);
  const xkb_keysym_t keysym = xkb.xkb_state_key_get_one_sym(keyboard.state_, keycode);

  auto& held = keyboard.held_[keycode];
  const bool was_held = held.has_value();
  std::optional<Key> reported;
  if (pressed) {
    reported = key_for_keysym(xkb, keysym);
    held = reported;
  } else {
    reported = held;
    held.reset();
  }
  const runtime::Modifiers modifiers = modifiers_from_x_mask(state);
  if (reported) {
    events.emplace_back(runtime::KeyEvent{*reported, pressed, was_held, modifiers});
    if (pressed && modifiers.ctrl && *reported == Key::C) events.emplace_back(runtime::CopyEvent{});
    if (pressed && modifiers.ctrl && *reported == Key::X) events.emplace_back(runtime::CutEvent{});
  }
  if (!pressed || (state & (kMaskControl | kMaskMod1 | kMaskMod4)) != 0) return;

  std::string text;
  char buffer[128];
  if (keyboard.compose_state_ != nullptr) {
    xkb.xkb_compose_state_feed(keyboard.compose_state_, keysym);
    switch (xkb.xkb_compose_state_get_status(keyboard.compose_state_)) {
      case XKB_COMPOSE_NOTHING: {
        const int written = xkb.xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
        if (written >= 2 && written <= 128) text.assign(buffer, static_cast<std::size_t>(written - 1));
        break;
      }
      case XKB_COMPOSE_COMPOSING: break;
      case XKB_COMPOSE_COMPOSED: {
        const int written = xkb.xkb_compose_state_get_utf8(keyboard.compose_state_, buffer, sizeof buffer);
        if (written >= 1 && written <= 127) text.assign(buffer, static_cast<std::size_t>(written));
        xkb.xkb_compose_state_reset(keyboard.compose_state_);
        break;
      }
      case XKB_COMPOSE_CANCELLED: xkb.xkb_compose_state_reset(keyboard.compose_state_); break;
    }
  } else {
    const int written = xkb.xkb_state_key_get_utf8(keyboard.state_, keycode, buffer, sizeof buffer);
    if (written >= 1 && written <= 127) text.assign(buffer, static_cast<std::size_t>(written));
  }
  if (!text.empty() && !has_control_character(text)) events.emplace_back(runtime::TextEvent{std::move(text)});
}

bool X11Keyboard::holds_keys() const {
  for (const auto& held : held_) {
    if (held) return true;
  }
  return false;
}

void release_keys_up(X11Keyboard& keyboard, const std::uint8_t (&keys_down)[32],
                     std::vector<runtime::InputEvent>& events) {
  for (std::size_t code = 0; code < keyboard.held_.size(); ++code) {
    auto& held = keyboard.held_[code];
    if (!held || (keys_down[code / 8] >> (code % 8) & 1u) != 0) continue;
    events.emplace_back(runtime::KeyEvent{*held, false, false, runtime::Modifiers::none()});
    held.reset();
  }
}

void release_held_keys(X11Keyboard& keyboard, std::vector<runtime::InputEvent>& events) {
  for (auto& held : keyboard.held_) {
    if (!held) continue;
    events.emplace_back(runtime::KeyEvent{*held, false, false, runtime::Modifiers::none()});
    held.reset();
  }
  if (keyboard.compose_state_ != nullptr) keyboard.xkb_->xkb_compose_state_reset(keyboard.compose_state_);
}

}  // namespace orvix_kit::child
