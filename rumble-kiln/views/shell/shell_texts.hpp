#pragma once
// The shell's own texts: inline pairs of English and Simplified Chinese, the
// Chinese shown when the interface language is a Chinese one. Their Chinese
// forms are registered with the kit's font atlas, so the glyphs are baked
// before the first frame that shows them.
#include <span>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"

namespace rumble_kiln::views::shell {

struct TextPair {
  std::string_view en;
  std::string_view zh;
};

constexpr std::string_view pick(bool chinese, TextPair t) { return chinese ? t.zh : t.en; }

namespace texts {
// Menu titles.
inline constexpr TextPair kVoiceMenu{"Voice", "音色"};
inline constexpr TextPair kEditMenu{"Edit", "编辑"};
inline constexpr TextPair kViewMenu{"View", "视图"};
inline constexpr TextPair kHelpMenu{"Help", "帮助"};
// Voice menu.
inline constexpr TextPair kSaveVoice{"Save voice…", "保存音色…"};
inline constexpr TextPair kImportPreset{"Import preset…", "导入预设…"};
inline constexpr TextPair kExportPreset{"Export preset…", "导出预设…"};
inline constexpr TextPair kDeleteVoice{"Delete this voice", "删除当前音色"};
inline constexpr TextPair kOpenPresetFolder{"Open preset folder", "打开预设目录"};
inline constexpr TextPair kQuit{"Quit", "退出"};
// Edit menu.
inline constexpr TextPair kUndo{"Undo", "撤销"};
inline constexpr TextPair kRedo{"Redo", "重做"};
inline constexpr TextPair kToggleAb{"Toggle A/B Compare", "切换 A/B 对比"};
inline constexpr TextPair kCopySlot{"Copy Active to Other Slot", "复制到另一槽位"};
inline constexpr TextPair kResetRig{"Reset Bass Rig", "重置贝斯音色链"};
inline constexpr TextPair kBypass{"Bypass", "旁通"};
// View menu.
inline constexpr TextPair kVoices{"Voices", "音色"};
inline constexpr TextPair kModules{"Modules", "模块"};
inline constexpr TextPair kSettings{"Settings…", "设置…"};
// Help menu.
inline constexpr TextPair kAbout{"About Rumble Kiln", "关于 Rumble Kiln"};
// Tuner modal.
inline constexpr TextPair kTunerTitle{"Tuner", "调音器"};
inline constexpr TextPair kTunerClose{"Close", "关闭"};
inline constexpr TextPair kTunerSubtitle{"Instrument pitch tracking & standard 5-string bass reference",
                                         "乐器音高追踪与标准 5 弦贝斯参考定弦"};
// Audio toasts.
inline constexpr TextPair kAudioAlertTitle{"Audio is not available", "音频设备不可用"};
inline constexpr TextPair kRestartAudio{"Restart audio", "重启音频"};
inline constexpr TextPair kAudioDeviceTitle{"Audio device", "音频设备"};
inline constexpr TextPair kOpenSettings{"Open settings", "打开设置"};
}  // namespace texts

// Registers the shell's texts with the context's font atlas (once).
void register_shell_texts(orvix_kit::runtime::KitContext& ctx);

// Registers the Chinese forms of a table of texts that lives as long as the
// program with the context's font atlas; a table registered before (the same
// address) is not registered again.
void register_chinese_texts(orvix_kit::runtime::KitContext& ctx, std::span<const TextPair> table);

}  // namespace rumble_kiln::views::shell
