#include "rumble-kiln/views/panels/settings/settings_sections.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/views/dialogs/about_dialog.hpp"
#include "rumble-kiln/views/panels/settings/settings_rows.hpp"

namespace rumble_kiln::views::panels::settings {

namespace {

namespace kc = orvix_kit::components;
namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;
using orvix_studio_kit::i18n::product_catalog_lookup;

std::vector<kc::Segment> segments_of(const std::vector<std::string>& labels,
                                     const std::vector<kc::IconId>& icons = {}) {
  std::vector<kc::Segment> out;
  for (std::size_t i = 0; i < labels.size(); ++i) out.push_back({labels[i], i < icons.size() ? icons[i] : kc::kNoIcon, true});
  return out;
}

// A segmented control `width` wide at the right end of the row; `selection`
// is updated by the user's choice. The row sizes its cell from last frame's
// control, so the control takes its width from the row's region and its
// place from the row's right edge.
kc::SettingsControlFn segmented(std::string_view id, float width, std::size_t& selection,
                                const std::vector<kc::Segment>& segments) {
  return [id, width, &selection, &segments](rt::Region& r) {
    kc::SegmentedControl c;
    c.id_salt = rt::kit_id(id);
    c.width = width;
    const rt::Rect cell = r.rect();
    rt::Region placed = r.child("segments", rt::Rect{{cell.max.x - width, cell.min.y}, {cell.max.x, cell.max.y}});
    return kc::segmented_control_show(c, placed, selection, segments);
  };
}

// A stacked row of a segmented control over the full width; the chosen
// index when it differs from `selected`.
std::optional<std::size_t> stacked_segment_row(rt::Region& region, kc::IconId icon, std::string_view label,
                                               std::string_view hint, std::string_view id,
                                               const std::vector<std::string>& labels, std::size_t selected) {
  std::size_t selection = selected;
  const std::vector<kc::Segment> segments = segments_of(labels);
  kc::settings_row_stacked(region, orvix_kit::theme::current_theme_tokens(region), icon, label, hint,
                           segmented(id, region.rect().width(), selection, segments));
  if (selection == selected || selection >= labels.size()) return std::nullopt;
  return selection;
}

}  // namespace

void draw_sample_rate_row(rt::Region& region, const state::AudioSettings& requested, state::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  const auto chosen = stacked_segment_row(region, 177, product_catalog_lookup(language, "Sample rate"),
                                          product_catalog_lookup(language, "Audio interface clock."), "audio-rate",
                                          sample_rate_labels(language), sample_rate_index(requested.sample_rate));
  if (chosen) state::queue_action(actions, state::action::SetSampleRate{kSampleRates[*chosen]});
}

void draw_buffer_latency_row(rt::Region& region, const state::AudioSettings& requested, state::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  const std::string hint = buffer_latency_hint(language, requested.sample_rate, requested.buffer_frames);
  const auto chosen = stacked_segment_row(region, 183, product_catalog_lookup(language, "Buffer"), hint,
                                          "audio-buffer", buffer_size_labels(),
                                          buffer_size_index(requested.buffer_frames));
  if (chosen) state::queue_action(actions, state::action::SetBufferFrames{kBufferSizes[*chosen]});
}

void draw_appearance_section(rt::Region& region, state::PackedAppearance appearance, state::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  std::size_t theme = theme_index(appearance);
  std::size_t accent = accent_index(appearance);
  const std::size_t theme_before = theme;
  const std::size_t accent_before = accent;
  const std::vector<kc::Segment> themes = segments_of(
      {std::string(i18n::kit_catalog_lookup(language, "appearance.system")),
       std::string(i18n::kit_catalog_lookup(language, "appearance.light")),
       std::string(i18n::kit_catalog_lookup(language, "appearance.dark"))},
      {202, 200, 201});
  const std::vector<kc::Segment> accents =
      segments_of({std::string(product_catalog_lookup(language, "Teal")),
                   std::string(product_catalog_lookup(language, "Blue")),
                   std::string(product_catalog_lookup(language, "Amber")),
                   std::string(product_catalog_lookup(language, "Graphite"))});
  // Each row in a region of its own, 8 points under the one before.
  rt::Region theme_region = region.child("theme-row", region.rect());
  const kc::ControlResponse theme_row =
      kc::settings_row(theme_region, 202, product_catalog_lookup(language, "Theme"), std::nullopt,
                       segmented("theme-appearance", std::min(theme_region.rect().width(), 300.0f), theme, themes));
  rt::Region accent_region =
      region.child("accent-row", rt::Rect{{region.rect().min.x, theme_row.rect.max.y + 8.0f}, region.rect().max});
  kc::settings_row(accent_region, 99, product_catalog_lookup(language, "Accent"), std::nullopt,
                   segmented("theme-accent", std::min(accent_region.rect().width(), 300.0f), accent, accents));
  if (theme == theme_before && accent == accent_before) return;
  const state::PackedAppearance next = appearance_with(appearance, theme, accent);
  if (next != appearance) state::queue_action(actions, state::action::SetAppearance{next});
}

}  // namespace rumble_kiln::views::panels::settings
