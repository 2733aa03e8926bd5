#pragma once
// The about dialog (the kit's about sheet filled with the product's facts,
// the voice folder and a closing note on the two deliverables) and the
// version row of the settings dialog's About card.
#include <string>
#include <string_view>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::dialogs {

inline constexpr std::string_view kProductId = "rumble-kiln";
inline constexpr std::string_view kProductName = "Rumble Kiln";
inline constexpr std::string_view kProductVersion = "0.1.5";
inline constexpr int kRackEffectCount = 16;

// The interface language of the context; nothing stored reads as English.
orvix_kit::i18n::CatalogLanguage interface_language(orvix_kit::runtime::KitContext& ctx);

// The sheet's description in a language: the folder row only for a folder
// text of at least one byte, the platform line by the embedded flag.
orvix_kit::components::AboutSheetSpec about_sheet_spec(orvix_kit::i18n::CatalogLanguage language,
                                                       std::string_view presets_folder, bool embedded);

// What the dialog queues for a code of the about sheet: 1 closes it, 4 opens
// the voice folder (the dialog stays open), every other code nothing.
void queue_about_answer(std::uint8_t code, application::ActionQueue& actions);

// Shown every frame while `about_open` is set.
void draw_about_dialog(orvix_kit::runtime::Region& root, bool about_open, const std::string& presets_folder,
                       bool embedded, application::ActionQueue& actions);

// "Version 0.1.5" in the language.
std::string about_version_label(orvix_kit::i18n::CatalogLanguage language);

// The About card's one row: the version and the button that gives way from
// the settings dialog to the about dialog.
orvix_kit::components::ControlResponse draw_about_version_row(orvix_kit::runtime::Region& area,
                                                              application::ActionQueue& actions);

}  // namespace rumble_kiln::views::dialogs
