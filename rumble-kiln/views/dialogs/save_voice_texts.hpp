#pragma once
// The save-voice sheet's own texts, English and Simplified Chinese (shown in
// both Chinese interfaces), and the sheet's header by the current voice's
// origin.
#include <cstdint>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"

namespace rumble_kiln::views::dialogs {

using shell::TextPair;

namespace save_texts {
inline constexpr TextPair kSaveTitle{"Save voice", "保存音色"};
inline constexpr TextPair kUpdateTitle{"Update voice", "更新音色"};
inline constexpr TextPair kFactoryHint{"Factory voice · read-only; enter a name for your copy",
                                       "原厂音色（只读）；请输入新名称保存副本"};
inline constexpr TextPair kUserHint{"Your save · overwrite with Save or enter a new name",
                                    "自定义音色 · 可直接覆盖保存或输入新名称另存"};
inline constexpr TextPair kUnsavedHint{"Not saved yet · name this voice and press Save voice",
                                       "尚未保存 · 命名后点击保存音色"};
inline constexpr TextPair kCancel{"Cancel", "取消"};
inline constexpr TextPair kNamePlaceholder{"Name this voice…", "输入音色名称…"};
inline constexpr TextPair kNameLabel{"Voice name", "音色名称"};
inline constexpr TextPair kSaveVoiceButton{"Save voice", "保存音色"};
inline constexpr TextPair kSaveButton{"Save", "保存"};
inline constexpr TextPair kFactoryNameNote{
    "{} is a factory voice — your save is a second voice under Yours, and the factory one stays read-only.",
    "“{}”是原厂音色 — 您的保存将新建为我的音色，原厂音色保持只读。"};
inline constexpr TextPair kDeleteThisVoice = shell::texts::kDeleteVoice;
// The rack summary card.
inline constexpr TextPair kEdited{"edited", "已修改"};
inline constexpr TextPair kModulesRow{"Modules", "模块"};
inline constexpr TextPair kMasterRow{"Master", "总输出"};
inline constexpr TextPair kCustomVoicesRow{"Custom voices", "自定义音色"};
inline constexpr TextPair kActiveOf{"{active} of {total} active", "已启用 {active} / {total}"};
}  // namespace save_texts

struct SaveSheetHeader {
  std::string_view title;
  std::string_view subtitle;
};
// Origin 0 factory or default rack, 1 the user's bank, 2 unsaved; any other
// value reads as a voice of the bank.
SaveSheetHeader save_sheet_header(std::uint8_t origin, bool chinese);

// Registers the Chinese forms with the context's font atlas (once).
void register_save_voice_texts(orvix_kit::runtime::KitContext& ctx);

}  // namespace rumble_kiln::views::dialogs
