#pragma once
// The editor's edits as the host sees them: every parameter change is part
// of a begin/perform/end gesture. A drag brings its own begin and end; a
// change without one arrives as a gesture of its own. Pure functions over
// the open gesture; any thread.
#include <cstdint>
#include <vector>

#include "rumble-kiln/application/actions/action.hpp"

namespace rumble_kiln::application::editor {

enum class EditCommandKind : std::uint16_t { begin = 0, perform = 1, end = 2 };

struct EditCommand {
  EditCommandKind kind = EditCommandKind::begin;
  std::uint16_t id = 0;  // host parameter id
  float value = 0.0f;    // normalised 0..1; 0 for begin and end
  friend bool operator==(const EditCommand&, const EditCommand&) = default;
};

// The gesture the host has open, if any.
struct EditGesture {
  bool open = false;
  std::uint16_t id = 0;
};

// Begin: nothing when the same id is open; else ends another open id first.
void gesture_begin(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out);
// End: only for the open id.
void gesture_end(EditGesture& gesture, std::uint16_t id, std::vector<EditCommand>& out);
// A value (clamped to 0..1; non-finite as 0): one perform inside an open
// gesture on the id, else a begin/perform/end triple of its own (after
// ending another open gesture).
void gesture_value(EditGesture& gesture, std::uint16_t id, float value, std::vector<EditCommand>& out);

// The host edits of the dispatcher's parameter edits: a plain value at its
// address (converted to the host's normalized value here), a peak guard
// control at a normalized position, a gesture's begin and end. Addresses
// without a host id give none.
void edit_value(EditGesture& gesture, const ParamAddress& address, float plain, std::vector<EditCommand>& out);
void edit_guard_position(EditGesture& gesture, std::uint8_t control, float position, std::vector<EditCommand>& out);
void edit_begin(EditGesture& gesture, const ParamAddress& address, std::vector<EditCommand>& out);
void edit_end(EditGesture& gesture, const ParamAddress& address, std::vector<EditCommand>& out);

// The host edits one action asks for; actions that change no parameter, and
// parameters without a host id, give none.
std::vector<EditCommand> edit_commands_for_action(const Action& action, EditGesture& gesture);

}  // namespace rumble_kiln::application::editor
