#pragma once
// The side panel's own texts: English and Simplified Chinese pairs, the
// Chinese shown when the interface language is a Chinese one. Their Chinese
// forms are registered with the kit's font atlas once per context, so the
// glyphs are baked before the panel first shows them.
#include <array>

#include "orvix-kit/runtime/context.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"

namespace rumble_kiln::views::panels::side {

using shell::pick;
using shell::TextPair;

namespace side_texts {
// Tabs.
inline constexpr TextPair kVoicesTab{"Voices", "音色"};
inline constexpr TextPair kModulesTab{"Modules", "模块"};
// The voices rail.
inline constexpr TextPair kFindVoice{"Find a voice", "搜索贝斯音色"};
inline constexpr TextPair kYours{"YOURS", "我的音色"};
inline constexpr TextPair kYoursCount{"YOURS ({})", "我的音色 ({})"};
inline constexpr TextPair kNoneYet{"none yet", "暂无保存"};
inline constexpr TextPair kFactoryCount{"FACTORY ({})", "原厂音色 ({})"};
inline constexpr TextPair kNoVoiceMatches{"No voice matches \u201C{}\u201D", "未找到匹配\u201C{}\u201D的音色"};
inline constexpr TextPair kDeleteVoice{"Delete voice", "删除音色"};
// Category chips: All, then the factory groups in their order.
inline constexpr std::array<TextPair, 7> kCategories{
    TextPair{"All", "全部"},  TextPair{"Studio", "棚录"}, TextPair{"Vintage", "复古"}, TextPair{"Funk", "放克"},
    TextPair{"Rock", "摇滚"}, TextPair{"Synth", "合成"},  TextPair{"Space", "氛围"}};
}  // namespace side_texts

// Registers the Chinese texts above with the context's font atlas (once).
void register_side_panel_texts(orvix_kit::runtime::KitContext& ctx);

}  // namespace rumble_kiln::views::panels::side
