/*
 * Draws sample states of the update dialog as tiles on a two-column grid. update_dialog_scene
 * takes the states from sample_states and gives each, by its index, a cell and a name; tile then
 * paints the panel and header by hand and leaves the body and footer to the update kit. The height
 * that the body returns places the rule and the footer below it. Nothing acts on the actions or
 * the closed flag that the dialog code is handed.
 */
#include "tools/kit-gallery/update_dialog_scene.hpp"

#include <array>
#include <string>
#include <vector>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "update-kit/ui/dialog.hpp"

namespace kit_gallery {
namespace {

namespace rt = orvix_kit::runtime;
namespace oc = orvix_kit::components;
namespace ui = update_kit::ui;

// Their product must be at least the number of states, since the sheet's size comes from these two
// and not from the list.
constexpr int kColumns = 2;
constexpr int kRows = 5;
constexpr float kGap = 24.0f;
constexpr float kTileWidth = ui::kUpdateDialogWidth;
constexpr float kTileHeight = 330.0f;

// Matched to sample_states by index, so the two orders must agree. If kUpdateStateCount grows
// without a new name here, the last entry is a null pointer.
constexpr std::array<const char*, ui::kUpdateStateCount> kStateNames = {
    "idle",       "checking", "up-to-date", "available", "downloading", "downloaded (with an install error)",
    "installing", "done",     "failed",     "incomplete"};

std::vector<ui::UpdateState> sample_states() {
  const ui::Download d{"0.1.6",
                       "rumble-kiln-0.1.6-linux-x64.AppImage",
                       123'456'789,
                       std::string(64, 'a'),
                       "https://downloads.example.invalid/rumble-kiln-0.1.6-linux-x64.AppImage",
                       "linux-x64",
                       "x86_64",
                       "appimage"};
  // The download's total repeats the number in d, and 45.6 of 123.5 million puts the progress near
  // 37%.
  return {ui::state::Idle{},
          ui::state::Checking{},
          ui::state::UpToDate{},
          ui::state::Available{d},
          ui::state::Downloading{45'600'000, 123'456'789},
          ui::state::Downloaded{d, "/home/user/.cache/velmora-software/rumble-kiln/updates/" + d.file_name,
                                "Run the installed AppImage to update it in place."},
          ui::state::Installing{},
          ui::state::Done{},
          ui::state::Failed{"error sending request for url (https://updates.velmora-software.invalid/api/products/"
                            "rumble-kiln/updates/latest?currentVersion=0.1.5&platform=linux-x64&arch=x86_64&"
                            "channel=stable)"},
          ui::state::Incomplete{}};
}

void tile(rt::Region& root, rt::Vec2 origin, const ui::UpdateState& s, const char* name) {
  rt::KitContext& ctx = root.ctx();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  const ui::UpdaterTexts& texts = ui::update_texts_for_language(ctx);
  const rt::KitPainter p = root.painter();
  const rt::Rect panel{origin, {origin.x + kTileWidth, origin.y + kTileHeight}};
  p.fill_rect(panel, {12.0f, 12.0f, 12.0f, 12.0f}, t.raised);
  p.stroke_rect(panel, {12.0f, 12.0f, 12.0f, 12.0f}, rt::Stroke{1.0f, t.border}, rt::StrokeKind::inside);

  const ui::HeaderLook look = ui::update_dialog_header(s);
  const rt::Rect icon{{origin.x + 20.0f, origin.y + 16.0f}, {origin.x + 42.0f, origin.y + 38.0f}};
  orvix_kit::icons::paint_icon(look.icon, p, icon, orvix_kit::theme::tone_colour(t, look.tone));
  oc::paint_text(p, {origin.x + 52.0f, origin.y + 14.0f}, 15.5f, t.text, texts.title);
  oc::paint_text(p, {origin.x + 52.0f, origin.y + 34.0f}, 12.0f, t.muted, ui::version_label("0.1.5"));
  // Measured at the same 11 points it is painted with, so the name ends 20 points from the panel's
  // right edge.
  const float nw = oc::text_width(name, 11.0f);
  oc::paint_text(p, {panel.max.x - 20.0f - nw, origin.y + 18.0f}, 11.0f, t.muted, name);
  float y = origin.y + 58.0f;
  p.fill_rect({{panel.min.x, y}, {panel.max.x, y + 1.0f}}, {}, t.border);
  y += 17.0f;

  std::vector<ui::UpdateAction> actions;
  // The body gets 195 points, from 75 below the tile's top to 60 above its bottom. If it uses them
  // all, the footer ends at 75 + 195 + 16 + 41 = 327, still inside the 330-point tile.
  rt::Region body = root.child(name, rt::Rect{{origin.x + 20.0f, y}, {panel.max.x - 20.0f, panel.max.y - 60.0f}});
  y += ui::update_dialog_body(body, rt::kit_id(ui::kUpdateDialogId, name), "0.1.5", true, s, texts, actions) + 16.0f;
  p.fill_rect({{panel.min.x, y}, {panel.max.x, y + 1.0f}}, {}, t.border);
  rt::KitLanguageMemory memory(ctx);
  const std::string_view close =
      orvix_kit::i18n::kit_catalog_lookup(orvix_kit::i18n::active_language_get(memory), "window.close");
  // Both closed and actions end with this call, so whatever the footer reports changes nothing on
  // the sheet.
  bool closed = false;
  rt::Region footer = body.child("footer", rt::Rect{{origin.x + 20.0f, y + 13.0f}, {panel.max.x - 20.0f, y + 41.0f}});
  ui::update_dialog_footer(footer, s, texts, close, actions, closed);
}

}  // namespace

// Gaps also run around the outside, hence one more than the columns or rows: the height is 5 * 330
// + 6 * 24 = 1794 points.
rt::Vec2 update_dialog_scene_size() {
  return {kColumns * kTileWidth + (kColumns + 1) * kGap, kRows * kTileHeight + (kRows + 1) * kGap};
}

void update_dialog_scene(rt::Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  const rt::Vec2 size = update_dialog_scene_size();
  root.painter().fill_rect({{0.0f, 0.0f}, size}, {}, t.background);
  const auto states = sample_states();
  for (std::size_t i = 0; i < states.size(); ++i) {
    // States fill the grid row by row: index 3 goes to column 1 of row 1, whose y is 24 + 354 =
    // 378.
    const float x = kGap + static_cast<float>(i % kColumns) * (kTileWidth + kGap);
    const float y = kGap + static_cast<float>(i / kColumns) * (kTileHeight + kGap);
    tile(root, {x, y}, states[i], kStateNames[i]);
  }
}

}  // namespace kit_gallery
