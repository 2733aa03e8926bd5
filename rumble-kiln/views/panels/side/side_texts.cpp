/*
 * Gathers the side panel's text pairs into one table and hands it to the shell's registration of
 * Chinese texts.
 */
#include "rumble-kiln/views/panels/side/side_texts.hpp"

namespace rumble_kiln::views::panels::side {

namespace {

namespace stx = side_texts;

// The table is kept by hand: a pair added to the header but not here is not registered by this
// call.
constexpr std::array kAllTexts{stx::kVoicesTab,     stx::kModulesTab,    stx::kFindVoice,     stx::kYours,
                               stx::kYoursCount,    stx::kNoneYet,       stx::kFactoryCount,  stx::kNoVoiceMatches,
                               stx::kDeleteVoice,   stx::kCategories[0], stx::kCategories[1], stx::kCategories[2],
                               stx::kCategories[3], stx::kCategories[4], stx::kCategories[5], stx::kCategories[6]};

}  // namespace

void register_side_panel_texts(orvix_kit::runtime::KitContext& ctx) { shell::register_chinese_texts(ctx, kAllTexts); }

}  // namespace rumble_kiln::views::panels::side
