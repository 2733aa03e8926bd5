#pragma once
// The voice file: one JSON document per voice (extension ".rkpreset.json"),
// read and written by both deliverables.
//
// Writing fixes every byte: keys in the order below, two spaces of indent per
// level, numbers as the shortest text that reads back as the same f32 (whole
// numbers keep ".0"), no newline after the closing brace. Reading is strict
// about what it understands (a key given twice, a wrong JSON type, a missing
// required key or an unknown guard mode is an error) and ignores keys it does
// not know at every level.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/output/peak_guard.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

namespace engine::domain::preset {

inline constexpr std::uint32_t kPresetSchemaVersion = 1;

// Control key -> plain value (catalogue units; percent as a fraction, a
// choice as its option index). Ordered by key bytes.
using ControlValues = std::map<std::string, float>;

struct ModuleWire {
  bool enabled = false;
  ControlValues controls;
  bool operator==(const ModuleWire&) const = default;
};

struct MasterWire {
  float level_db = 0.0f;
  bool limiter = true;
  // Absent: the default guard. A guard object in a file may leave out any of
  // its keys; each missing key takes its default.
  std::optional<fx_core::output::PeakGuardSettings> guard;
  bool operator==(const MasterWire&) const = default;
};

struct PresetDocument {
  std::uint32_t schema_version = kPresetSchemaVersion;
  std::string name;
  std::string author;
  // Module ids in processing order; absent means the default chain.
  std::optional<std::vector<std::string>> chain;
  // Module id -> settings, ordered by id bytes.
  std::map<std::string, ModuleWire> modules;
  MasterWire master;
  bool operator==(const PresetDocument&) const = default;
};

// Stores a value under a key and returns the entry it replaced, if any.
template <class Value>
std::optional<Value> insert_replacing(std::map<std::string, Value>& map, std::string key, Value value) {
  auto [it, inserted] = map.try_emplace(std::move(key), value);
  if (inserted) return std::nullopt;
  std::optional<Value> previous(std::move(it->second));
  it->second = std::move(value);
  return previous;
}

// The document's bytes.
std::string preset_document_json(const PresetDocument& document);

// Reads a document from the whole text. The error is the JSON reader's
// message; callers wrap it with the file's path (preset_document_from_file_text).
rk::expected<PresetDocument, std::string> parse_preset_document(std::string_view text);

// parse_preset_document with its message wrapped into the invalid-JSON error
// of the file at `path`.
rk::expected<PresetDocument, PresetError> preset_document_from_file_text(const std::filesystem::path& path,
                                                                         std::string_view text);

}  // namespace engine::domain::preset
