#pragma once
// The kit's single-line text field, plain or secret, around Dear ImGui's
// text editor: themed frame with a fading focus ring, optional icon, leading
// label and trailing text, validation look, and the eye button of a secret
// field.
//
// Dear ImGui here edits 16-bit characters: a value holding text outside the
// Basic Multilingual Plane would come back with U+FFFD in place of those
// characters. Such a value is shown read-only and its bytes are never
// re-encoded. A hidden secret's characters never reach the draw list (the
// editor masks them), the accessibility records (the label is the accessible
// label or the placeholder) or the clipboard (copy and cut are off while
// masked).
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/field_geometry.hpp"

namespace orvix_kit::components {

enum class ValidationTag : std::uint8_t { none = 0, valid = 1, warning = 2, invalid = 3 };

struct FieldValidation {
  ValidationTag tag = ValidationTag::none;
  std::string message{};
};

struct TextField {
  FieldValidation validation{};
  std::optional<float> width{};
  std::optional<float> height{};
  std::optional<float> font_size{};
  std::optional<float> inset{};
  std::uint64_t id_salt = 0;
  std::string* text = nullptr;
  std::string placeholder{};
  std::string show_label = "Show secret";
  std::string hide_label = "Hide secret";
  std::optional<std::string> accessible_label{};
  std::optional<std::string> leading_label{};
  std::optional<std::string> trailing_text{};
  bool secret = false;
  bool monospace = false;
  SizeVariant size = SizeVariant::automatic;
  IconId icon = kNoIcon;
};

struct FieldResponse {
  ControlResponse response;  // the editor's: changed, has focus, its id
  bool read_only = false;    // the value holds text the editor cannot keep
  bool revealed = false;
  Rect row;                     // the field's row
  std::optional<Rect> message;  // the message line under it (warning, invalid)
};

// Height of the message line for a message wrapped beside its icon in a
// field w wide.
float field_message_height(std::string_view message, float width);

// True when the UTF-8 text holds a code point above U+FFFF (or bytes that
// are not valid UTF-8, which the editor would not keep either).
bool text_needs_wide_characters(std::string_view utf8);

KitId text_field_id(const Region& region, std::uint64_t id_salt);
KitId text_field_editor_id(KitId field);

FieldResponse secret_field_show(const TextField& field, Region& region);

// The toolkit's frameless one-line editor over a field's text area, shared by
// the text and search fields: it follows the kit's keyboard focus and takes
// the edited copy back into text only when it is editable.
struct FieldEditor {
  KitId editor = runtime::kNoId;
  Rect area;
  float centre_y = 0.0f;
  float font_size = 13.0f;
  float vertical_padding = 4.0f;
  const char* placeholder = "";
  bool password = false;
  bool read_only = false;
};
ControlResponse field_editor_show(Region& region, const FieldEditor& editor, std::string& text);

}  // namespace orvix_kit::components
