/*
 * Builds the about sheet anew on each call while it is open, from the product's constants and the
 * catalog texts, and turns the code the kit returns into queued actions. Nothing here changes the
 * UI state directly: opening and closing travel through the action queue, and the open flag comes
 * in from the caller. The sheet and the version row both ask interface_language, so they speak the
 * same language within a context.
 */
#include "rumble-kiln/views/dialogs/about_dialog.hpp"

#include <array>
#include <optional>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/application/frame/frame.hpp"

namespace rumble_kiln::views::dialogs {

namespace {

namespace kc = orvix_kit::components;
namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;
using orvix_studio_kit::i18n::product_catalog_lookup;

constexpr rt::KitId kAboutSheetId = rt::kit_id("rumble-kiln-about");
constexpr float kAboutWidth = 424.0f;
constexpr kc::IconId kAboutBadgeIcon = 102;
constexpr kc::IconId kVersionRowIcon = 193;
constexpr kc::IconId kAboutBuildIcon = 132;

// The English text is itself the key for the catalog lookup, so new wording here needs the
// catalog's entry changed with it.
constexpr std::string_view kClosingNote =
    "The desktop app and plug-in use the same audio engine. The plug-in saves the rack in the host project. "
    "The desktop app keeps presets in its preset folder.";

}  // namespace

// Read from the context on each call, so a changed selection shows the next time the texts are
// built. kNone is replaced here so that the lookups get a real language.
i18n::CatalogLanguage interface_language(rt::KitContext& ctx) {
  application::KitLanguageMemory memory(ctx);
  const i18n::CatalogLanguage l = i18n::active_language_get(memory);
  return l == i18n::CatalogLanguage::kNone ? i18n::CatalogLanguage::kEn : l;
}

kc::AboutSheetSpec about_sheet_spec(i18n::CatalogLanguage language, std::string_view presets_folder, bool embedded) {
  kc::AboutSheetSpec desc;
  // An empty path leaves info.folder unset. Otherwise the path is copied, because the returned
  // spec can outlive the caller's view.
  if (!presets_folder.empty()) {
    desc.info.folder =
        std::pair{std::string(product_catalog_lookup(language, "Preset folder")), std::string(presets_folder)};
  }
  // The number's text has a name of its own so that it lives until format_template has read it.
  // With 16 effects the English template gives "16 reorderable effects."
  const std::string count = std::to_string(kRackEffectCount);
  const std::array args{i18n::TemplateArg{"count", count}};
  std::string description =
      i18n::format_template(product_catalog_lookup(language, "{count} reorderable effects."), args);
  // An empty result leaves the field as the spec set it up, and the platform line below is treated
  // the same way.
  if (!description.empty()) desc.info.description = std::move(description);
  const std::string_view platform = product_catalog_lookup(language, embedded ? "VST3 / AU" : "Standalone + VST3");
  if (!platform.empty()) desc.platform_line = std::string(platform);
  desc.info.product_name = kProductName;
  desc.info.version = kProductVersion;
  desc.info.summary = product_catalog_lookup(language, "Split-band bass effects rack");
  desc.info.id = kAboutSheetId;
  desc.product_key = kProductId;
  desc.options = 0;
  desc.id = kAboutSheetId;
  desc.width = kAboutWidth;
  desc.badge_icon = kAboutBadgeIcon;
  desc.closing_note = std::string(product_catalog_lookup(language, kClosingNote));
  return desc;
}

void queue_about_answer(std::uint8_t code, application::ActionQueue& actions) {
  if (code == 1) application::queue_action(actions, application::action::SetAboutOpen{false});
  if (code == 4) application::queue_action(actions, application::action::OpenPresetsFolder{});
}

void draw_about_dialog(rt::Region& root, bool about_open, const std::string& presets_folder, bool embedded,
                       application::ActionQueue& actions) {
  if (!about_open) return;
  const kc::AboutSheetSpec desc = about_sheet_spec(interface_language(root.ctx()), presets_folder, embedded);
  const std::uint8_t code = kc::show_about_sheet(desc, root);
  // The code is passed on in every frame, answered or not; codes other than 1 and 4 queue nothing.
  queue_about_answer(code, actions);
}

// This text comes from the kit's catalog under a dotted key, whereas the product's texts are
// looked up by their English wording.
std::string about_version_label(i18n::CatalogLanguage language) {
  return i18n::template_fill_placeholder(i18n::kit_catalog_lookup(language, "about.version"), "version",
                                         kProductVersion);
}

kc::ControlResponse draw_about_version_row(rt::Region& area, application::ActionQueue& actions) {
  const i18n::CatalogLanguage language = interface_language(area.ctx());
  const std::string label = about_version_label(language);
  const std::string button_label(product_catalog_lookup(language, "About this build"));
  // The row calls the lambda to draw its control, and the lambda hands the button's response back
  // through settings_row. It captures the button's label by reference, so that string has to stay
  // alive for the whole call.
  return kc::settings_row(area, kVersionRowIcon, label, std::nullopt, [&](rt::Region& r) {
    kc::KitButton b;
    b.label = button_label;
    b.leading_icon = kAboutBuildIcon;
    b.size = kc::SizeVariant::medium;
    const kc::ControlResponse resp = kc::button_show(b, r);
    if (resp.clicked) {
      // One click queues both steps, closing first, so that the about sheet takes the place of the
      // settings dialog instead of opening on top of it.
      application::queue_action(actions, application::action::SetSettingsOpen{false});
      application::queue_action(actions, application::action::SetAboutOpen{true});
    }
    return resp;
  });
}

}  // namespace rumble_kiln::views::dialogs
