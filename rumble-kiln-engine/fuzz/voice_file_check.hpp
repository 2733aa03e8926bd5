#pragma once
// What must hold for any bytes offered as a voice file: reading either fails
// with a sentence or gives a rack, and a rack written back reads as the same
// rack with the same bytes. Shared by the fuzz target and the regular tests.

#include <optional>
#include <string>
#include <string_view>

#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"

namespace voice_file_check {

// Nothing when every rule holds, else what broke.
inline std::optional<std::string> check_voice_file_bytes(std::string_view bytes) {
  using namespace engine::domain::preset;
  auto doc = preset_document_from_file_text("fuzz.rkpreset.json", bytes);
  if (!doc) {
    if (fmt_preset_error(doc.error()).empty()) return "empty JSON error text";
    return std::nullopt;
  }
  (void)voice_name_change_note(doc->name);
  const std::string name = clean_voice_name(doc->name);
  if (name.empty()) return "empty cleaned name";
  auto rack = rack_state_from_preset(*doc);
  if (!rack) {
    if (fmt_preset_error(rack.error()).empty()) return "empty error text";
    return std::nullopt;
  }
  const std::string written = preset_document_json(preset_from_rack_state(*rack, name));
  auto again = parse_preset_document(written);
  if (!again) return "written file does not read: " + again.error();
  auto rack_again = rack_state_from_preset(*again);
  if (!rack_again) return "written file does not convert: " + fmt_preset_error(rack_again.error());
  if (!(*rack_again == *rack)) return "rack changed through a file:\n" + written;
  if (preset_document_json(preset_from_rack_state(*rack_again, name)) != written) {
    return "second write differs:\n" + written;
  }
  return std::nullopt;
}

}  // namespace voice_file_check
