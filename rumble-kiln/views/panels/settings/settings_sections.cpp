#include "rumble-kiln/views/panels/settings/settings_sections.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/select.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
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

constexpr float kRowGap = 8.0f;
constexpr float kCardGap = 6.0f;

// Lays pieces out one under the other from the region's top left, `gap`
// points apart; each piece draws at the top left of the region it is given.
class Column {
 public:
  explicit Column(Region& region, float gap) : region_(region), top_(region.rect().min.y), y_(top_), gap_(gap) {}

  template <class Draw>
  ControlResponse add(std::string_view salt, Draw&& draw) {
    if (count_++ > 0) y_ += gap_;
    const rt::Rect outer = region_.rect();
    Region piece = region_.child(salt, rt::Rect{{outer.min.x, y_}, {outer.max.x, std::max(outer.max.y, y_)}});
    const ControlResponse r = draw(piece);
    y_ = std::max(y_, r.rect.max.y);
    return r;
  }
  void space(float points) { y_ += points; }
  float used() const { return y_ - top_; }
  rt::Rect rect() const { return {region_.rect().min, {region_.rect().max.x, y_}}; }

 private:
  Region& region_;
  float top_;
  float y_;
  float gap_;
  int count_ = 0;
};

ControlResponse separator(Region& r) { return kc::separator_line_paint(r); }

// The response of a group of pieces: the space they took.
ControlResponse spanning(rt::Rect rect) {
  ControlResponse r;
  r.rect = rect;
  return r;
}

std::vector<kc::Segment> segments_of(const std::vector<std::string>& labels,
                                     const std::vector<kc::IconId>& icons = {}) {
  std::vector<kc::Segment> out;
  for (std::size_t i = 0; i < labels.size(); ++i)
    out.push_back({labels[i], i < icons.size() ? icons[i] : kc::kNoIcon, true});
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
                                               const std::vector<std::string>& labels, std::size_t selected,
                                               ControlResponse& row) {
  std::size_t selection = selected;
  const std::vector<kc::Segment> segments = segments_of(labels);
  row = kc::settings_row_stacked(region, orvix_kit::theme::current_theme_tokens(region), icon, label, hint,
                                 segmented(id, std::max(region.rect().width(), 0.0f), selection, segments));
  if (selection == selected || selection >= labels.size()) return std::nullopt;
  return selection;
}

// The control of a device row: a select at most 300 wide with the system
// default first; a new choice queues the device (none for the default).
enum class Direction { input, output };

ControlResponse device_row(Region& region, Direction direction, const std::optional<std::string>& requested,
                           std::span<const std::string> names, application::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  const bool input = direction == Direction::input;
  const kc::IconId icon = input ? 128 : 122;
  const std::vector<DeviceOption> built = build_device_options(
      names, product_catalog_lookup(language, input ? "System default input" : "System default output"),
      product_catalog_lookup(language, "Follow the OS"));
  std::vector<kc::SelectOption> options;
  options.reserve(built.size());
  for (const DeviceOption& o : built) options.push_back(kc::SelectOption{.detail = o.detail, .label = o.label});
  std::size_t index = selected_device_index(requested, names);
  const float row_width = region.rect().width();
  return kc::settings_row(
      region, icon, product_catalog_lookup(language, input ? "Input" : "Output"), std::nullopt, [&](Region& cell) {
        kc::KitSelect select;
        select.id_salt = rt::kit_id(input ? "audio-input" : "audio-output");
        select.width = std::max(std::min(row_width, 300.0f), 72.0f);
        select.placeholder = std::string(product_catalog_lookup(language, "System default"));
        select.icon = icon;
        Region room = cell.child("select", {cell.rect().min, {cell.rect().min.x + *select.width, cell.rect().max.y}});
        const ControlResponse r = kc::select_clamped_index(select, room, index, options);
        if (r.changed) {
          std::optional<std::string> device = device_choice(index, names);
          if (input) {
            application::queue_action(actions, application::action::SetInputDevice{std::move(device)});
          } else {
            application::queue_action(actions, application::action::SetOutputDevice{std::move(device)});
          }
        }
        return r;
      });
}

// A fixed text in place of a control: 12 points, muted, not interactive.
kc::SettingsControlFn fixed_text(std::string_view text) {
  return [text](Region& cell) {
    const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(cell);
    const rt::Rect rect = kc::allocate_in(cell, {kc::text_width(text, 12.0f), kc::text_line_height(12.0f)});
    ControlResponse r = kc::control_interact(cell, rt::kit_id(cell.id(), "fixed-text"), rect, kc::kSenseHover);
    kc::describe_control(cell.ctx(), r, rt::A11yRole::label, text);
    kc::paint_text(cell.painter(), rect.min, kc::TextStyle{12.0f}, t.muted, text);
    return r;
  };
}

}  // namespace

ControlResponse draw_input_device_row(Region& region, const application::AudioSettings& requested,
                                      const application::audio::AudioDeviceLists& devices,
                                      application::ActionQueue& actions) {
  return device_row(region, Direction::input, requested.input_device, devices.inputs, actions);
}

ControlResponse draw_output_device_row(Region& region, const application::AudioSettings& requested,
                                       const application::audio::AudioDeviceLists& devices,
                                       application::ActionQueue& actions) {
  return device_row(region, Direction::output, requested.output_device, devices.outputs, actions);
}

ControlResponse draw_sample_rate_row(Region& region, const application::AudioSettings& requested,
                                     application::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  ControlResponse row;
  const auto chosen = stacked_segment_row(region, 177, product_catalog_lookup(language, "Sample rate"),
                                          product_catalog_lookup(language, "Audio interface clock."), "audio-rate",
                                          sample_rate_labels(language), sample_rate_index(requested.sample_rate), row);
  if (chosen) application::queue_action(actions, application::action::SetSampleRate{kSampleRates[*chosen]});
  return row;
}

ControlResponse draw_buffer_latency_row(Region& region, const application::AudioSettings& requested,
                                        application::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  const std::string hint = buffer_latency_hint(language, requested.sample_rate, requested.buffer_frames);
  ControlResponse row;
  const auto chosen = stacked_segment_row(region, 183, product_catalog_lookup(language, "Buffer"), hint, "audio-buffer",
                                          buffer_size_labels(), buffer_size_index(requested.buffer_frames), row);
  if (chosen) application::queue_action(actions, application::action::SetBufferFrames{kBufferSizes[*chosen]});
  return row;
}

ControlResponse draw_running_audio_chip(Region& region, const application::AudioSettings& requested,
                                        const std::optional<application::AppliedAudio>& running) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  const std::optional<std::string> text = running_audio_text(language, requested, running);
  if (!text) return spanning(kc::allocate_in(region, {0.0f, 0.0f}));
  constexpr float kPadX = 10.0f;
  constexpr float kPadY = 6.0f;
  constexpr float kSlot = 13.0f;
  constexpr float kGap = 6.0f;
  const kc::TextStyle style{11.0f};
  const float room = std::max(region.rect().width() - 2.0f * kPadX - kSlot - kGap, 24.0f);
  // A long device name is cut to the dialog's width, never wrapped.
  const std::string shown = kc::fit_text_to_width(*text, style, room);
  const float text_h = kc::text_line_height(style.size);
  const float inner_h = std::max(kSlot, text_h);
  const rt::Rect rect =
      kc::allocate_in(region, {2.0f * kPadX + kSlot + kGap + kc::text_width(shown, style), 2.0f * kPadY + inner_h});
  ControlResponse r =
      kc::control_interact(region, rt::kit_id(region.id(), "rk-running-audio-chip"), rect, kc::kSenseHover);
  kc::describe_control(region.ctx(), r, rt::A11yRole::label, *text);
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::KitPainter p = region.painter();
  p.fill_rect(rect, rt::CornerRadiusF{7, 7, 7, 7}, t.background);
  const float cy = rect.centre().y;
  const rt::Vec2 c{rect.min.x + kPadX + kSlot * 0.5f, cy};
  kc::paint_control_icon(p, 102, {{c.x - 6.25f, c.y - 6.25f}, {c.x + 6.25f, c.y + 6.25f}}, t.accent_strong);
  kc::paint_text(p, {rect.min.x + kPadX + kSlot + kGap, cy - text_h * 0.5f}, style, t.muted, shown);
  return r;
}

ControlResponse draw_host_audio_row(Region& region) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  return kc::settings_row(
      region, 165, product_catalog_lookup(language, "Audio engine"),
      product_catalog_lookup(language,
                             "Managed by the host application. Device, sample rate and buffer size follow the host."),
      fixed_text(product_catalog_lookup(language, "Host-managed")));
}

ControlResponse draw_appearance_section(Region& region, state::PackedAppearance appearance,
                                        application::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  std::size_t theme = theme_index(appearance);
  std::size_t accent = accent_index(appearance);
  const std::size_t theme_before = theme;
  const std::size_t accent_before = accent;
  const std::vector<kc::Segment> themes =
      segments_of({std::string(i18n::kit_catalog_lookup(language, "appearance.system")),
                   std::string(i18n::kit_catalog_lookup(language, "appearance.light")),
                   std::string(i18n::kit_catalog_lookup(language, "appearance.dark"))},
                  {202, 200, 201});
  const std::vector<kc::Segment> accents = segments_of({std::string(product_catalog_lookup(language, "Teal")),
                                                        std::string(product_catalog_lookup(language, "Blue")),
                                                        std::string(product_catalog_lookup(language, "Amber")),
                                                        std::string(product_catalog_lookup(language, "Graphite"))});
  const float width = std::min(std::max(region.rect().width(), 0.0f), 300.0f);
  Column column(region, kRowGap);
  column.add("theme-row", [&](Region& r) {
    return kc::settings_row(r, 202, product_catalog_lookup(language, "Theme"), std::nullopt,
                            segmented("theme-appearance", width, theme, themes));
  });
  column.add("theme-separator", separator);
  column.add("accent-row", [&](Region& r) {
    return kc::settings_row(r, 99, product_catalog_lookup(language, "Accent"), std::nullopt,
                            segmented("theme-accent", width, accent, accents));
  });
  if (theme != theme_before || accent != accent_before) {
    const state::PackedAppearance next = appearance_with(appearance, theme, accent);
    if (next != appearance) application::queue_action(actions, application::action::SetAppearance{next});
  }
  return spanning(column.rect());
}

ControlResponse draw_language_row(Region& region) {
  if (!orvix_kit::runtime::host_language_locked(region.ctx())) {
    return kc::language_select_row(region, "settings-language");
  }
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  return kc::settings_row(region, 196, i18n::kit_catalog_lookup(language, "language.label"),
                          product_catalog_lookup(language, "Synchronized with the host software."),
                          fixed_text(product_catalog_lookup(language, "Follows host app")));
}

float settings_audio_section(Region& region, const SettingsView& view, application::ActionQueue& actions) {
  Column column(region, kRowGap);
  if (view.embedded) {
    column.add("audio-engine", draw_host_audio_row);
    return column.used();
  }
  column.add("input", [&](Region& r) { return draw_input_device_row(r, view.requested, view.devices, actions); });
  column.add("input-separator", separator);
  column.add("output", [&](Region& r) { return draw_output_device_row(r, view.requested, view.devices, actions); });
  column.add("output-separator", separator);
  column.add("rate", [&](Region& r) { return draw_sample_rate_row(r, view.requested, actions); });
  column.add("rate-separator", separator);
  column.add("buffer", [&](Region& r) { return draw_buffer_latency_row(r, view.requested, actions); });
  if (view.running) {
    column.add("running", [&](Region& r) { return draw_running_audio_chip(r, view.requested, view.running); });
  }
  return column.used();
}

float settings_appearance_section(Region& region, state::PackedAppearance appearance,
                                  application::ActionQueue& actions) {
  Column column(region, kRowGap);
  column.add("appearance", [&](Region& r) { return draw_appearance_section(r, appearance, actions); });
  column.add("language-separator", separator);
  column.add("language", draw_language_row);
  return column.used();
}

float draw_settings_sections(Region& region, const SettingsView& view, application::ActionQueue& actions) {
  const CatalogLanguage language = dialogs::interface_language(region.ctx());
  Column column(region, kRowGap);
  const auto section = [&](std::string_view salt, std::string_view title, kc::IconId icon,
                           const kc::CardContentFn& content) {
    column.add(salt, [&](Region& r) {
      Column headed(r, kRowGap);
      headed.add("heading", [&](Region& h) {
        return kc::panel_row_show(h, kc::PanelRow{.title = std::string(title), .icon = icon});
      });
      headed.add("card", [&](Region& c) { return kc::panel_card(c, content); });
      return spanning(headed.rect());
    });
  };
  section("audio", product_catalog_lookup(language, "Audio"), 116,
          [&](Region& r) { return settings_audio_section(r, view, actions); });
  column.space(kCardGap);
  section("appearance", i18n::kit_catalog_lookup(language, "appearance.label"), 98,
          [&](Region& r) { return settings_appearance_section(r, view.appearance, actions); });
  column.space(kCardGap);
  section("about", product_catalog_lookup(language, "About"), 132,
          [&](Region& r) { return dialogs::draw_about_version_row(r, actions).rect.height(); });
  return column.used();
}

}  // namespace rumble_kiln::views::panels::settings
