#include "rumble-kiln/views/shell/menus.hpp"

#include <imgui.h>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;

namespace {
constexpr float kMenuTitleTextSize = 13.0f;
}

MenuModel menu_model_from(const state::ShellViewModel& vm, const UiState& ui) {
  MenuModel m;
  if (vm.voice_origin == state::VoiceOrigin::user) m.voice_name = vm.voice_name;
  m.undo_available = vm.can_undo;
  m.redo_available = vm.can_redo;
  m.bypass_on = vm.bypass;
  m.embedded = vm.embedded;
  m.settings_open = ui.settings_open;
  m.left_panel_shows_modules = ui.side_panel_tab != 0;
  return m;
}

float menu_title_row_width(const rt::KitContext& ctx, bool chinese) {
  ImFont* font = orvix_kit::fonts::kit_font(ctx, rt::FontFamily::button, kMenuTitleTextSize);
  if (font == nullptr && ImGui::GetCurrentContext() != nullptr) font = ImGui::GetFont();
  const TextPair titles[] = {texts::kVoiceMenu, texts::kEditMenu, texts::kViewMenu, texts::kHelpMenu};
  float width = 0.0f;
  for (const TextPair& t : titles) {
    const std::string_view s = pick(chinese, t);
    if (font != nullptr) width += font->CalcTextSizeA(kMenuTitleTextSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    width += 14.0f;
  }
  return width + 3.0f;
}

void draw_menu_bar(Region&, const MenuModel&, UiState&, ActionQueue&) {}

}  // namespace rumble_kiln::views::shell
