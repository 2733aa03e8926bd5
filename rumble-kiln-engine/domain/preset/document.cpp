#include "rumble-kiln-engine/domain/preset/document.hpp"

#include <limits>

#include <fmt/format.h>

#include "rumble-kiln-engine/domain/preset/json_text.hpp"

namespace engine::domain::preset {
namespace {

using fx_core::output::PeakGuardMode;
using fx_core::output::PeakGuardSettings;
using Json = nlohmann::json;

// ---- writing ---------------------------------------------------------------

// Writes JSON with two spaces of indent per level. Each value starts after
// its key (or at the start of its line inside an array); the writer puts the
// commas and line breaks between members.
class PrettyWriter {
 public:
  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
  }
  void key(std::string_view name) {
    member();
    append_json_string(out_, name);
    out_ += ": ";
  }
  void element() { member(); }
  void text(std::string_view value) { append_json_string(out_, value); }
  void number(float value) { append_json_f32(out_, value); }
  void whole(std::uint32_t value) { out_ += std::to_string(value); }
  void boolean(bool value) { out_ += value ? "true" : "false"; }

  std::string take() { return std::move(out_); }

 private:
  void member() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

void write_guard(PrettyWriter& w, const PeakGuardSettings& guard) {
  w.open('{');
  if (guard.mode == PeakGuardMode::kTruePeak) {
    w.key("mode");
    w.text("truePeak");
  }
  w.key("ceilingDb");
  w.number(guard.ceiling_db);
  w.key("releaseMs");
  w.number(guard.release_ms);
  w.key("holdMs");
  w.number(guard.hold_ms);
  w.key("adaptivePercent");
  w.number(guard.adaptive_percent);
  w.close('}');
}

// ---- reading ---------------------------------------------------------------

std::string join_path(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  return fmt::format("{}.{}", parent, key);
}

std::string found_phrase(const Json& value) {
  if (value.is_string()) {
    std::string quoted;
    append_json_string(quoted, value.get_ref<const std::string&>());
    return quoted;
  }
  if (value.is_number()) return value.dump();
  return std::string(json_type_phrase(value));
}

rk::unexpected<std::string> wrong_type(std::string_view path,
                                        std::string_view expected,
                                        const Json& found) {
  if (path.empty()) {
    return rk::unexpected(fmt::format("the document must be {}, not {}",
                                       expected, json_type_phrase(found)));
  }
  return rk::unexpected(
      fmt::format("`{}` must be {}, not {}", path, expected, found_phrase(found)));
}

// The member of an object, or null when absent.
const Json* member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

rk::expected<float, std::string> read_f32(const Json& value,
                                           std::string_view path) {
  switch (value.type()) {
    case Json::value_t::number_float:
      // Already the exact double of an f32 (see parse_strict_json).
      return static_cast<float>(value.get<double>());
    case Json::value_t::number_integer:
      return static_cast<float>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<float>(value.get<std::uint64_t>());
    default:
      return wrong_type(path, "a number", value);
  }
}

rk::expected<bool, std::string> read_bool(const Json& value,
                                           std::string_view path) {
  if (!value.is_boolean()) return wrong_type(path, "true or false", value);
  return value.get<bool>();
}

rk::expected<std::string, std::string> read_text(const Json& value,
                                                  std::string_view path) {
  if (!value.is_string()) return wrong_type(path, "a text", value);
  return value.get<std::string>();
}

rk::expected<std::uint32_t, std::string> read_u32(const Json& value,
                                                   std::string_view path) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= static_cast<std::int64_t>(kMax)) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  return wrong_type(path, "a whole number from 0 to 4294967295", value);
}

rk::expected<const Json*, std::string> read_object(const Json& value,
                                                    std::string_view path) {
  if (!value.is_object()) return wrong_type(path, "an object", value);
  return &value;
}

// Reads a required member with one of the readers above.
template <class Reader>
auto read_required(const Json& object, std::string_view parent,
                   std::string_view key, Reader read)
    -> decltype(read(object, std::string_view())) {
  const Json* value = member(object, key);
  if (value == nullptr) {
    if (parent.empty()) return rk::unexpected(fmt::format("missing key `{}`", key));
    return rk::unexpected(fmt::format("missing key `{}` in `{}`", key, parent));
  }
  return read(*value, join_path(parent, key));
}

// Reads an optional f32 member into `slot`, which keeps its value when the
// key is absent.
rk::expected<void, std::string> read_optional_f32(const Json& object,
                                                   std::string_view parent,
                                                   std::string_view key,
                                                   float& slot) {
  const Json* value = member(object, key);
  if (value == nullptr) return {};
  auto number = read_f32(*value, join_path(parent, key));
  if (!number) return rk::unexpected(std::move(number.error()));
  slot = *number;
  return {};
}

rk::expected<PeakGuardSettings, std::string> read_guard(const Json& value,
                                                         std::string_view path) {
  if (!value.is_object()) return wrong_type(path, "an object", value);
  PeakGuardSettings guard;
  if (const Json* mode = member(value, "mode")) {
    const std::string mode_path = join_path(path, "mode");
    if (mode->is_string() && mode->get_ref<const std::string&>() == "live") {
      guard.mode = PeakGuardMode::kLive;
    } else if (mode->is_string() &&
               mode->get_ref<const std::string&>() == "truePeak") {
      guard.mode = PeakGuardMode::kTruePeak;
    } else {
      return wrong_type(mode_path, "\"live\" or \"truePeak\"", *mode);
    }
  }
  for (auto [key, slot] :
       {std::pair<std::string_view, float*>{"ceilingDb", &guard.ceiling_db},
        {"releaseMs", &guard.release_ms},
        {"holdMs", &guard.hold_ms},
        {"adaptivePercent", &guard.adaptive_percent}}) {
    if (auto ok = read_optional_f32(value, path, key, *slot); !ok) {
      return rk::unexpected(std::move(ok.error()));
    }
  }
  return guard;
}

rk::expected<ModuleWire, std::string> read_module(const Json& value,
                                                   std::string_view path) {
  if (!value.is_object()) return wrong_type(path, "an object", value);
  ModuleWire wire;
  auto enabled = read_required(value, path, "enabled", read_bool);
  if (!enabled) return rk::unexpected(std::move(enabled.error()));
  wire.enabled = *enabled;

  const std::string controls_path = join_path(path, "controls");
  auto controls = read_required(value, path, "controls", read_object);
  if (!controls) return rk::unexpected(std::move(controls.error()));
  for (const auto& [key, number] : (*controls)->items()) {
    auto plain = read_f32(number, join_path(controls_path, key));
    if (!plain) return rk::unexpected(std::move(plain.error()));
    wire.controls.emplace(key, *plain);
  }
  return wire;
}

rk::expected<MasterWire, std::string> read_master(const Json& value,
                                                   std::string_view path) {
  if (!value.is_object()) return wrong_type(path, "an object", value);
  MasterWire master;
  auto level = read_required(value, path, "level_db", read_f32);
  if (!level) return rk::unexpected(std::move(level.error()));
  master.level_db = *level;
  auto limiter = read_required(value, path, "limiter", read_bool);
  if (!limiter) return rk::unexpected(std::move(limiter.error()));
  master.limiter = *limiter;
  if (const Json* guard = member(value, "guard")) {
    auto settings = read_guard(*guard, join_path(path, "guard"));
    if (!settings) return rk::unexpected(std::move(settings.error()));
    master.guard = *settings;
  }
  return master;
}

rk::expected<PresetDocument, std::string> read_document(const Json& root) {
  if (!root.is_object()) return wrong_type("", "an object", root);
  PresetDocument doc;

  auto version = read_required(root, "", "schemaVersion", read_u32);
  if (!version) return rk::unexpected(std::move(version.error()));
  doc.schema_version = *version;

  auto name = read_required(root, "", "name", read_text);
  if (!name) return rk::unexpected(std::move(name.error()));
  doc.name = std::move(*name);

  if (const Json* author = member(root, "author")) {
    auto text = read_text(*author, "author");
    if (!text) return rk::unexpected(std::move(text.error()));
    doc.author = std::move(*text);
  }

  if (const Json* chain = member(root, "chain"); chain && !chain->is_null()) {
    if (!chain->is_array()) return wrong_type("chain", "an array of module ids", *chain);
    std::vector<std::string> ids;
    ids.reserve(chain->size());
    for (std::size_t i = 0; i < chain->size(); ++i) {
      auto id = read_text((*chain)[i], fmt::format("chain.{}", i));
      if (!id) return rk::unexpected(std::move(id.error()));
      ids.push_back(std::move(*id));
    }
    doc.chain = std::move(ids);
  }

  auto modules = read_required(root, "", "modules", read_object);
  if (!modules) return rk::unexpected(std::move(modules.error()));
  for (const auto& [id, entry] : (*modules)->items()) {
    auto wire = read_module(entry, join_path("modules", id));
    if (!wire) return rk::unexpected(std::move(wire.error()));
    doc.modules.emplace(id, std::move(*wire));
  }

  auto master = read_required(root, "", "master", read_master);
  if (!master) return rk::unexpected(std::move(master.error()));
  doc.master = *master;
  return doc;
}

}  // namespace

std::string preset_document_json(const PresetDocument& document) {
  PrettyWriter w;
  w.open('{');
  w.key("schemaVersion");
  w.whole(document.schema_version);
  w.key("name");
  w.text(document.name);
  w.key("author");
  w.text(document.author);
  if (document.chain) {
    w.key("chain");
    w.open('[');
    for (const auto& id : *document.chain) {
      w.element();
      w.text(id);
    }
    w.close(']');
  }
  w.key("modules");
  w.open('{');
  for (const auto& [id, wire] : document.modules) {
    w.key(id);
    w.open('{');
    w.key("enabled");
    w.boolean(wire.enabled);
    w.key("controls");
    w.open('{');
    for (const auto& [key, value] : wire.controls) {
      w.key(key);
      w.number(value);
    }
    w.close('}');
    w.close('}');
  }
  w.close('}');
  w.key("master");
  w.open('{');
  w.key("level_db");
  w.number(document.master.level_db);
  w.key("limiter");
  w.boolean(document.master.limiter);
  if (document.master.guard) {
    w.key("guard");
    write_guard(w, *document.master.guard);
  }
  w.close('}');
  w.close('}');
  return w.take();
}

rk::expected<PresetDocument, std::string> parse_preset_document(
    std::string_view text) {
  auto root = parse_strict_json(text);
  if (!root) return rk::unexpected(std::move(root.error()));
  return read_document(*root);
}

rk::expected<PresetDocument, PresetError> preset_document_from_file_text(
    const std::filesystem::path& path, std::string_view text) {
  auto document = parse_preset_document(text);
  if (!document) {
    return rk::unexpected<PresetError>(
        InvalidJson{path.string(), std::move(document.error())});
  }
  return std::move(*document);
}

}  // namespace engine::domain::preset
