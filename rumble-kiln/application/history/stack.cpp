/*
 * Keeps the undo and redo stacks of whole racks and the editor state that depends on them. The top
 * of the undo stack is the rack last committed, so a step back needs at least two entries. Callers
 * change editor.current first and then commit with the rack from before the edit. Undo and redo
 * only return the rack to show; putting it into the editor is left to the caller. Loading a voice
 * replaces both slots, the baseline and the history together.
 */
#include "rumble-kiln/application/history/stack.hpp"

#include <algorithm>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/application/voice/wording.hpp"

namespace rumble_kiln::application {

namespace rack = engine::domain::rack;
namespace preset = engine::domain::preset;

// Chain entries past the length are ignored, but every module is compared, even one that is not in
// the chain. Lengths are capped at the capacity first, so an oversized one cannot read past the
// array.
bool racks_equal(const RackState& a, const RackState& b) {
  const std::size_t la = std::min<std::size_t>(a.chain.length, rack::kChainCapacity);
  const std::size_t lb = std::min<std::size_t>(b.chain.length, rack::kChainCapacity);
  if (la != lb) return false;
  for (std::size_t i = 0; i < la; ++i)
    if (a.chain.kinds[i] != b.chain.kinds[i]) return false;
  for (std::size_t m = 0; m < rack::kModuleCount; ++m) {
    if (a.modules[m].enabled != b.modules[m].enabled) return false;
    for (std::size_t v = 0; v < rack::kModuleValueSlots; ++v)
      if (!(a.modules[m].values[v] == b.modules[m].values[v])) return false;
  }
  return a.level_db == b.level_db && a.limiter == b.limiter && a.guard.ceiling_db == b.guard.ceiling_db &&
         a.guard.release_ms == b.guard.release_ms && a.guard.hold_ms == b.guard.hold_ms &&
         a.guard.adaptive_percent == b.guard.adaptive_percent && a.guard.mode == b.guard.mode;
}

HistoryStack history_new(const RackState& rack) {
  HistoryStack h;
  h.undo.reserve(kHistoryLimit + 1);
  h.redo.reserve(kHistoryLimit + 1);
  h.undo.push_back(rack);
  return h;
}

namespace {
// Kind 0 needs the same module and index, kind 2 only the same module, and kind 3 never merges.
// Module 4 with index 1 and then index 2 under kind 0 thus makes two steps.
bool keys_coalesce(const EditKey& key, const EditKey& last) {
  if (key.kind == 3 || key.kind != last.kind) return false;
  if (key.kind == 0) return key.module == last.module && key.index == last.index;
  if (key.kind == 2) return key.module == last.module;
  return true;
}
}  // namespace

void push_history(HistoryStack& h, const RackState& rack, EditKey key, state::MonotonicNs now_ns) {
  // Returns before touching redo or the time, so committing an unchanged rack does not cost the
  // user the redo steps.
  if (!h.undo.empty() && racks_equal(h.undo.back(), rack)) return;
  // Each merge restarts the window, so a long drag stays one step while its changes come quickly
  // enough. With a single entry, replacing the top would lose the starting rack and leave nothing
  // to undo to.
  if (h.last_push_ns && keys_coalesce(key, h.last_key) && now_ns - *h.last_push_ns < kCoalesceWindowNs &&
      h.redo.empty() && h.undo.size() >= 2) {
    h.undo.back() = rack;
    h.redo.clear();
    h.last_key = key;
    h.last_push_ns = now_ns;
    return;
  }
  // Drop the oldest first, so the vector never grows beyond its reserve.
  if (h.undo.size() >= kHistoryLimit) h.undo.erase(h.undo.begin());
  // The current rack counts towards kHistoryLimit, so a full stack allows one undo step fewer than
  // that.
  h.undo.push_back(rack);
  h.redo.clear();
  h.last_key = key;
  if (key.kind == 3) {
    h.last_push_ns.reset();
  } else {
    h.last_push_ns = now_ns;
  }
}

// With A and B on the stack, B moves to redo and A is returned; A alone gives nullopt.
std::optional<RackState> history_undo(HistoryStack& h) {
  if (h.undo.size() <= 1) return std::nullopt;
  h.redo.push_back(h.undo.back());
  h.undo.pop_back();
  // Without this, an edit soon after the undo could merge into the rack just returned to.
  h.last_push_ns.reset();
  return h.undo.back();
}

std::optional<RackState> history_redo(HistoryStack& h) {
  if (h.redo.empty()) return std::nullopt;
  // Needs no limit check, as undo and redo only move racks between the stacks. The push time is
  // already empty: redo has entries only after an undo, which resets it.
  h.undo.push_back(h.redo.back());
  h.redo.pop_back();
  return h.undo.back();
}

VoiceEditor voice_editor_new(std::filesystem::path presets_folder) {
  VoiceEditor e;
  const RackState rack = rack::default_rack_state();
  e.history = history_new(rack);
  e.voice_listing = state::build_voice_listing();
  e.presets_folder = std::move(presets_folder);
  e.current = rack;
  e.other_slot = rack;
  e.baseline = rack;
  return e;
}

bool has_unsaved_changes(const VoiceEditor& editor) {
  return editor.origin == VoiceOrigin::unsaved || !racks_equal(editor.current, editor.baseline);
}

// Returns whether the rack changed, which can be true even when push_history finds it already on
// top and adds nothing.
bool commit_rack_edit(VoiceEditor& editor, const RackState& before, EditKey key, state::MonotonicNs now_ns) {
  if (racks_equal(editor.current, before)) return false;
  push_history(editor.history, editor.current, key, now_ns);
  return true;
}

// Both slots receive the rack, so a swap straight after loading changes nothing audible, and the
// new history cannot lead back to the previous voice.
void load_rack_into_editor(VoiceEditor& editor, const RackState& rack, std::string name, VoiceOrigin origin) {
  editor.current = rack;
  editor.other_slot = rack;
  editor.active_slot = 0;
  editor.baseline = rack;
  editor.history = history_new(rack);
  editor.voice_name = std::move(name);
  editor.origin = origin;
}

void mark_unsaved_rack(VoiceEditor& editor) {
  editor.voice_name = "Unsaved rack";
  editor.origin = VoiceOrigin::unsaved;
}

void refresh_voice_listing(VoiceEditor& editor) { editor.voice_listing = state::build_voice_listing(); }

std::optional<std::pair<RackState, std::string>> load_voice_state(const VoiceRequest& request,
                                                                  state::ToastSlot& toasts) {
  // The outer optional is empty when the file is gone; the inner result carries the error of a
  // file that could not be read as a voice. Each failure shows its own toast.
  if (request.user) {
    const std::optional<rk::expected<RackState, preset::PresetError>> rack = voice::read_user_voice(request.name);
    if (!rack) {
      state::show_toast(toasts, state::ToastKind::failure,
                        "The file for " + state::quoted_name(request.name) + " is no longer in the folder");
      return std::nullopt;
    }
    if (!*rack) {
      state::show_toast(
          toasts, state::ToastKind::failure,
          "Could not open " + state::quoted_name(request.name) + ": " + preset::preset_error_message(rack->error()));
      return std::nullopt;
    }
    return std::pair{**rack, request.name};
  }
  auto rack = preset::factory_voice_state(request.name);
  if (!rack) {
    state::show_toast(toasts, state::ToastKind::failure, "No factory voice named " + state::quoted_name(request.name));
    return std::nullopt;
  }
  return std::pair{*rack, request.name};
}

// With no usable bank stored, a user voice of that name is preferred over a factory one. With a
// bank, only that bank is searched, so a factory voice does not stand in for a missing user voice.
// False leaves the editor as it was; a name not in the listing gives no toast.
bool restore_last_voice(VoiceEditor& editor, const state::StoredVoice& last, state::ToastSlot& toasts) {
  const std::optional<preset::VoiceBank> bank =
      last.bank ? preset::parse_voice_bank(*last.bank) : std::optional<preset::VoiceBank>{};
  const auto& list = editor.voice_listing;
  auto found = list.end();
  if (!bank) {
    found = std::find_if(list.begin(), list.end(),
                         [&](const state::VoiceEntry& e) { return e.user && e.name == last.name; });
    if (found == list.end())
      found = std::find_if(list.begin(), list.end(), [&](const state::VoiceEntry& e) { return e.name == last.name; });
  } else {
    const bool user = *bank == preset::VoiceBank::kUser;
    found = std::find_if(list.begin(), list.end(),
                         [&](const state::VoiceEntry& e) { return e.user == user && e.name == last.name; });
  }
  if (found == list.end()) return false;
  const state::VoiceEntry entry = *found;
  auto loaded = load_voice_state(VoiceRequest{entry.name, entry.user}, toasts);
  if (!loaded) return false;
  load_rack_into_editor(editor, loaded->first, entry.name, entry.user ? VoiceOrigin::user : VoiceOrigin::factory);
  return true;
}

}  // namespace rumble_kiln::application
