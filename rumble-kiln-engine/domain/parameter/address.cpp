/*
 * Gives each host parameter id its meaning through a constant table built at compile time, and
 * converts, names and parses values by id. The per-id functions fetch the address with address_of,
 * switch on its op, and pass module controls to the catalogue conversions and peak guards to the
 * guard functions; the master level's scale of -24 to 12 dB is written out here. An id outside the
 * table gets a neutral answer, such as 0, an empty result or the unchanged input.
 * plain_to_normalized, param_id_of and param_descriptor start from an address instead, which need
 * not come from the table.
 */
#include "rumble-kiln-engine/domain/parameter/address.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/guard_controls.hpp"

namespace engine::domain::parameter {

using catalogue::ModuleKind;

namespace {

// Full control counts of the kinds, as the catalogue holds them; the table
// below is built at compile time, and a test checks these against the
// catalogue.
constexpr std::array<std::uint8_t, 16> kFullCount = {3, 17, 4, 5, 18, 16, 2, 10, 9, 25, 7, 3, 13, 16, 18, 8};

// Controls below this count count as old ones. For kinds 0 to 10 it splits the controls between
// the first id block and the later additions. Kinds 12 to 15 have their controls placed in one
// run, so there the count only decides which of them param_default_if_missing reports. The kind
// must be below 16, as the default case indexes kFullCount directly.
constexpr std::size_t legacy_count_of(std::uint8_t kind) {
  switch (kind) {
    case 1: return 6;   // comp
    case 4: return 2;   // octave
    case 5: return 3;   // chorus
    case 7: return 3;   // delay
    case 8: return 4;   // reverb
    case 9: return 6;   // envelope
    case 12: return 4;  // dynamic-eq
    case 13: return 4;  // expander
    case 14: return 4;  // acoustic-room
    case 15: return 4;  // stereo-image
    default: return kFullCount[kind];
  }
}

using Table = std::array<ParamAddress, kHostParamCount>;

// The id order is the definition of the map; it must never change.
constexpr Table build_table() {
  Table t{};
  std::size_t n = 0;
  // Each entry takes the next free id, so the order of the calls below fixes the ids. Inserting or
  // swapping calls would shift the ids that follow.
  const auto enabled = [&](std::uint8_t k) { t[n++] = {ParamOp::kModuleEnabled, k, 0}; };
  const auto controls = [&](std::uint8_t k, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) t[n++] = {ParamOp::kModuleControl, k, i};
  };
  // First block, ids 0 to 55: each module's switch followed by its old controls. The gate has its
  // switch at 0 and controls at 1 to 3, so the comp's switch is 4.
  for (std::uint8_t k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    enabled(k);
    controls(k, 0, legacy_count_of(k));
  }
  t[n++] = {ParamOp::kMasterLevel, 0, 0};
  t[n++] = {ParamOp::kMasterLimiter, 0, 0};
  enabled(11);
  controls(11, 0, 3);
  // The remaining controls of these kinds get ids 62 to 97, in the listed order and not in kind
  // order: delay starts at 62, reverb at 69, comp at 74 and chorus at 85.
  for (std::uint8_t k : {7, 8, 1, 5}) controls(k, legacy_count_of(k), kFullCount[k]);
  for (std::uint8_t g = 0; g < 4; ++g) t[n++] = {ParamOp::kPeakGuard, g, 0};
  for (std::uint8_t k : {12, 13, 14}) {
    enabled(k);
    controls(k, 0, kFullCount[k]);
  }
  // Octave continues at 152 and envelope at 168, each from its first control not yet placed.
  for (std::uint8_t k : {4, 9}) controls(k, legacy_count_of(k), kFullCount[k]);
  enabled(15);
  controls(15, 0, kFullCount[15]);
  // Reached during constant evaluation, the throw stops the build, so a changed count cannot leave
  // empty entries at the end. Too many entries fail to compile as well, by indexing past the
  // array.
  if (n != kHostParamCount) throw "host parameter table has the wrong length";
  return t;
}

constexpr Table kTable = build_table();

constexpr std::array<std::uint16_t, kHostParamCount> build_ids() {
  std::array<std::uint16_t, kHostParamCount> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint16_t>(i);
  return ids;
}
constexpr std::array<std::uint16_t, kHostParamCount> kIds = build_ids();

// Takes 32 bits so that a large id is rejected instead of being cut down to a valid one. Callers
// must test for null.
const ParamAddress* address_of(std::uint32_t id) { return id < kHostParamCount ? &kTable[id] : nullptr; }

// Only for addresses whose op is a module switch or control; for the others, kind is not a module
// index.
const catalogue::ModuleDescriptor& module_of(const ParamAddress& a) {
  return catalogue::module_descriptor(static_cast<ModuleKind>(a.kind));
}

// May be null even for an id in the table, because the table takes its control counts from
// kFullCount and not from the catalogue.
const catalogue::ParamDescriptor* control_of(const ParamAddress& a) { return param_descriptor(a); }

// NaN passes through, so the caller has to rule it out first.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Returns a view into the caller's text, valid only as long as that text is.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool operator==(const ParamAddress& a, const ParamAddress& b) {
  if (a.op != b.op) return false;
  switch (a.op) {
    case ParamOp::kModuleEnabled:
    case ParamOp::kPeakGuard: return a.kind == b.kind;
    case ParamOp::kModuleControl: return a.kind == b.kind && a.index == b.index;
    // The master parameters exist once each, so kind and index are ignored even when they are not
    // 0.
    default: return true;
  }
}

std::span<const std::uint16_t, kHostParamCount> host_param_ids() { return kIds; }

std::optional<ParamAddress> decode_param_id(std::uint16_t id) {
  if (id >= kHostParamCount) return std::nullopt;
  return kTable[id];
}

// Searches the table from the start, up to 196 comparisons. Comp control 5 is found at id 10, but
// control 6 only at 74, where the added controls begin.
std::optional<std::uint16_t> param_id_of(const ParamAddress& address) {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i] == address) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

const catalogue::ParamDescriptor* param_descriptor(const ParamAddress& a) {
  // The kind is checked before module_of uses it, since an address from a caller can hold any
  // value.
  if (a.op != ParamOp::kModuleControl || a.kind >= catalogue::kModuleCount) return nullptr;
  const auto& controls = module_of(a).controls;
  return a.index < controls.size() ? &controls[a.index] : nullptr;
}

std::size_t legacy_param_count(ModuleKind kind) { return legacy_count_of(catalogue::module_index(kind)); }

float default_param_normalized(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return 0.0f;
  switch (a->op) {
    case ParamOp::kModuleEnabled: return module_of(*a).enabled_by_default ? 1.0f : 0.0f;
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      return p ? catalogue::param_normalized_from_plain(*p, p->default_value) : 0.0f;
    }
    // This is 0 dB on the master scale: (0 + 24) / 36.
    case ParamOp::kMasterLevel: return 0.6666667f;
    case ParamOp::kMasterLimiter: return 1.0f;
    case ParamOp::kPeakGuard: return guard_normalize(a->kind, guard_default(a->kind));
  }
  return 0.0f;
}

bool param_default_if_missing(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return false;
  if (a->op == ParamOp::kPeakGuard) return true;
  // Comp has an old count of 6, so control 5 gives false and control 6 true. Module switches and
  // the master parameters give false.
  return a->op == ParamOp::kModuleControl && a->index >= legacy_count_of(a->kind);
}

float plain_to_normalized(const ParamAddress& address, float plain) {
  float v = 0.0f;
  switch (address.op) {
    case ParamOp::kModuleControl: {
      const auto* p = control_of(address);
      v = p ? catalogue::param_normalized_from_plain(*p, plain) : 0.0f;
      break;
    }
    // May leave 0..1 here, as 20 dB gives about 1.22; the return limits it to 1.
    case ParamOp::kMasterLevel: v = (plain + 24.0f) / 36.0f; break;
    case ParamOp::kPeakGuard: v = guard_normalize(address.kind, plain); break;
    case ParamOp::kModuleEnabled:
    case ParamOp::kMasterLimiter: v = plain >= 0.5f ? 1.0f : 0.0f; break;
  }
  // Without the finite test, a NaN master level would pass through the clamp. A non-finite module
  // control value has already been replaced by that control's default.
  return std::isfinite(v) ? clamp01(v) : 0.0f;
}

double host_normalized_to_plain(std::uint32_t id, double normalized) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return normalized;
  switch (a->op) {
    case ParamOp::kMasterLevel: {
      // Limited before scaling, so the result stays within -24 to 12 dB; 0.5 gives -6 dB.
      const float v = std::clamp(static_cast<float>(normalized), 0.0f, 1.0f);
      return static_cast<double>(v * 36.0f - 24.0f);
    }
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      return p ? catalogue::param_plain_from_normalized(*p, static_cast<float>(normalized)) : normalized;
    }
    case ParamOp::kPeakGuard: return guard_denormalize(a->kind, static_cast<float>(normalized));
    // Switches use the same number on both scales, and it is neither rounded nor limited.
    default: return normalized;
  }
}

double host_plain_to_normalized(std::uint32_t id, double plain) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return plain;
  switch (a->op) {
    // The inverse of the level scale above, worked in double: -6 dB gives 0.5.
    case ParamOp::kMasterLevel: return std::clamp((plain + 24.0) / 36.0, 0.0, 1.0);
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      return p ? catalogue::param_normalized_from_plain(*p, static_cast<float>(plain)) : plain;
    }
    case ParamOp::kPeakGuard: return guard_normalize(a->kind, static_cast<float>(plain));
    default: return plain;
  }
}

std::string param_name(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return "\u2014";
  switch (a->op) {
    case ParamOp::kModuleEnabled: return std::string(module_of(*a).display_name) + " / Enabled";
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      return std::string(module_of(*a).display_name) + " / " + std::string(p ? p->label : "");
    }
    case ParamOp::kMasterLevel: return "Master / Level";
    case ParamOp::kMasterLimiter: return "Master / Limiter";
    case ParamOp::kPeakGuard: return "Master / Peak Guard / " + std::string(guard_label(a->kind));
  }
  return "\u2014";
}

// Leaves out the module's name for controls, so titles can repeat between modules; param_name
// tells them apart.
std::string param_short_title(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return "\u2014";
  switch (a->op) {
    case ParamOp::kModuleEnabled: return std::string(module_of(*a).display_name) + " on";
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      return std::string(p ? p->label : "");
    }
    case ParamOp::kPeakGuard: return std::string(guard_label(a->kind));
    // The two master parameters have no shorter form.
    default: return param_name(id);
  }
}

std::string param_units_text(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return "";
  switch (a->op) {
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      const auto* c = p ? p->continuous() : nullptr;
      // Choice controls have no unit, and neither has an address without a descriptor.
      if (c == nullptr) return "";
      using catalogue::ParamUnit;
      switch (c->unit) {
        case ParamUnit::kDb: return "dB";
        case ParamUnit::kDbfs: return "dBFS";
        case ParamUnit::kHz: return "Hz";
        case ParamUnit::kMs: return "ms";
        case ParamUnit::kSeconds: return "s";
        case ParamUnit::kPercent: return "%";
        case ParamUnit::kRatio: return ":1";
        case ParamUnit::kSemitones: return "st";
        case ParamUnit::kOctaves: return "oct";
        case ParamUnit::kNone: return "";
        case ParamUnit::kDegrees: return "\u00B0";
      }
      return "";
    }
    case ParamOp::kMasterLevel: return "dB";
    case ParamOp::kPeakGuard: return std::string(guard_host_unit(a->kind));
    default: return "";
  }
}

// Counts the steps between values, not the values: a switch has 1 and a choice of 5 options has 4.
// 0 tells the host that the parameter is continuous.
std::int32_t param_step_count(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return 0;
  switch (a->op) {
    case ParamOp::kModuleEnabled:
    case ParamOp::kMasterLimiter: return 1;
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      const auto* choice = p ? p->choice() : nullptr;
      // An empty list would otherwise give -1.
      if (choice == nullptr || choice->options.empty()) return 0;
      return static_cast<std::int32_t>(choice->options.size()) - 1;
    }
    default: return 0;
  }
}

std::int32_t param_unit_id(std::uint32_t id) {
  const ParamAddress* a = address_of(id);
  // 0 is the host's root unit.
  if (a == nullptr) return 0;
  if (a->op == ParamOp::kModuleEnabled || a->op == ParamOp::kModuleControl) {
    // Unit 10 belongs to the master group, so kinds from 9 on skip it: reverb, kind 8, gives 9 and
    // envelope, kind 9, gives 11.
    return a->kind <= 8 ? a->kind + 1 : a->kind + 2;
  }
  return 10;
}

std::optional<double> param_from_text(std::uint32_t id, std::string_view text) {
  const ParamAddress* a = address_of(id);
  if (a == nullptr) return std::nullopt;
  text = trim(text);
  // Blank text names no value. Without this test, a switch would read it as off.
  if (text.empty()) return std::nullopt;
  switch (a->op) {
    case ParamOp::kModuleEnabled:
    case ParamOp::kMasterLimiter: {
      std::string lower(text);
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      // Any other text, not just "off" or "0", switches the parameter off; no text is refused
      // here.
      return (lower == "1" || lower == "true" || lower == "on") ? 1.0 : 0.0;
    }
    case ParamOp::kMasterLevel: {
      // Drops a unit typed after the number. "-6 dB" becomes "-6 ", the second trim removes the
      // space, and the result is 0.5.
      while (!text.empty() &&
             ((text.back() >= 'a' && text.back() <= 'z') || (text.back() >= 'A' && text.back() <= 'Z'))) {
        text.remove_suffix(1);
      }
      const auto v = parse_decimal(trim(text));
      if (!v || !std::isfinite(*v)) return std::nullopt;
      return std::clamp((*v + 24.0) / 36.0, 0.0, 1.0);
    }
    case ParamOp::kModuleControl: {
      const auto* p = control_of(*a);
      if (p == nullptr) return std::nullopt;
      const auto plain = catalogue::param_parse_text(*p, text);
      if (!plain) return std::nullopt;
      // The parser returns a plain value already within the control's range, while the host
      // expects a position.
      return catalogue::param_normalized_from_plain(*p, *plain);
    }
    case ParamOp::kPeakGuard: {
      const auto plain = guard_parse_text(a->kind, text);
      if (!plain) return std::nullopt;
      return guard_normalize(a->kind, *plain);
    }
  }
  return std::nullopt;
}

}  // namespace engine::domain::parameter
