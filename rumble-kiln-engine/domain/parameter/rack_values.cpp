/*
 * Converts between a rack's plain values and the normalized values of host parameter ids, through
 * a table of decoded addresses filled once at load and indexed by id. Reading and display text
 * switch on the address's op. Writing splits first on whether the id has a control descriptor,
 * then on the form of its conversion. set_param_normalized is write_param_normalized followed, for
 * module controls, by a sanitize of the whole rack.
 */
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "fmt/format.h"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/guard_controls.hpp"

namespace engine::domain::parameter {

namespace {

// Each id's address, and for a module control its descriptor and what
// converting it needs beside the descriptor, made once when the program
// loads.
struct IdControl {
  ParamAddress address;
  const catalogue::ParamDescriptor* control;  // null for ids of other ops
  // Filled in only when control is set; for other ids it stays value-initialized and is not read.
  catalogue::ParamConversion conversion;
};

std::array<IdControl, kHostParamCount> make_id_controls() {
  std::array<IdControl, kHostParamCount> t{};
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
    IdControl& e = t[id];
    // decode_param_id has to yield an address for each id below kHostParamCount, since its result
    // is dereferenced without a test.
    e.address = *decode_param_id(static_cast<std::uint16_t>(id));
    e.control = param_descriptor(e.address);
    if (e.control != nullptr) e.conversion = catalogue::param_conversion(*e.control);
  }
  return t;
}
const std::array<IdControl, kHostParamCount> kIdControls = make_id_controls();

}  // namespace

float get_param_normalized(std::uint32_t id, const RackState& rack) {
  if (id >= kHostParamCount) return 0.0f;
  const IdControl& e = kIdControls[id];
  const ParamAddress& a = e.address;
  switch (a.op) {
    case ParamOp::kModuleEnabled: return rack.modules[a.kind].enabled ? 1.0f : 0.0f;
    case ParamOp::kMasterLimiter: return rack.limiter ? 1.0f : 0.0f;
    case ParamOp::kModuleControl:
      return e.control ? catalogue::param_normalized_from_plain(*e.control, rack.modules[a.kind].values[a.index],
                                                                e.conversion)
                       : 0.0f;
    // 0 dB reads as 24 / 36, about 0.667, and 12 dB as 1.
    case ParamOp::kMasterLevel: return (rack.level_db + 24.0f) / 36.0f;
    case ParamOp::kPeakGuard: return guard_normalize(a.kind, guard_get_control(rack.guard, a.kind));
  }
  return 0.0f;
}

void set_param_normalized(std::uint32_t id, RackState& rack, float value) {
  // The other ops bring their own field into range as they write it, so the whole rack is
  // sanitized for module controls alone.
  if (write_param_normalized(id, rack, value).control) sanitize_rack_state(rack);
}

namespace {

// A module control's slot: its plain value, and what the write reports.
ParamWrite write_control(const IdControl& e, RackState& rack, float plain) {
  float& slot = rack.modules[e.address.kind].values[e.address.index];
  // Bits are compared, not values: going from 0.0 to -0.0 counts as moved, and storing a NaN over
  // the same NaN does not.
  const bool moved = std::bit_cast<std::uint32_t>(slot) != std::bit_cast<std::uint32_t>(plain);
  slot = plain;
  // Kind 3 sets bit 3, the mask 8; a slot that kept its bits reports 0 but still counts as a
  // control.
  return {moved ? std::uint32_t{1} << e.address.kind : 0u, true};
}

// The choice and logarithmic controls, out of line so that the linear ones
// (most of the writes) take a path that saves no registers.
[[gnu::noinline]] ParamWrite write_shaped_control(const IdControl& e, RackState& rack, float position) {
  return write_control(e, rack, catalogue::param_plain_from_position(e.conversion, position));
}

// Every id but a module control's.
[[gnu::noinline]] ParamWrite write_other(const IdControl& e, std::uint32_t id, RackState& rack, float value) {
  const ParamAddress& a = e.address;
  // A non-finite value puts a peak guard control back to its default. For the other ops it counts
  // as 0, which turns a switch off and sets Master Level to -24 dB.
  if (!std::isfinite(value)) {
    if (a.op == ParamOp::kPeakGuard) {
      guard_set_control(rack.guard, a.kind, guard_denormalize(a.kind, default_param_normalized(id)));
      return {};
    }
    value = 0.0f;
  }
  value = std::clamp(value, 0.0f, 1.0f);
  switch (a.op) {
    // Reported on each write, even when the flag keeps its value, because the old one is not
    // compared.
    case ParamOp::kModuleEnabled: rack.modules[a.kind].enabled = value >= 0.5f; return {0, false, true};
    case ParamOp::kMasterLimiter: rack.limiter = value >= 0.5f; break;
    case ParamOp::kModuleControl: return {};  // past the module's controls
    case ParamOp::kMasterLevel:
      // The inverse of the formula in get_param_normalized: 0.5 gives -6 dB.
      rack.level_db = value * 36.0f - 24.0f;
      // This write also passes the guard settings through their sanitizer, so guard fields can
      // change along with the level.
      guard_sanitize(rack.guard);
      rack.level_db = std::isfinite(rack.level_db) ? std::clamp(rack.level_db, -24.0f, 12.0f) : 0.0f;
      break;
    case ParamOp::kPeakGuard: guard_set_control(rack.guard, a.kind, guard_denormalize(a.kind, value)); break;
  }
  return {};
}

}  // namespace

ParamWrite write_param_normalized(std::uint32_t id, RackState& rack, float value) {
  if (id >= kHostParamCount) return {};
  const IdControl& e = kIdControls[id];
  // Ids without a descriptor, including module slots past the module's last control, are handled
  // by op; from here on the id is a module control.
  if (e.control == nullptr) return write_other(e, id, rack, value);
  // The finite test comes first because std::clamp hands a NaN back unchanged.
  const float position = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  const catalogue::ParamConversion& c = e.conversion;
  if (c.form != catalogue::ParamConversion::Form::kLinear) return write_shaped_control(e, rack, position);
  return write_control(e, rack, catalogue::param_plain_from_position(c, position));
}

std::string param_display_text(std::uint32_t id, const RackState& rack) {
  // An em dash stands for an id without a value, both here and for a slot past the module's
  // controls.
  if (id >= kHostParamCount) return "\u2014";
  const IdControl& e = kIdControls[id];
  const ParamAddress& a = e.address;
  switch (a.op) {
    case ParamOp::kModuleEnabled: return rack.modules[a.kind].enabled ? "On" : "Off";
    case ParamOp::kMasterLimiter: return rack.limiter ? "On" : "Off";
    case ParamOp::kMasterLevel: return fmt::format("{:+.1f} dB", rack.level_db);
    case ParamOp::kModuleControl:
      return e.control ? catalogue::param_value_text(*e.control, rack.modules[a.kind].values[a.index]) : "\u2014";
    case ParamOp::kPeakGuard:
      return guard_format_value(a.kind, rack.guard.mode == GuardMode::kTruePeak, guard_get_control(rack.guard, a.kind));
  }
  return "\u2014";
}

}  // namespace engine::domain::parameter
