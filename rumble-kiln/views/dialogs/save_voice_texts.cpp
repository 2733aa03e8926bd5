/*
 * Picks the sheet's title and subtitle for a voice origin and hands the Chinese texts to the font
 * registration. The header holds views into constant texts, so it can be kept without copying.
 */
#include "rumble-kiln/views/dialogs/save_voice_texts.hpp"

#include <array>

namespace rumble_kiln::views::dialogs {

namespace {

namespace st = save_texts;

// A text added to save_texts must be listed here too, or its Chinese characters are not registered
// by this sheet and may lack glyphs.
constexpr std::array kAllTexts{
    st::kSaveTitle,       st::kUpdateTitle,     st::kFactoryHint, st::kUserHint,        st::kUnsavedHint,
    st::kCancel,          st::kNamePlaceholder, st::kNameLabel,   st::kSaveVoiceButton, st::kSaveButton,
    st::kFactoryNameNote, st::kDeleteThisVoice, st::kEdited,      st::kModulesRow,      st::kMasterRow,
    st::kCustomVoicesRow, st::kActiveOf,
};

}  // namespace

SaveSheetHeader save_sheet_header(std::uint8_t origin, bool chinese) {
  using shell::pick;
  switch (origin) {
    case 0: return {pick(chinese, st::kSaveTitle), pick(chinese, st::kFactoryHint)};
    case 1: return {pick(chinese, st::kUpdateTitle), pick(chinese, st::kUserHint)};
    case 2: return {pick(chinese, st::kSaveTitle), pick(chinese, st::kUnsavedHint)};
    default: return {pick(chinese, st::kSaveTitle), pick(chinese, st::kUserHint)};
  }
}

void register_save_voice_texts(orvix_kit::runtime::KitContext& ctx) { shell::register_chinese_texts(ctx, kAllTexts); }

}  // namespace rumble_kiln::views::dialogs
