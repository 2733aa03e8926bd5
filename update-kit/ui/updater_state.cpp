#include "update-kit/ui/updater_state.hpp"

namespace update_kit::ui {

std::shared_ptr<UpdaterShared> updater_shared_find(const orvix_kit::runtime::KitContext& ctx) {
  const UpdaterSlot* slot = ctx.find_extension<UpdaterSlot>();
  return slot == nullptr ? nullptr : slot->shared;
}

void updater_shared_register(orvix_kit::runtime::KitContext& ctx, std::shared_ptr<UpdaterShared> shared) {
  ctx.extension<UpdaterSlot>().shared = std::move(shared);
}

}  // namespace update_kit::ui
