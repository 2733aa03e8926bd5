#pragma once
// The sound being edited: the live rack, the other A/B slot, the saved
// baseline, the voice's name and origin, the voice list, and the undo history
// of whole racks. GUI thread only.
//
// A and B share one history and one baseline: undo after a swap walks back
// through edits of either slot, and the modified state compares the live slot
// with the baseline.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/application/actions/action.hpp"
#include "rumble-kiln/state/model/clock.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/stored_settings.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application {

using engine::domain::rack::RackState;

inline constexpr std::size_t kHistoryLimit = 64;
inline constexpr state::MonotonicNs kCoalesceWindowNs = 900'000'000;

struct HistoryStack {
  std::vector<RackState> undo;  // oldest first; the last is the current state
  std::vector<RackState> redo;  // most recently undone last
  EditKey last_key{};
  std::optional<state::MonotonicNs> last_push_ns;
};

enum class VoiceOrigin : std::uint8_t { factory = 0, user = 1, unsaved = 2 };

struct VoiceEditor {
  HistoryStack history;
  std::vector<state::VoiceEntry> voice_listing;
  std::string voice_name = "Studio DI";
  std::filesystem::path presets_folder;
  RackState current;
  RackState other_slot;
  RackState baseline;
  std::uint8_t active_slot = 0;
  VoiceOrigin origin = VoiceOrigin::factory;
};

// Chain lengths (each at most 16) and entries, every module's flag and 25
// values, the master section and the guard; a NaN is a difference. Never
// allocates.
bool racks_equal(const RackState& a, const RackState& b);

// A history holding only `rack`. Its vectors reserve their full capacity, so
// pushes never allocate.
HistoryStack history_new(const RackState& rack);
void push_history(HistoryStack& history, const RackState& rack, EditKey key, state::MonotonicNs now_ns);
std::optional<RackState> history_undo(HistoryStack& history);
std::optional<RackState> history_redo(HistoryStack& history);

VoiceEditor voice_editor_new(std::filesystem::path presets_folder);
bool has_unsaved_changes(const VoiceEditor& editor);
// Pushes the live rack when it differs from the rack before the batch.
bool commit_rack_edit(VoiceEditor& editor, const RackState& before, EditKey key, state::MonotonicNs now_ns);
void load_rack_into_editor(VoiceEditor& editor, const RackState& rack, std::string name, VoiceOrigin origin);
void mark_unsaved_rack(VoiceEditor& editor);
void refresh_voice_listing(VoiceEditor& editor);

// A voice's rack from the bank (user) or the factory table, or nothing after
// a failure toast.
std::optional<std::pair<RackState, std::string>> load_voice_state(const VoiceRequest& request,
                                                                  state::ToastSlot& toasts);

// Start-up: finds the stored last voice in the listing and loads it; false
// leaves the default rack.
bool restore_last_voice(VoiceEditor& editor, const state::StoredVoice& last, state::ToastSlot& toasts);

}  // namespace rumble_kiln::application
