#include "rumble-kiln/views/shell/shell_texts.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-studio-kit/components/product_text_fonts.hpp"
#include "rumble-kiln/views/panels/side/side_texts.hpp"

namespace rumble_kiln::views::shell {

namespace {

constexpr std::array kAllTexts{
    texts::kVoiceMenu,
    texts::kEditMenu,
    texts::kViewMenu,
    texts::kHelpMenu,
    texts::kSaveVoice,
    texts::kImportPreset,
    texts::kExportPreset,
    texts::kDeleteVoice,
    texts::kOpenPresetFolder,
    texts::kQuit,
    texts::kUndo,
    texts::kRedo,
    texts::kToggleAb,
    texts::kCopySlot,
    texts::kResetRig,
    texts::kBypass,
    texts::kVoices,
    texts::kModules,
    texts::kSettings,
    texts::kAbout,
    texts::kTunerTitle,
    texts::kTunerClose,
    texts::kTunerSubtitle,
    texts::kAudioAlertTitle,
    texts::kRestartAudio,
    texts::kAudioDeviceTitle,
    texts::kOpenSettings,
};

// The tables registered with a context's atlas.
struct RegisteredTables {
  std::vector<const TextPair*> tables;
};

struct ShellTextsRegistered {
  bool done = false;
};

}  // namespace

void register_chinese_texts(orvix_kit::runtime::KitContext& ctx, std::span<const TextPair> table) {
  std::vector<const TextPair*>& seen = ctx.extension<RegisteredTables>().tables;
  if (std::find(seen.begin(), seen.end(), table.data()) != seen.end()) return;
  seen.push_back(table.data());
  orvix_kit::fonts::kit_fonts_register_text_source(
      ctx, [table](std::uint8_t, const std::function<void(std::string_view)>& visit) {
        for (const TextPair& t : table) visit(t.zh);
      });
}

void register_shell_texts(orvix_kit::runtime::KitContext& ctx) {
  ShellTextsRegistered& flag = ctx.extension<ShellTextsRegistered>();
  if (flag.done) return;
  flag.done = true;
  // Every language: the Chinese forms show in both Chinese interfaces, and
  // the English ones are covered by the atlas's Latin ranges anyway.
  register_chinese_texts(ctx, kAllTexts);
  // The product catalog's texts in the interface language, which the views
  // draw through the audio widget kit.
  orvix_studio_kit::components::register_product_text_fonts(ctx);
  panels::side::register_side_panel_texts(ctx);
}

}  // namespace rumble_kiln::views::shell
