#pragma once
// Every key the application's views keep in kit memory, beside the kit's
// own (orvix-kit/runtime/memory_keys.hpp). Fixed names are constants; child
// keys are functions of the owner's id. The value type stored under each key
// is given beside it; every entry is temporary.
#include "orvix-kit/runtime/id.hpp"

namespace rumble_kiln::views::keys {

using orvix_kit::runtime::kit_id;
using orvix_kit::runtime::KitId;

constexpr KitId rack_card_drag(KitId rack_page) { return kit_id(rack_page, "rack-card-drag"); }  // module index
inline constexpr KitId kAddFxOpen = kit_id("rumble-kiln-add-fx-open");                           // flag

}  // namespace rumble_kiln::views::keys
