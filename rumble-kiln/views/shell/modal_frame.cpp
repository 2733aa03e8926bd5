/*
 * Lays out and draws the shell's modal dialogs: scrim, shadow, card, header and a scrolling body,
 * and reports when the user asks to close. show_modal_frame sizes the card from the spec and the
 * screen, then draws the contents through the panel function it is given. The body's height is
 * known only after it has run, so it is kept in the context's memory and used for the next pass's
 * layout. Fill and shadow are painted late into slots reserved early, for the same reason. The
 * frame does not close itself; the caller acts on close_requested.
 */
#include "rumble-kiln/views/shell/modal_frame.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace prim = orvix_kit::primitives;
using orvix_kit::theme::ThemeTokens;

namespace {

constexpr float kCardRadius = 12.0f;
constexpr float kTitleSize = 15.5f;
constexpr float kSubtitleSize = 12.0f;
constexpr float kBadge = 30.0f;

struct CardColours {
  prim::Colour fill;
  prim::Colour divider;
  prim::Colour header;
};

CardColours card_colours(const ThemeTokens& t) {
  // The light theme uses its tokens as they are; the dark one blends neighbouring tokens for all
  // three colours.
  if (!t.dark) return {t.surface, t.border, t.raised};
  return {prim::colour_lerp(t.background, t.surface, 0.48f), prim::colour_lerp(t.border, t.raised, 0.30f),
          prim::colour_lerp(t.raised, t.surface, 0.24f)};
}

// The header band: badge, title over subtitle, close button. Returns its
// height and whether the close button was clicked.
std::pair<float, bool> paint_header(const ModalSpec& desc, Region& win, Rect card, const CardColours& colours,
                                    const ThemeTokens& t, const rt::KitPainter& p) {
  rt::KitContext& ctx = win.ctx();
  const float left = card.min.x + 20.0f;
  const float right = card.max.x - 16.0f;
  const float top = card.min.y + 15.0f;
  // A badge needs both an icon and a tone from 0 to 4, so a larger tone means no badge.
  const bool badge = desc.icon_badge_tone <= 4 && desc.icon != orvix_kit::icons::kNoIcon;
  const float text_x = badge ? left + kBadge + 12.0f : left;
  const float close_w = desc.close_button ? 30.0f + 8.0f : 0.0f;
  // For a card from 0 to 480 with badge and close button, the text starts at 62 and gets 464 - 38
  // - 62 = 364. The floor of 40 keeps a very narrow card from giving a negative width.
  const float text_w = std::max(right - close_w - text_x, 40.0f);
  const rt::Vec2 title = kc::overlay_text_size(ctx, desc.title, kTitleSize, text_w, kc::OverlayFace::strong);
  const rt::Vec2 sub =
      desc.subtitle.empty() ? rt::Vec2{} : kc::overlay_text_size(ctx, desc.subtitle, kSubtitleSize, text_w);
  const float text_h = title.y + (desc.subtitle.empty() ? 0.0f : 3.0f + sub.y);
  // The tallest of text, badge and button sets the band, and the others are centred in it. A title
  // 18 high over a subtitle of 15 makes 36 of text and a band of 15 + 36 + 13 = 64.
  const float content_h = std::max({text_h, badge ? kBadge : 0.0f, desc.close_button ? 30.0f : 0.0f});
  const float height = 15.0f + content_h + 13.0f;
  // Only the top corners are rounded, to follow the card; the lower edge meets the divider.
  p.fill_rect(Rect{card.min, {card.max.x, card.min.y + height}}, rt::CornerRadiusF{kCardRadius, kCardRadius, 0, 0},
              colours.header);
  if (badge) {
    kc::overlay_badge(win, "header-badge", {left, top + (content_h - kBadge) * 0.5f}, desc.icon, desc.icon_badge_tone,
                      kBadge);
  }
  const float text_y = top + (content_h - text_h) * 0.5f;
  kc::overlay_text(win, {text_x, text_y}, desc.title, kTitleSize, t.text, text_w, kc::OverlayFace::strong);
  if (!desc.subtitle.empty()) {
    kc::overlay_text(win, {text_x, text_y + title.y + 3.0f}, desc.subtitle, kSubtitleSize, t.muted, text_w);
  }
  bool closed = false;
  if (desc.close_button) {
    const float cy = top + content_h * 0.5f;
    closed = kc::overlay_close_button(win, "header-close", Rect{{right - 30.0f, cy - 15.0f}, {right, cy + 15.0f}},
                                      desc.close_label);
  }
  return {height, closed};
}

// The body's scroll offset, moved by the wheel while the pointer is over it.
float body_scroll(rt::KitContext& ctx, KitId id, Rect view, float content_h) {
  // The key comes from the dialog's id, so each dialog keeps its own scroll position.
  const KitId key = rt::kit_id(id, "modal-body");
  float offset = ctx.memory().load_or<float>(key, 0.0f);
  const float max_offset = std::max(content_h - view.height(), 0.0f);
  if (ctx.input().pointer && view.contains(*ctx.input().pointer)) {
    for (const rt::InputEvent& e : ctx.input().events) {
      if (const auto* w = std::get_if<rt::WheelEvent>(&e)) {
        // A line counts as 24 points and other units are taken as they come. The sign is turned
        // round: at offset 50, a delta of -2 lines gives 98.
        offset -= w->unit == rt::WheelUnit::lines ? w->delta.y * 24.0f : w->delta.y;
      }
    }
  }
  // Clamped on every call, not just after a wheel event, so content that shrinks pulls the offset
  // back: at offset 200 in a view of 300, content falling to 350 leaves 50.
  offset = std::clamp(offset, 0.0f, max_offset);
  ctx.memory().store(key, offset);
  return offset;
}

}  // namespace

ModalCardSize modal_card_size(const ModalSpec& desc, rt::Vec2 screen) {
  ModalCardSize s;
  s.placement = kc::modal_safe_rect_for(screen);
  const float pw = s.placement.width();
  const float ph = s.placement.height();
  // NaN asks for the full width. It has to be tested first, because std::min with NaN as its first
  // argument returns NaN.
  s.width = std::isnan(desc.preferred_width) ? pw : std::min(desc.preferred_width, pw);
  // At least 180 wide, or the whole placement if that is narrower: a preferred 100 becomes 180 in
  // a placement of 400, and 150 in one of 150.
  s.width = std::max(s.width, std::min(pw, 180.0f));
  float limit = ph;
  // No maximum and a NaN maximum both mean the full placement height; the next step applies a
  // floor of 120 in the same way.
  if (desc.max_height) limit = std::isnan(*desc.max_height) ? ph : std::min(*desc.max_height, ph);
  s.height_limit = std::max(limit, std::min(ph, 120.0f));
  s.inner_width = std::max(s.width - 40.0f, 40.0f);
  return s;
}

namespace {

// The card's fill goes under the contents once their height is known.
Rect draw_tinted_panel(Region& area, const TintedPanel& panel, const TintedContent& content) {
  const rt::KitPainter p = area.painter();
  // Reserved before the content runs, which is what puts the later fill beneath it.
  rt::PaintSlot fill(p.draw_list());
  const float used = content ? std::max(content(area, panel), 0.0f) : 0.0f;
  // The card is as high as its contents but stops at the panel's limit: 500 used in a panel of 400
  // gives 400.
  const Rect card{panel.top.min, {panel.top.max.x, std::min(panel.top.min.y + used, panel.top.max.y)}};
  const float r = panel.rounding;
  fill.fill([&] { p.fill_rect(card, rt::CornerRadiusF{r, r, r, r}, panel.fill); });
  fill.close();
  return card;
}

// The area's opacity is the fade clamped to 0..1 (a fade that is not finite
// leaves it as it is); then the tinted panel.
Rect tinted_panel_framer(Region& area, float fade, TintedPanelDraw tinted_panel, const TintedPanel& panel,
                         const TintedContent& content) {
  const orvix_kit::dialogs::surface::VertexFade faded(area.painter().draw_list());
  const Rect card = tinted_panel(area, panel, content);
  // std::clamp would let NaN through, hence the separate test.
  if (std::isfinite(fade)) faded.apply(std::clamp(fade, 0.0f, 1.0f));
  return card;
}

}  // namespace

// The three panel functions draw alike; each layer function at the end of the file passes its own
// one to show_modal_frame.
Rect draw_tinted_panel_a(Region& area, const TintedPanel& panel, const TintedContent& content) {
  return draw_tinted_panel(area, panel, content);
}

Rect draw_tinted_panel_b(Region& area, const TintedPanel& panel, const TintedContent& content) {
  return draw_tinted_panel(area, panel, content);
}

Rect draw_tinted_panel_c(Region& area, const TintedPanel& panel, const TintedContent& content) {
  return draw_tinted_panel(area, panel, content);
}

ModalFrameResult show_modal_frame(const ModalSpec& desc, Region& root, const ModalBody& body,
                                  TintedPanelDraw tinted_panel) {
  rt::KitContext& ctx = root.ctx();
  const ThemeTokens t = orvix_kit::theme::theme_tokens_for(ctx);
  const ModalCardSize size = modal_card_size(desc, ctx.input().screen_size);
  const CardColours colours = card_colours(t);
  const orvix_kit::dialogs::motion::ModalMotion m = orvix_kit::dialogs::motion::modal_enter_motion(ctx, desc.id, false);

  ModalFrameResult result;
  // The real height is not known yet, so the area starts at no more than 200 and is given the
  // finished card by settle below.
  orvix_kit::dialogs::surface::SurfaceArea area(root, rt::kit_id(desc.id, "dialog"),
                                                {size.width, std::min(size.height_limit, 200.0f)}, {0.0f, m.slide});
  // Asks for this pass to be thrown away, since the body may not have been measured yet. The pass
  // index test keeps the repeated pass from asking again.
  if (desc.measure_first && ctx.pass_index() == 0) {
    ctx.request_discard("measure startup dialog before presenting the workspace");
  }
  Region& win = area.region();
  const rt::KitPainter p = win.painter();
  const rt::Vec2 screen = ctx.input().screen_size;
  // The scrim and the shadow reach beyond the dialog's area, so clipping is widened to the screen
  // until the matching pop below.
  rt::push_clip_rect({{0.0f, 0.0f}, screen}, false);
  kc::paint_viewport_scrim(ctx, p, t.dark, m.scrim_opacity);

  const Rect panel = area.panel();
  // Reserved after the scrim and before the card, so the shadow lies between them although it is
  // painted once the card's height is known.
  rt::PaintSlot shadow(p.draw_list());
  const TintedPanel tinted{Rect{panel.min, {panel.min.x + size.width, panel.min.y + size.height_limit}}, colours.fill,
                           colours.header, colours.divider, kCardRadius};
  // Run by the panel function, not here. It writes the close request into result by reference and
  // returns the height that becomes the card's.
  const TintedContent contents = [&](Region& r, const TintedPanel& tp) {
    const auto [header_h, closed] = paint_header(desc, r, tp.top, colours, t, p);
    result.close_requested = closed;
    float y = tp.top.min.y + header_h;
    p.line_segment({tp.top.min.x, y + 0.5f}, {tp.top.max.x, y + 0.5f}, rt::Stroke{1.0f, tp.divider});
    y += 1.0f;

    // Body: margins 20/20/16/20 around the scroll area, which is at most as
    // high as the card's limit leaves.
    const float view_max = std::max(0.0f, size.height_limit - header_h - 36.0f - 3.0f);
    const KitId measured_key = rt::kit_id(desc.id, "modal-body-height");
    // The height found by an earlier pass. On a dialog's first pass it is 0, so the view has no
    // height until the body has run once.
    const float measured = ctx.memory().load_or<float>(measured_key, 0.0f);
    const float view_h = std::min(measured, view_max);
    const Rect view{{tp.top.min.x + 20.0f, y + 16.0f}, {tp.top.min.x + 20.0f + size.inner_width, y + 16.0f + view_h}};
    float used = 0.0f;
    {
      const float offset = body_scroll(ctx, desc.id, view, measured);
      kc::ClipScope clip(p, view);
      // Scrolling moves the whole content region up under a fixed clip. The region is at least
      // view_max high, so a body that has grown has room to lay itself out.
      Region content = r.child("modal-body", Rect{{view.min.x, view.min.y - offset},
                                                  {view.max.x, view.min.y - offset + std::max(view_max, measured)}});
      if (body) used = std::max(body(content), 0.0f);
    }
    // The half point of tolerance keeps tiny layout differences from requesting repaints for ever.
    if (std::fabs(used - measured) > 0.5f) {
      ctx.memory().store(measured_key, used);
      ctx.request_repaint();
    }
    // Header, divider, margins and view together: a header of 64 and a view of 200 give 64 + 1 +
    // 16 + 200 + 20 = 301.
    return view.max.y + 20.0f - tp.top.min.y;
  };
  const Rect card = tinted_panel_framer(win, m.surface_opacity, tinted_panel, tinted, contents);
  // The edge is painted outside the faded panel, so it needs the fade itself; a value that is not
  // finite counts as fully opaque.
  const float fade = std::isfinite(m.surface_opacity) ? std::clamp(m.surface_opacity, 0.0f, 1.0f) : 1.0f;
  const rt::CornerRadiusF r12{kCardRadius, kCardRadius, kCardRadius, kCardRadius};
  shadow.fill([&] {
    if (auto s = kc::surface_shadow_paint(12, t.dark, m.spring)) {
      p.feathered_rect(card.translated({0.0f, static_cast<float>(s->offset_y)}), r12, s->blur, s->colour);
    }
  });
  shadow.close();
  kc::surface_edge_paint(p, card, 12, t, fade);
  rt::pop_clip_rect();
  area.settle(card);
  result.card = card;

  // While a popup is open, neither Escape nor a click on the scrim closes the dialog behind it.
  const bool popup = area.popup_open();
  // Consuming the key comes last in the condition, so Escape is taken from the input only when
  // this dialog will act on it.
  if (area.topmost() && desc.escape_closes && !popup && rt::consume_escape_key(ctx)) result.close_requested = true;
  if (area.remembered() && area.topmost() && desc.scrim_closes && !popup &&
      kc::modal_scrim_dismiss(ctx, desc.id, area.backdrop(), card)) {
    result.close_requested = true;
  }
  return result;
}

ModalFrameResult settings_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body) {
  return show_modal_frame(desc, root, body, draw_tinted_panel_b);
}

ModalFrameResult save_voice_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body) {
  return show_modal_frame(desc, root, body, draw_tinted_panel_a);
}

ModalFrameResult shell_modal_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body) {
  return show_modal_frame(desc, root, body, draw_tinted_panel_c);
}

}  // namespace rumble_kiln::views::shell
