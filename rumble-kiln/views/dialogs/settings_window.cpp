/*
 * Builds the settings dialog's frame description, draws the settings sections inside it and turns
 * a close request into a queued action. The current settings, device lists and running audio state
 * come in as arguments and are bundled into one view for the sections, which queue their own
 * changes. The caller owns the open flag, so the dialog stays up until that flag comes back false.
 */
#include "rumble-kiln/views/dialogs/settings_window.hpp"

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-studio-kit/components/product_text_fonts.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/views/dialogs/about_dialog.hpp"
#include "rumble-kiln/views/panels/settings/settings_sections.hpp"

namespace rumble_kiln::views::dialogs {

namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;
using orvix_studio_kit::i18n::product_catalog_lookup;

namespace {

// The dialog's product texts need their glyphs in the atlas of every
// language (the Chinese ones above all): registered once per context.
struct ProductGlyphsRegistered {
  bool done = false;
};

void register_product_glyphs(rt::KitContext& ctx) {
  // The flag is stored in the context, so a second context starts with its own false flag and
  // registers the glyphs for itself.
  ProductGlyphsRegistered& flag = ctx.extension<ProductGlyphsRegistered>();
  if (flag.done) return;
  flag.done = true;
  orvix_studio_kit::components::register_product_text_fonts(ctx);
}

}  // namespace

shell::ModalSpec settings_modal_spec(i18n::CatalogLanguage language, bool embedded) {
  shell::ModalSpec desc;
  desc.id = rt::kit_id("rumble-kiln-settings");
  desc.title = i18n::kit_catalog_lookup(language, "settings.title");
  desc.close_label = i18n::kit_catalog_lookup(language, "window.close");
  // Only the subtitle depends on embedded: the plug-in editor has no audio device choices to
  // announce. It comes from the product catalogue, the title and close label from the kit's.
  desc.subtitle = product_catalog_lookup(language, embedded ? "Window appearance, accent and build info"
                                                            : "Audio interface, clock, buffer latency and appearance");
  desc.preferred_width = 560.0f;
  desc.icon = 195;
  desc.icon_badge_tone = 1;
  desc.close_button = true;
  desc.scrim_closes = true;
  desc.escape_closes = true;
  return desc;
}

void draw_settings_window(rt::Region& root, bool settings_open, bool embedded,
                          const application::AudioSettings& requested,
                          const application::audio::AudioDeviceLists& devices,
                          const std::optional<application::AppliedAudio>& running, state::PackedAppearance appearance,
                          application::ActionQueue& actions) {
  // Runs before the open check on purpose of order: the glyphs are registered from the first call,
  // even while the dialog is closed, not in the frame that first shows it.
  register_product_glyphs(root.ctx());
  if (!settings_open) return;
  const panels::settings::SettingsView view{embedded, requested, devices, running, appearance};
  const shell::ModalFrameResult frame = shell::settings_layer_body(
      settings_modal_spec(interface_language(root.ctx()), embedded), root,
      [&](rt::Region& body) { return panels::settings::draw_settings_sections(body, view, actions); });
  if (frame.close_requested) application::queue_action(actions, application::action::SetSettingsOpen{false});
}

}  // namespace rumble_kiln::views::dialogs
