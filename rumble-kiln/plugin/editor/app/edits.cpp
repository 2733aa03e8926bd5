/*
 * Translates parameter actions into the begin, perform and end commands a host expects.
 * edit_commands_for_action picks the case, the edit functions look up the host id, and the gesture
 * functions append commands and update the EditGesture. The caller must keep that gesture from one
 * action to the next, since it decides whether a value joins a running drag or becomes a triple of
 * its own.
 */
#include "rumble-kiln/plugin/editor/app/edits.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln/application/actions/dispatch.hpp"

namespace rumble_kiln::application::editor {

namespace param = engine::domain::parameter;
using param::ParamOp;

// With id 7 open, a begin for 9 gives end 7, begin 9; repeating it gives nothing.
void gesture_begin(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out) {
  if (gesture.open && gesture.id == id) return;
  if (gesture.open) out.push_back({EditCommandKind::end, gesture.id, 0.0f});
  out.push_back({EditCommandKind::begin, id, 0.0f});
  gesture = EditGesture{true, id};
}

// A late end for 7 after 9 has begun is ignored, so it cannot close the newer gesture.
void gesture_end(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out) {
  if (!gesture.open || gesture.id != id) return;
  out.push_back({EditCommandKind::end, id, 0.0f});
  gesture.open = false;
}

void gesture_value(EditGesture& gesture, std::uint16_t id, float value, std::vector<EditCommand>& out) {
  // Finiteness is tested first because std::clamp passes a NaN straight through.
  const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  if (gesture.open && gesture.id == id) {
    out.push_back({EditCommandKind::perform, id, v});
    return;
  }
  // With 7 open, a value for 9 gives end 7, begin 9, perform 9, end 9 and leaves no gesture open.
  if (gesture.open) out.push_back({EditCommandKind::end, gesture.id, 0.0f});
  gesture.open = false;
  out.push_back({EditCommandKind::begin, id, 0.0f});
  out.push_back({EditCommandKind::perform, id, v});
  out.push_back({EditCommandKind::end, id, 0.0f});
}

void edit_value(EditGesture& gesture, const ParamAddress& address, float plain, std::vector<EditCommand>& out) {
  if (const std::optional<std::uint16_t> id = param::param_id_of(address)) {
    gesture_value(gesture, *id, param::plain_to_normalized(address, plain), out);
  }
}

// The position is already normalized, so it skips the plain_to_normalized step of edit_value.
void edit_guard_position(EditGesture& gesture, std::uint8_t control, float position, std::vector<EditCommand>& out) {
  if (const auto id = param::param_id_of(ParamAddress{ParamOp::kPeakGuard, control, 0})) {
    gesture_value(gesture, *id, position, out);
  }
}

void edit_begin(EditGesture& gesture, const ParamAddress& address, std::vector<EditCommand>& out) {
  if (const auto id = param::param_id_of(address)) gesture_begin(gesture, *id, out);
}

void edit_end(EditGesture& gesture, const ParamAddress& address, std::vector<EditCommand>& out) {
  if (const auto id = param::param_id_of(address)) gesture_end(gesture, *id, out);
}

std::vector<EditCommand> edit_commands_for_action(const Action& action, EditGesture& gesture) {
  std::vector<EditCommand> out;
  if (const std::optional<ValueEdit> edit = value_edit_of(action)) {
    edit_value(gesture, edit->address, edit->plain, out);
  } else if (const auto* g = std::get_if<action::SetGuardParam>(&action)) {
    edit_guard_position(gesture, g->control, g->position, out);
  } else if (const auto* b = std::get_if<action::BeginEdit>(&action)) {
    edit_begin(gesture, b->address, out);
  } else if (const auto* e = std::get_if<action::EndEdit>(&action)) {
    edit_end(gesture, e->address, out);
  }
  return out;
}

}  // namespace rumble_kiln::application::editor
