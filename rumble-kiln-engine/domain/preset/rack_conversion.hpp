#pragma once
// Conversion between a voice file's document and the rack state.

#include <string_view>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::domain::preset {

// The rack a document describes, starting from the default rack: modules and
// controls the document does not mention keep their defaults; values are
// clamped into their controls' ranges (never refused); a chain, when given,
// disables every module outside it; the result is sanitised. An unknown
// module id (in "modules" or "chain"), an undeclared control key or a schema
// version other than 1 is an error, and nothing of a partly converted rack is
// returned. The document's name and author are not part of the rack.
rk::expected<rack::RackState, PresetError> rack_state_from_preset(const PresetDocument& document);

// The document of a rack under a name: the chain only when it differs from
// the default chain, one entry for every module in use, octave controls after
// `range` and envelope controls after `mode` only when they differ from their
// defaults, the guard only when it differs from the default guard. A value
// that is not finite is written as what reading would make of it (the
// control's default, a master level of 0, the guard field's default).
PresetDocument preset_from_rack_state(const rack::RackState& rack, std::string_view name);

}  // namespace engine::domain::preset
