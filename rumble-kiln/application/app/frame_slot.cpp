// The frame slot and the action queue's growth: no App in them, so the
// plug-in editor links this object file without the App.
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::application {

void frame_slot_begin(FrameSlot& slot, UiState ui) {
  slot.ui = std::move(ui);
  slot.queue.clear();
  slot.holding = true;
}

void frame_slot_store(FrameSlot& slot, UiState ui, ActionQueue queue) {
  slot.ui = std::move(ui);
  slot.queue = std::move(queue);
}

std::pair<UiState, ActionQueue> frame_slot_take(FrameSlot& slot) {
  slot.holding = false;
  return {std::exchange(slot.ui, UiState{}), std::exchange(slot.queue, ActionQueue{})};
}

void extend_action_queue(ActionQueue& queue, const ActionQueue& produced) {
  for (const Action& a : produced) {
    if (action_tag(a) == kEndActionTag) break;
    queue_action(queue, a);
  }
}

}  // namespace rumble_kiln::application
