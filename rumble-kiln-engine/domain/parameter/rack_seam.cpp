#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"

#include <algorithm>
#include <cmath>

#include "fmt/format.h"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/guard_controls.hpp"

namespace engine::domain::parameter {

using catalogue::ModuleKind;

RackState default_rack_state() {
  RackState rack;
  for (const auto& d : catalogue::module_catalogue()) {
    auto& block = rack.modules[d.catalogue_index];
    for (std::size_t i = 0; i < d.controls.size(); ++i) block.values[i] = d.controls[i].default_value;
    block.enabled = d.enabled_by_default;
  }
  rack.chain = {0, 1, 4, 9, 2, 10, 3, 5, 6, 7, 8, 11, 12, 13, 14, 15};
  rack.chain_length = 12;
  return rack;
}

void sanitize_rack_state(RackState& rack) {
  const std::size_t n = std::min<std::size_t>(rack.chain_length, 16);
  std::array<std::uint8_t, 16> kept{};
  std::size_t count = 0;
  bool seen[16] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t k = rack.chain[i];
    if (k >= 16 || seen[k]) continue;
    seen[k] = true;
    kept[count++] = k;
  }
  for (std::size_t i = 0; i < count; ++i) rack.chain[i] = kept[i];
  rack.chain_length = static_cast<std::uint8_t>(count);
  for (const auto& d : catalogue::module_catalogue()) {
    auto& block = rack.modules[d.catalogue_index];
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
      block.values[i] = catalogue::param_clamp_plain(d.controls[i], block.values[i]);
    }
  }
  guard_sanitize(rack.guard);
  rack.level_db = std::isfinite(rack.level_db) ? std::clamp(rack.level_db, -24.0f, 12.0f) : 0.0f;
}

bool rack_chain_contains(const RackState& rack, ModuleKind kind) {
  const std::size_t n = std::min<std::size_t>(rack.chain_length, 16);
  for (std::size_t i = 0; i < n; ++i) {
    if (rack.chain[i] == catalogue::module_index(kind)) return true;
  }
  return false;
}

bool rack_has_tail(const RackState& rack) {
  const auto on = [&](ModuleKind k) { return rack_chain_contains(rack, k) && rack.modules[catalogue::module_index(k)].enabled; };
  return on(ModuleKind::kDelay) || on(ModuleKind::kReverb) || on(ModuleKind::kAcousticRoom);
}

void guard_sanitize(GuardSettings& s) {
  for (std::uint8_t c = 0; c < 4; ++c) guard_set_control(s, c, guard_get_control(s, c));
}

void guard_set_control(GuardSettings& s, std::uint8_t control, float plain) {
  const float v = std::isfinite(plain) ? guard_denormalize(control, guard_normalize(control, plain)) : guard_default(control);
  switch (control & 3) {
    case 0: s.ceiling_db = std::isfinite(plain) ? std::clamp(plain, -18.0f, 0.0f) : v; break;
    case 1: s.release_ms = std::isfinite(plain) ? std::clamp(plain, 5.0f, 1000.0f) : v; break;
    case 2: s.hold_ms = std::isfinite(plain) ? std::clamp(plain, 0.0f, 100.0f) : v; break;
    default: s.adaptive_percent = std::isfinite(plain) ? std::clamp(plain, 0.0f, 100.0f) : v; break;
  }
}

float guard_get_control(const GuardSettings& s, std::uint8_t control) {
  switch (control & 3) {
    case 0: return s.ceiling_db;
    case 1: return s.release_ms;
    case 2: return s.hold_ms;
    default: return s.adaptive_percent;
  }
}

std::string guard_format_value(std::uint8_t control, bool true_peak, float plain) {
  static constexpr int kDecimals[4] = {2, 0, 0, 0};
  static constexpr const char* kUnits[4] = {"dBFS", "ms", "ms", "%"};
  GuardSettings s;
  guard_set_control(s, control, plain);
  const float v = guard_get_control(s, control);
  const char* unit = (control == 0 && true_peak) ? "dBTP" : kUnits[control & 3];
  return fmt::format("{:.{}f}{}{}", v, kDecimals[control & 3], unit[0] == '%' ? "" : " ", unit);
}

}  // namespace engine::domain::parameter
