/*
 * Compares actions by tag and payload, keeps a queue free of equal actions, and derives a numeric
 * tag and a history key from them. A queued action passes through a linear search, which asks for
 * each entry whether the variant indices match and then lets overload resolution pick the payload
 * comparison. The functions keep no state of their own; the caller owns the queue, and its order
 * matters both for applying the actions and for choosing the key.
 */
#include "rumble-kiln/application/actions/action.hpp"

#include <type_traits>

namespace rumble_kiln::application {

namespace {
// Field-wise equality of every payload kind; floats by value.
bool payload_equal(const action::SelectModule& a, const action::SelectModule& b) { return a.module == b.module; }
bool payload_equal(const action::SetModuleEnabled& a, const action::SetModuleEnabled& b) {
  return a.on == b.on && a.module == b.module;
}
bool payload_equal(const action::AddModule& a, const action::AddModule& b) { return a.module == b.module; }
bool payload_equal(const action::RemoveModule& a, const action::RemoveModule& b) { return a.module == b.module; }
bool payload_equal(const action::MoveModule& a, const action::MoveModule& b) {
  return a.module == b.module && a.index == b.index;
}
// The pair is compared in order, so a swap of 2 and 5 does not equal a swap of 5 and 2, and both
// can be queued.
bool payload_equal(const action::SwapModules& a, const action::SwapModules& b) { return a.a == b.a && a.b == b.b; }
bool payload_equal(const action::SetControl& a, const action::SetControl& b) {
  // There is no tolerance: two values that differ in the last bit are different actions and both
  // stay queued.
  return a.module == b.module && a.index == b.index && a.value == b.value;
}
bool payload_equal(const action::ResetModule& a, const action::ResetModule& b) { return a.module == b.module; }
bool payload_equal(const action::BeginEdit& a, const action::BeginEdit& b) { return a.address == b.address; }
bool payload_equal(const action::EndEdit& a, const action::EndEdit& b) { return a.address == b.address; }
bool payload_equal(const action::SetMasterLevel& a, const action::SetMasterLevel& b) {
  return a.level_db == b.level_db;
}
bool payload_equal(const action::SetLimiter& a, const action::SetLimiter& b) { return a.on == b.on; }
bool payload_equal(const action::SetGuardMode& a, const action::SetGuardMode& b) { return a.mode == b.mode; }
bool payload_equal(const action::SetGuardParam& a, const action::SetGuardParam& b) {
  return a.control == b.control && a.position == b.position;
}
bool payload_equal(const action::SetMonitor& a, const action::SetMonitor& b) { return a.mode == b.mode; }
bool payload_equal(const action::SetTunerOpen& a, const action::SetTunerOpen& b) { return a.open == b.open; }
bool payload_equal(const action::SetSettingsOpen& a, const action::SetSettingsOpen& b) { return a.open == b.open; }
bool payload_equal(const action::SetSaveSheetOpen& a, const action::SetSaveSheetOpen& b) { return a.open == b.open; }
bool payload_equal(const action::SetVoiceNameDraft& a, const action::SetVoiceNameDraft& b) { return a.text == b.text; }
bool payload_equal(const action::LoadVoice& a, const action::LoadVoice& b) { return a.request == b.request; }
bool payload_equal(const action::SaveVoiceAs& a, const action::SaveVoiceAs& b) { return a.name == b.name; }
bool payload_equal(const action::RequestDeleteVoice& a, const action::RequestDeleteVoice& b) {
  return a.name == b.name;
}
bool payload_equal(const action::SetAboutOpen& a, const action::SetAboutOpen& b) { return a.open == b.open; }
// Two empty optionals are equal, while an empty optional differs from any name, even an empty
// string.
bool payload_equal(const action::SetInputDevice& a, const action::SetInputDevice& b) { return a.name == b.name; }
bool payload_equal(const action::SetOutputDevice& a, const action::SetOutputDevice& b) { return a.name == b.name; }
bool payload_equal(const action::SetSampleRate& a, const action::SetSampleRate& b) { return a.rate_hz == b.rate_hz; }
bool payload_equal(const action::SetBufferFrames& a, const action::SetBufferFrames& b) { return a.frames == b.frames; }
bool payload_equal(const action::SetAppearance& a, const action::SetAppearance& b) {
  return a.appearance == b.appearance;
}
// Kinds without a payload.
template <class T>
requires std::is_empty_v<T>
bool payload_equal(const T&, const T&) { return true; }
}  // namespace

// The variant order fixes these numbers, so inserting or moving an alternative renumbers those
// behind it. End, for example, has index 46 and gives 49, which must match kEndActionTag.
std::uint8_t action_tag(const Action& a) {
  const auto i = static_cast<std::uint8_t>(a.index());
  return i <= 30 ? i : static_cast<std::uint8_t>(i + 3);
}

bool actions_equal(const Action& a, const Action& b) {
  // Must come first: with equal indices the std::get below cannot throw for holding another
  // alternative.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // A new action with members but no overload of its own fails to compile here, because the
        // generic overload accepts only empty types.
        return payload_equal(x, std::get<T>(b));
      },
      a);
}

bool actions_contain(const ActionQueue& queue, const Action& a) {
  for (const Action& q : queue)
    if (actions_equal(q, a)) return true;
  return false;
}

// Checks the whole queue, not just its last entry, and a dropped action leaves the earlier one in
// its place. Two bypass toggles in one batch therefore count as one, while two SetControl actions
// with different values both stay and run in order.
void queue_action(ActionQueue& queue, Action a) {
  if (!actions_contain(queue, a)) queue.push_back(std::move(a));
}

// Queue order decides, not kind: BeginEdit, then SetControl for module 3 index 2, then
// SetMasterLevel gives {0, 3, 2}. Later edits in the batch do not affect the key.
EditKey batch_edit_key(const ActionQueue& batch) {
  for (const Action& a : batch) {
    if (const auto* g = std::get_if<action::SetGuardParam>(&a)) return EditKey{2, g->control, 0};
    if (std::holds_alternative<action::SetMasterLevel>(a)) return EditKey{1, 0, 0};
    if (const auto* c = std::get_if<action::SetControl>(&a)) return EditKey{0, c->module, c->index};
  }
  return EditKey{};
}

}  // namespace rumble_kiln::application
