/*
 * Draws the updater dialog as a modal whose header, body and footer all follow one UpdateState
 * snapshot. update_dialog_show builds the modal description and passes body and footer callbacks
 * to modal_show. Clicks change no updater state here: they append an UpdateAction to a list that
 * returns to the caller with a closed flag. Inside the body, helpers take a top position and
 * return the height they used, so blocks stack downwards by adding up those heights.
 */
#include "update-kit/ui/dialog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/toggle_switch.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "update-kit/ui/progress.hpp"

namespace update_kit::ui {

namespace rt = orvix_kit::runtime;
namespace oc = orvix_kit::components;
using orvix_kit::primitives::Colour;
using orvix_kit::theme::ThemeTokens;
using rt::Rect;
using rt::Region;
using rt::Vec2;

namespace {

// Used both above and below the divider line in body_blocks.
constexpr float kBlockGap = 14.0f;
constexpr float kRowHeight = 28.0f;
constexpr float kCardRowHeight = 20.0f;
constexpr std::uint8_t kToneNeutral = 0, kToneAccent = 1, kToneSuccess = 2, kToneWarning = 3, kToneDanger = 4;

// Lays items out along one row: from the left edge rightwards and from the
// right edge leftwards, each centred vertically.
class RowLayout {
 public:
  // The two edges are not checked against each other, so callers must pick items that fit the row
  // together.
  RowLayout(Region& region, Rect row, float gap)
      : region_(region), row_(row), left_(row.min.x), right_(row.max.x), gap_(gap) {}

  // In a row from 0 to 200 with gap 10, a 17-wide item takes 0 to 17 and the next starts at 27.
  Rect take_left(Vec2 size) {
    const Rect r = place(left_, size);
    left_ += size.x + gap_;
    return r;
  }
  // The first item taken ends flush with the right edge and later ones land to its left: in the
  // same row a 50-wide item takes 150 to 200, and the next must end at 140.
  Rect take_right(Vec2 size) {
    const Rect r = place(right_ - size.x, size);
    right_ -= size.x + gap_;
    return r;
  }
  Region cell(std::string_view salt, Rect r) const { return region_.child(salt, r); }
  Region& region() const { return region_; }
  rt::KitContext& ctx() const { return region_.ctx(); }
  const rt::KitPainter painter() const { return region_.painter(); }

 private:
  Rect place(float x, Vec2 size) const {
    // Half of the spare height goes above: a 15-high icon in a 28-high row starts 6.5 below the
    // top.
    const float y = row_.min.y + (row_.height() - size.y) * 0.5f;
    return Rect{{x, y}, {x + size.x, y + size.y}};
  }

  Region& region_;
  Rect row_;
  float left_;
  float right_;
  float gap_;
};

void row_icon(RowLayout& row, bool from_right, std::uint8_t icon, float size, Colour colour) {
  const Rect r = from_right ? row.take_right({size, size}) : row.take_left({size, size});
  orvix_kit::icons::paint_icon(icon, row.painter(), r, colour);
}

void row_text(RowLayout& row, bool from_right, std::string_view text, float size, Colour colour,
              oc::OverlayFace face = oc::OverlayFace::body) {
  // Measured with the size and face it is drawn with; otherwise right-aligned text would miss its
  // edge and the next item its gap.
  const Vec2 extent = oc::overlay_text_size(row.ctx(), text, size, 0.0f, face);
  const Rect r = from_right ? row.take_right(extent) : row.take_left(extent);
  oc::overlay_text(row.region(), r.min, text, size, colour, 0.0f, face);
}

void row_tone_label(RowLayout& row, bool from_right, std::string_view salt, std::string_view text, std::uint8_t tone) {
  // The width must be known before the label is drawn, because the row places it and moves its
  // edge by that amount.
  const Vec2 extent{oc::text_width(text, 11.0f) + 14.0f, 17.0f};
  const Rect r = from_right ? row.take_right(extent) : row.take_left(extent);
  Region cell = row.cell(salt, r);
  oc::tone_label(cell, oc::ToneLabel{text, tone});
}

// A card: the content laid out inside 14-point side and 13-point top and
// bottom margins, on a rounded frame painted behind it.
float card(Region& region, float y, std::string_view salt, const ThemeTokens& t,
           const std::function<float(Region&, float left, float right, float top)>& content) {
  const Rect area = region.rect();
  const rt::KitPainter p = region.painter();
  // The frame's height depends on the content, yet it must lie beneath it. The slot keeps its
  // place in the draw list now and is filled once the content has been laid out.
  rt::PaintSlot frame(p.draw_list());
  Region inner = region.child(salt);
  // The 26 is the top and bottom margin of 13 each: a single 20-high row makes a card 46 high.
  const float h = content(inner, area.min.x + 14.0f, area.max.x - 14.0f, y + 13.0f) + 26.0f;
  const Rect box{{area.min.x, y}, {area.max.x, y + h}};
  frame.fill([&] {
    const rt::CornerRadiusF r10{10.0f, 10.0f, 10.0f, 10.0f};
    p.fill_rect(box, r10, t.dark ? t.surface : t.background);
    p.stroke_rect(box, r10, rt::Stroke{1.0f, t.border}, rt::StrokeKind::inside);
  });
  frame.close();
  return h;
}

// A callout of the dialog. "Dismiss" hides it until the state changes; the
// state itself is left alone.
float dialog_callout(Region& region, float y, rt::KitId dialog_id, std::string_view id_text, std::string_view title,
                     std::string_view body, std::uint8_t tone, const UpdateState& snapshot) {
  rt::KitMemory& memory = region.ctx().memory();
  // The key joins dialog and callout, so dismissing one callout does not hide another.
  const rt::KitId dismissed_key = rt::kit_id(rt::kit_id(dialog_id, id_text), "dismissed");
  if (const std::optional<UpdateState> dismissed = memory.load<UpdateState>(dismissed_key)) {
    // The snapshot is still the one that was dismissed. The negative height means nothing was
    // drawn, and callers must turn it into zero before adding it up.
    if (*dismissed == snapshot) return -1.0f;
    memory.remove<UpdateState>(dismissed_key);
  }
  oc::CalloutSpec desc;
  desc.title = title;
  desc.body = body;
  desc.close_label = kCalloutDismissLabel;
  desc.id_salt = rt::kit_id(id_text);
  desc.icon = oc::kNoIcon;
  desc.tone = tone;
  desc.dismissible = true;
  const Rect area = region.rect();
  // 400 is just room to lay out in; the height returned below is what the callout really used.
  Region cell = region.child(id_text, Rect{{area.min.x, y}, {area.max.x, y + 400.0f}});
  const oc::CalloutResponse r = oc::callout_show(desc, cell);
  // The callout is already drawn at this point, so it disappears on the next call.
  if (r.close_clicked) memory.store<UpdateState>(dismissed_key, snapshot);
  return r.rect.height();
}

// With `indeterminate` set the bar is marked busy, and callers pass a fraction of 0 and no
// caption. The 40-high cell is room to draw in, not the height returned.
float bar_block(Region& region, float y, std::string_view id_text, std::string_view label,
                std::optional<std::string> caption, float fraction, float height, bool indeterminate) {
  ProgressBarSpec bar = progress_bar_spec_new(id_text, fraction);
  bar.label = std::string(label);
  bar.value_text = std::move(caption);
  bar.bar_height = height;
  bar.busy = indeterminate;
  const Rect area = region.rect();
  Region cell = region.child(id_text, Rect{{area.min.x, y}, {area.max.x, y + 40.0f}});
  return oc::progress_bar_show(bar, cell).rect.height();
}

// Borrowed pointers to the arguments of one update_dialog_body call, so a frame must not be kept
// after it returns. `actions` is the one member written through.
struct DialogFrame {
  Region* body = nullptr;
  rt::KitId id = rt::kNoId;
  std::string_view version;
  const UpdateState* snapshot = nullptr;
  const UpdaterTexts* texts = nullptr;
  std::vector<UpdateAction>* actions = nullptr;
};

// The block of the state above the automatic row; its height (none: idle).
float state_block(const DialogFrame& f, const ThemeTokens& t, float y) {
  Region& region = *f.body;
  const UpdaterTexts& tx = *f.texts;
  // Kept in a local for the whole visit, since the labels take it as a view.
  const std::string running = version_label(f.version);
  // The branches are chosen at compile time for each alternative, so one may use members such as
  // `download` or `path` that other states lack.
  return std::visit(
      [&](const auto& s) -> float {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, state::Checking>) {
          return bar_block(region, y, "uk-checking-bar", tx.checking, std::nullopt, 0.0f, 6.0f, true);
        } else if constexpr (std::is_same_v<S, state::UpToDate>) {
          return card(region, y, "uk-up-to-date", t, [&](Region& in, float l, float r, float top) {
            RowLayout row(in, Rect{{l, top}, {r, top + kCardRowHeight}}, 10.0f);
            row_icon(row, false, 139, 17.0f, t.success);
            row_text(row, false, tx.up_to_date, 13.5f, t.text, oc::OverlayFace::strong);
            row_tone_label(row, true, "running", running, kToneSuccess);
            return kCardRowHeight;
          });
        } else if constexpr (std::is_same_v<S, state::Available>) {
          return card(region, y, "uk-available", t, [&](Region& in, float l, float r, float top) {
            RowLayout first(in, Rect{{l, top}, {r, top + kCardRowHeight}}, 8.0f);
            row_text(first, false, tx.new_version, 13.5f, t.text, oc::OverlayFace::strong);
            row_text(first, true, megabytes_text(s.download.size), 11.5f, t.muted);
            // Second row of the card: 20 for the first row and a gap of 10 put it 30 below the
            // top, and the content comes to 50.
            const float second_top = top + kCardRowHeight + 10.0f;
            RowLayout second(in, Rect{{l, second_top}, {r, second_top + kCardRowHeight}}, 8.0f);
            // Read from left to right, the running version, an icon and the new version show the
            // step the update makes.
            row_tone_label(second, false, "running", running, kToneNeutral);
            row_icon(second, false, 10, 13.0f, t.muted);
            row_tone_label(second, false, "latest", version_label(s.download.version), kToneAccent);
            return 2.0f * kCardRowHeight + 10.0f;
          });
        } else if constexpr (std::is_same_v<S, state::Downloading>) {
          return bar_block(region, y, "uk-download-bar", tx.downloading, download_progress_text(s.done, s.total),
                           download_fraction(s.done, s.total), 7.0f, false);
        } else if constexpr (std::is_same_v<S, state::Downloaded>) {
          // Space taken above the card by the error callout. A 60-high callout gives 70 with its
          // gap; without an error, or once it is dismissed, this stays 0 and the card moves up.
          float h = 0.0f;
          if (s.error) {
            const float c =
                dialog_callout(region, y, f.id, "uk-ready-err", tx.not_completed, *s.error, kToneDanger, *f.snapshot);
            if (c >= 0.0f) h = c + 10.0f;
          }
          return h + card(region, y + h, "uk-downloaded", t, [&](Region& in, float l, float r, float top) {
                   RowLayout row(in, Rect{{l, top}, {r, top + kCardRowHeight}}, 10.0f);
                   row_icon(row, false, 139, 17.0f, t.success);
                   row_text(row, false, tx.new_version, 13.5f, t.text, oc::OverlayFace::strong);
                   row_tone_label(row, false, "latest", version_label(s.download.version), kToneSuccess);
                   row_text(row, true, megabytes_text(s.download.size), 11.5f, t.muted);
                   oc::KitButton reveal;
                   reveal.label = std::string(tx.show_installer);
                   reveal.leading_icon = 50;
                   reveal.variant = oc::ButtonVariant::quiet;
                   reveal.size = orvix_kit::theme::SizeVariant::small;
                   const float by = top + kCardRowHeight + 10.0f;
                   Region cell = in.child("uk-show-installer", Rect{{l, by}, {r, by + 24.0f}});
                   // The click just queues the path; opening it is left to whoever handles the
                   // action.
                   if (oc::button_show(reveal, cell).clicked) {
                     f.actions->push_back(action::ShowInstaller{s.path});
                   }
                   // Row, gap and button give 54, which the card margins raise to 80.
                   return kCardRowHeight + 10.0f + 24.0f;
                 });
        } else if constexpr (std::is_same_v<S, state::Installing>) {
          return bar_block(region, y, "uk-installing-bar", tx.preparing, std::nullopt, 0.0f, 6.0f, true);
        } else if constexpr (std::is_same_v<S, state::Done>) {
          // A dismissed callout returns -1; clamping to zero keeps the spacing below it right.
          return std::max(dialog_callout(region, y, f.id, "uk-done-callout", tx.ready, "", kToneSuccess, *f.snapshot),
                          0.0f);
        } else if constexpr (std::is_same_v<S, state::Failed>) {
          return std::max(dialog_callout(region, y, f.id, "uk-error-callout", tx.not_completed, s.message, kToneDanger,
                                         *f.snapshot),
                          0.0f);
        } else if constexpr (std::is_same_v<S, state::Incomplete>) {
          return std::max(
              dialog_callout(region, y, f.id, "uk-incomplete-callout", tx.not_completed, "", kToneWarning, *f.snapshot),
              0.0f);
        } else {
          // Idle needs no block, and body_blocks does not call this function for it.
          return 0.0f;
        }
      },
      *f.snapshot);
}

float body_blocks(const DialogFrame& f, bool automatic) {
  Region& region = *f.body;
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const Rect area = region.rect();
  float y = area.min.y;
  // Idle skips block and divider, so the automatic row starts at the top. For an up-to-date card
  // of 46, the row starts at 46 + 14 + 1 + 14 = 75 and the body is 103 high.
  if (!std::holds_alternative<state::Idle>(*f.snapshot)) {
    y += state_block(f, t, y) + kBlockGap;
    region.painter().fill_rect({{area.min.x, y}, {area.max.x, y + 1.0f}}, {}, t.border);
    y += 1.0f + kBlockGap;
  }
  RowLayout row(region, Rect{{area.min.x, y}, {area.max.x, y + kRowHeight}}, 10.0f);
  row_icon(row, false, 197, 15.0f, t.accent_strong);
  row_text(row, false, f.texts->automatic_label, 13.0f, t.text);
  oc::KitToggle toggle;
  toggle.label = std::string(f.texts->automatic_label);
  // The label is already painted by row_text, so the switch must not draw it a second time.
  toggle.show_label = false;
  // The switch works on this copy through a pointer. `automatic` itself stays as it was, and the
  // caller learns of a change from the queued SetAutomatic.
  bool value = automatic;
  toggle.checked = &value;
  const float toggle_h = oc::toggle_size(toggle.size, t).height;
  Region cell = row.cell("uk-automatic", row.take_right({oc::toggle_width(toggle, 0.0f), toggle_h}));
  if (oc::toggle_switch(toggle, cell).changed) {
    f.actions->emplace_back(std::in_place_type<action::SetAutomatic>, value);
  }
  // `y` is a position in the region, so its top is subtracted to get a height.
  return y + kRowHeight - area.min.y;
}

}  // namespace

float update_dialog_body(Region& region, rt::KitId id, std::string_view running_version, bool automatic,
                         const UpdateState& snapshot, const UpdaterTexts& texts, std::vector<UpdateAction>& actions) {
  // Points at this call's own parameters, which outlive the drawing below.
  const DialogFrame f{&region, id, running_version, &snapshot, &texts, &actions};
  return body_blocks(f, automatic);
}

float update_dialog_footer(Region& region, const UpdateState& snapshot, const UpdaterTexts& tx,
                           std::string_view close_label, std::vector<UpdateAction>& actions, bool& close_clicked) {
  RowLayout row(region, Rect{region.rect().min, {region.rect().max.x, region.rect().min.y + kRowHeight}}, 8.0f);
  oc::KitButton main;
  main.variant = oc::ButtonVariant::primary;
  main.size = orvix_kit::theme::SizeVariant::medium;
  // Stays empty while checking, downloading or installing and once done; the main button is then
  // left out.
  std::optional<UpdateAction> main_action;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // A failed or incomplete update offers a new check, the same way out as idle.
        if constexpr (std::is_same_v<S, state::Idle> || std::is_same_v<S, state::UpToDate> ||
                      std::is_same_v<S, state::Failed> || std::is_same_v<S, state::Incomplete>) {
          main.label = std::string(tx.check);
          main.leading_icon = 93;
          main_action = action::CheckNow{};
        } else if constexpr (std::is_same_v<S, state::Available>) {
          main.label = std::string(tx.download);
          main.leading_icon = 61;
          main_action = action::StartDownload{s.download};
        } else if constexpr (std::is_same_v<S, state::Downloaded>) {
          main.label = std::string(tx.install);
          main.leading_icon = 61;
          main_action = action::Install{s.download, s.path};
        }
      },
      snapshot);
  if (main_action) {
    // Taken first, so the main button sits at the right edge with close to its left; without it,
    // close moves to the edge. Label and icon are set before this because the width is measured
    // from the button.
    Region cell = row.cell("uk-main", row.take_right({oc::overlay_button_width(region, main), 28.0f}));
    if (oc::button_show(main, cell).clicked) actions.push_back(std::move(*main_action));
  }
  oc::KitButton close;
  close.label = std::string(close_label);
  close.variant = oc::ButtonVariant::secondary;
  close.size = orvix_kit::theme::SizeVariant::medium;
  Region cell = row.cell("uk-close", row.take_right({oc::overlay_button_width(region, close), 28.0f}));
  // Set on a click but not cleared otherwise, so the caller must start it as false.
  if (oc::button_show(close, cell).clicked) close_clicked = true;
  return kRowHeight;
}

// For example, "1.2.0" becomes "v1.2.0".
std::string version_label(std::string_view version) { return fmt::format("v{}", version); }

// Decimal megabytes of 1,000,000 bytes with one digit after the point: 12,345,678 bytes gives
// "12.3 MB".
std::string megabytes_text(std::uint64_t bytes) {
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000.0);
}

// The unit is written once, after the total: 5,000,000 of 20,000,000 bytes gives "5.0 / 20.0 MB".
std::string download_progress_text(std::uint64_t done, std::uint64_t total) {
  return fmt::format("{:.1f} / {:.1f} MB", static_cast<double>(done) / 1'000'000.0,
                     static_cast<double>(total) / 1'000'000.0);
}

float download_fraction(std::uint64_t done, std::uint64_t total) {
  // A total of zero would divide by zero, so the bar stays empty.
  if (total == 0) return 0.0f;
  // Capped at a full bar if more arrives than announced: 5 of 20 gives 0.25, 25 of 20 gives 1. The
  // division is done in double because large byte counts do not fit a float exactly.
  return static_cast<float>(std::min(static_cast<double>(done) / static_cast<double>(total), 1.0));
}

HeaderLook update_dialog_header(const UpdateState& snapshot) {
  // Rows are picked by the variant's index, so they must keep the order of UpdateState's
  // alternatives; adding or moving a state means changing this table too.
  static constexpr HeaderLook kLooks[kUpdateStateCount] = {
      {209, kToneAccent}, {209, kToneAccent}, {139, kToneSuccess}, {61, kToneAccent},  {61, kToneAccent},
      {61, kToneAccent},  {61, kToneAccent},  {139, kToneSuccess}, {134, kToneDanger}, {134, kToneWarning},
  };
  return kLooks[snapshot.index()];
}

oc::ModalSpec update_dialog_modal(rt::KitContext& ctx, rt::KitId id, std::string_view subtitle,
                                  const UpdateState& snapshot, const UpdaterTexts& texts) {
  rt::KitLanguageMemory memory(ctx);
  const HeaderLook look = update_dialog_header(snapshot);
  oc::ModalSpec m;
  m.height = std::nullopt;
  m.id = id;
  m.header.title = texts.title;
  // Looked up in the kit's catalogue for the active language, unlike the title, which comes from
  // `texts`. The footer's close button reuses this label.
  m.header.close_label =
      orvix_kit::i18n::kit_catalog_lookup(orvix_kit::i18n::active_language_get(memory), "window.close");
  m.header.body = subtitle;
  m.header.icon = look.icon;
  m.header.tone = look.tone;
  m.header.dismissible = true;
  m.width = kUpdateDialogWidth;
  // The scrim and Escape both close the dialog; neither queues an action, so closing does not
  // cancel a running update.
  m.dismiss_on_scrim = true;
  m.close_on_escape = true;
  m.skip_entrance = false;
  return m;
}

UpdateDialogResult update_dialog_show(Region& root, rt::KitId id, std::string_view running_version, bool automatic,
                                      const UpdateState& snapshot, const UpdaterTexts& texts) {
  UpdateDialogResult out;
  // A named local, because update_dialog_modal takes it as a view and the description is used
  // until modal_show returns.
  const std::string subtitle = version_label(running_version);
  const oc::ModalSpec desc = update_dialog_modal(root.ctx(), id, subtitle, snapshot, texts);
  bool close_clicked = false;
  // Both callbacks capture locals by reference and write to `out` and `close_clicked`, so they
  // must run before this function returns.
  const oc::ModalContent body = [&](Region& region) {
    return update_dialog_body(region, id, running_version, automatic, snapshot, texts, out.actions);
  };
  const oc::ModalContent footer = [&](Region& region) {
    return update_dialog_footer(region, snapshot, texts, desc.header.close_label, out.actions, close_clicked);
  };
  const oc::ModalResult r = oc::modal_show(desc, root, body, &footer);
  // Read after modal_show, when the footer has had its chance to set the flag; either way of
  // closing counts.
  out.closed = r.close_requested || close_clicked;
  return out;
}

}  // namespace update_kit::ui
