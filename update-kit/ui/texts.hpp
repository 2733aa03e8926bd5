#pragma once
// The updater's own thirteen texts in the ten interface languages, chosen by
// the language the kit has made active. Every language is complete, so a
// language selects its column directly; no text falls back to English.
#include <array>
#include <cstddef>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace update_kit::ui {

inline constexpr std::size_t kUpdaterTextCount = 13;

// Borrowed from constant storage, in row order.
struct UpdaterTexts {
  std::string_view title;            // dialog title, menu entry label
  std::string_view automatic_label;  // the automatic-check switch row
  std::string_view check;            // main button: idle, up to date, failed, incomplete
  std::string_view checking;         // the checking bar
  std::string_view up_to_date;       // the up-to-date card
  std::string_view new_version;      // the available and downloaded cards
  std::string_view download;         // main button: available
  std::string_view downloading;      // the download bar
  std::string_view show_installer;   // button of the downloaded card
  std::string_view install;          // main button: downloaded
  std::string_view preparing;        // the installing bar
  std::string_view ready;            // title of the done callout
  std::string_view not_completed;    // title of the failed, incomplete and error callouts

  std::array<std::string_view, kUpdaterTextCount> rows() const {
    return {title,       automatic_label, check,   checking,  up_to_date, new_version,  download,
            downloading, show_installer,  install, preparing, ready,      not_completed};
  }
};

// The texts of one language; kNone (and any value past the last language)
// gives English.
const UpdaterTexts& updater_texts(orvix_kit::i18n::CatalogLanguage language);

// The texts of the context's active language (unset: English).
const UpdaterTexts& update_texts_for_language(orvix_kit::runtime::KitContext& ctx);

// Registers the texts with the kit's font atlas, so their glyphs are baked
// for the active language. Once per context; later calls do nothing.
void updater_texts_register_glyphs(orvix_kit::runtime::KitContext& ctx);

}  // namespace update_kit::ui
