#include "rumble-kiln/state/editor/painter/edits.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rumble-kiln-engine/domain/parameter/address.hpp"

namespace rumble_kiln::state::editor {

namespace param = engine::domain::parameter;
using param::ParamOp;

namespace {

ParamAddress address(ParamOp op, std::uint8_t kind, std::uint64_t index = 0) { return ParamAddress{op, kind, index}; }

void value_of(const ParamAddress& a, float plain, EditGesture& gesture, std::vector<EditCommand>& out) {
  if (const std::optional<std::uint16_t> id = param::param_id_of(a)) {
    gesture_value(gesture, *id, param::plain_to_normalized(a, plain), out);
  }
}

}  // namespace

void gesture_begin(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out) {
  if (gesture.open && gesture.id == id) return;
  if (gesture.open) out.push_back({EditCommandKind::end, gesture.id, 0.0f});
  out.push_back({EditCommandKind::begin, id, 0.0f});
  gesture = EditGesture{true, id};
}

void gesture_end(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out) {
  if (!gesture.open || gesture.id != id) return;
  out.push_back({EditCommandKind::end, id, 0.0f});
  gesture.open = false;
}

void gesture_value(EditGesture& gesture, std::uint16_t id, float value, std::vector<EditCommand>& out) {
  const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  if (gesture.open && gesture.id == id) {
    out.push_back({EditCommandKind::perform, id, v});
    return;
  }
  if (gesture.open) out.push_back({EditCommandKind::end, gesture.id, 0.0f});
  gesture.open = false;
  out.push_back({EditCommandKind::begin, id, 0.0f});
  out.push_back({EditCommandKind::perform, id, v});
  out.push_back({EditCommandKind::end, id, 0.0f});
}

std::vector<EditCommand> edit_commands_for_action(const Action& action, EditGesture& gesture) {
  std::vector<EditCommand> out;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, action::SetModuleEnabled>) {
          value_of(address(ParamOp::kModuleEnabled, a.module), a.on ? 1.0f : 0.0f, gesture, out);
        } else if constexpr (std::is_same_v<T, action::SetControl>) {
          value_of(address(ParamOp::kModuleControl, a.module, a.index), a.value, gesture, out);
        } else if constexpr (std::is_same_v<T, action::SetMasterLevel>) {
          value_of(address(ParamOp::kMasterLevel, 0), a.level_db, gesture, out);
        } else if constexpr (std::is_same_v<T, action::SetLimiter>) {
          value_of(address(ParamOp::kMasterLimiter, 0), a.on ? 1.0f : 0.0f, gesture, out);
        } else if constexpr (std::is_same_v<T, action::SetGuardParam>) {
          // The guard's views already speak in normalised positions.
          if (const auto id = param::param_id_of(address(ParamOp::kPeakGuard, a.control))) {
            gesture_value(gesture, *id, a.position, out);
          }
        } else if constexpr (std::is_same_v<T, action::BeginEdit>) {
          if (const auto id = param::param_id_of(a.address)) gesture_begin(gesture, *id, out);
        } else if constexpr (std::is_same_v<T, action::EndEdit>) {
          if (const auto id = param::param_id_of(a.address)) gesture_end(gesture, *id, out);
        }
      },
      action);
  return out;
}

}  // namespace rumble_kiln::state::editor
