#pragma once
// Reading and writing a rack state through host parameter ids as
// normalized values, and the value text of an id as a rack holds it.
// get/set are allocation-free and run on the audio thread.
#include <cstdint>
#include <string>

#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"

namespace engine::domain::parameter {

// The normalized value of an id in a rack (0 for ids of no parameter).
// Master Level is (dB + 24) / 36, not clamped.
float get_param_normalized(std::uint32_t id, const RackState& rack);

// Writes an id's normalized value into a rack (clamped, switches at 0.5,
// sanitized as the id needs). Ids of no parameter change nothing.
void set_param_normalized(std::uint32_t id, RackState& rack, float value);

// What write_param_normalized wrote: the bit (1 << kind) of the module whose
// control values it changed (0 when the slot held these bits already, and
// for any other id), for the chain's apply_moved; whether the id is a
// module control; and whether it is a module's Enabled (which can change
// the chain's layout).
struct ParamWrite {
  std::uint32_t modules = 0;
  bool control = false;
  bool enabled = false;
};

// As set_param_normalized, except that a module control clamps only its own
// slot instead of sanitizing the whole rack: the slot gets a value that
// sanitize_rack_state keeps, so a sanitized rack stays sanitized and ends as
// set_param_normalized leaves it. For the host's automation at the start of
// a block, which writes several ids.
ParamWrite write_param_normalized(std::uint32_t id, RackState& rack, float value);

// "On"/"Off", "+0.0 dB", the control's or peak guard's value text.
std::string param_display_text(std::uint32_t id, const RackState& rack);

}  // namespace engine::domain::parameter
