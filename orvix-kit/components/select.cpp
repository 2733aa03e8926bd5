/*
 * Shows a trigger with the current choice and, while open, a popup list to pick from, optionally
 * narrowed by a search field. select_show handles the trigger, settles whether the popup is open,
 * paints the trigger, sizes and places the popup, then lets popup_body change the caller's
 * selection. The open state itself lives in ImGui's popup stack; SelectMemory keeps what is needed
 * across frames to tell a closing press from an opening click. body_height predicts the height
 * that popup_body will fill, so the two must change together.
 */
#include "orvix-kit/components/select.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/components/field_geometry.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/components/search_field.hpp"
#include "orvix-kit/components/search_match.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadius;
using runtime::CornerRadiusF;
using runtime::Stroke;
using runtime::StrokeKind;

// The wanted width, 180 by default, is capped by the available one and raised to at least 72. If
// one of the two is NaN the other is used; if the result is still not finite it becomes 180. So
// 300 wanted in 250 available gives 250, and 300 in 50 gives 72.
float select_trigger_width(std::optional<float> width, float available) {
  const float want = width.value_or(180.0f);
  float w = std::isnan(want) ? available : std::min(available, want);
  if (std::isnan(w)) w = want;
  if (!std::isfinite(w)) w = 180.0f;
  return std::max(w, 72.0f);
}

// The popup is at least 220 wide by default, so a 180 px trigger gets a 220 px list. The cap
// leaves 12 px at either side of the screen, matching the clamp in select_show; a width that is
// not finite takes the cap.
float select_popup_width(std::optional<float> popup_width, float trigger_width, float screen_width) {
  const float want = popup_width.value_or(std::max(trigger_width, 220.0f));
  const float cap = std::max(screen_width - 24.0f, 140.0f);
  return std::isfinite(want) ? std::min(want, cap) : cap;
}

// Moves within nav, which holds option indices, and wraps at both ends. A current value that is
// absent or not in nav enters at the front for a forward step and at the back for a backward one.
// With nav {1, 3, 4} and current 1, step -1 gives (0 - 1 + 3) % 3 = 2, that is option 4; adding n
// keeps the remainder from being negative.
std::optional<std::size_t> select_step(std::span<const std::size_t> nav, std::optional<std::size_t> current, int step) {
  if (nav.empty()) return std::nullopt;
  const auto at = current ? std::find(nav.begin(), nav.end(), *current) : nav.end();
  if (at == nav.end()) return step >= 0 ? nav.front() : nav.back();
  const auto n = static_cast<long>(nav.size());
  const long pos = ((at - nav.begin()) + step % n + n) % n;
  return nav[static_cast<std::size_t>(pos)];
}

KitId select_id(const Region& region, KitId id_salt) { return runtime::kit_id(region.id(), id_salt); }

namespace {

// select_show and select_popup_open must reach the same popup, so both derive its id here from the
// id that select_id returns.
ImGuiID popup_imgui_id(KitId select) { return runtime::imgui_id(runtime::kit_id(select, "popup")); }

constexpr float kRowGap = 2.0f;
// Eight plain rows need 8 * 28 + 7 * 2 = 238 and fit; nine need 268, so the list scrolls.
constexpr float kListMaxHeight = 256.0f;
constexpr float kPopupMargin = 5.0f;

// body_height and popup_body both take row heights from here, which keeps the popup's size in step
// with its rows.
float row_height(const SelectOption& o) { return o.detail ? 40.0f : 28.0f; }

// Closes the popup together with those stacked above it, without handing focus back to the window
// beneath. A popup that is not in the stack is left alone, so callers need not check first.
void close_popup(ImGuiID id) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
    if (g.OpenPopupStack[i].PopupId == id) {
      ImGui::ClosePopupToLevel(i, false);
      return;
    }
  }
}

struct SelectMemory {
  // Lets the next frame recognise a popup that the toolkit closed before select_show ran.
  bool open_last_frame = false;
  bool press_closed = false;  // a press on the trigger closed the popup; its click must not reopen it
  friend constexpr bool operator==(const SelectMemory&, const SelectMemory&) = default;
};

// The option row: hover / focus / selection fills, accent bar, icon, label,
// detail and check mark.
bool option_row(Region& list, const ThemeTokens& t, KitId select, std::size_t index, const SelectOption& o, Rect rect,
                bool chosen) {
  KitContext& ctx = list.ctx();
  const KitId id = runtime::kit_id(runtime::kit_id(select, "option"), index);
  Region disabled = region_disabled_child(list, "disabled-option");
  Region& where = o.enabled ? list : disabled;
  ControlResponse r = control_interact(where, id, rect, kSenseClick | kSenseFocusable);
  describe_control(ctx, r, runtime::A11yRole::selectable_label, o.label, chosen);
  const runtime::KitPainter base = list.painter();
  const runtime::KitPainter p = o.enabled ? base : base.with_opacity(kDisabledOpacity);
  const float left = rect.min.x, right = rect.max.x, cy = rect.centre().y;
  float x = left + 8.0f;
  const float text_left = o.icon != kNoIcon ? x + 22.0f : x;
  // The 24 px at the right are kept for the check mark, whether or not this row is chosen, so
  // labels are cut at the same place in all rows.
  const float avail = std::max(right - 24.0f - text_left, 8.0f);
  const bool too_wide = text_width(o.label, 13.0f) > avail || (o.detail && text_width(*o.detail, 11.0f) > avail);
  if (too_wide) attach_hover_text(list, r, o.detail ? o.label + "\n" + *o.detail : o.label);
  // Only the painting is skipped for a row scrolled out of view; its interaction and accessibility
  // description above have already run.
  if (rect_visible(p, rect)) {
    ClipScope clip(p, rect);
    const bool focus = shows_focus(ctx, r);
    const CornerRadiusF r6{6, 6, 6, 6};
    // Hover or focus replaces the fainter chosen fill and its accent bar. The chosen row still
    // stands out by its text colour and check mark.
    if (r.hovered || focus) {
      p.fill_rect(rect, r6, t.accent_tint);
    } else if (chosen) {
      p.fill_rect(rect, r6, primitives::colour_scaled(t.accent_tint, 0.55f));
      const float h = std::max(rect.height() - 10.0f, 8.0f);
      p.fill_rect({{left + 1.25f, cy - h * 0.5f}, {left + 3.75f, cy + h * 0.5f}}, {2, 2, 2, 2}, t.accent);
    }
    if (focus) p.stroke_rect(rect.expanded(-0.5f), {5, 5, 5, 5}, Stroke{1.0f, t.accent}, StrokeKind::inside);
    const Colour content = chosen ? t.accent_strong : t.text;
    if (o.icon != kNoIcon) {
      paint_control_icon(p, o.icon, {{x, cy - 7.5f}, {x + 15.0f, cy + 7.5f}}, content);
      x += 22.0f;
    }
    {
      ClipScope text_clip(p, {{x, rect.min.y}, {right - 24.0f, rect.max.y}});
      if (o.detail) {
        paint_text(p, {x, rect.min.y + 5.0f}, 13.0f, content, o.label);
        paint_text(p, {x, rect.min.y + 22.0f}, 11.0f, t.muted, *o.detail);
      } else {
        paint_text(p, {x, cy - 6.5f}, 13.0f, content, o.label);
      }
    }
    if (chosen) {
      paint_control_icon(p, 131, {{right - 13.0f - 7.25f, cy - 7.25f}, {right - 13.0f + 7.25f, cy + 7.25f}},
                         t.accent_strong);
    }
  }
  if (r.clicked && o.enabled) {
    widget_activated(where, r);
    return true;
  }
  return false;
}

// changed covers the selection alone: typing in the search field is not reported through it. close
// asks select_show to close the popup, which it does after the body has been drawn.
struct BodyResult {
  bool changed = false;
  bool close = false;
};

// The popup body at the body region's top left: search field, keyboard
// steps, the option list in its scroll area or the empty text.
BodyResult popup_body(Region& body, const KitSelect& s, const ThemeTokens& t, KitId select, bool just_opened,
                      std::optional<std::size_t>& selection, std::span<const SelectOption> options,
                      i18n::CatalogLanguage language) {
  KitContext& ctx = body.ctx();
  BodyResult out;
  const float width = body.rect().width();
  float y = body.rect().min.y;
  PreparedQuery query;
  if (s.filter) {
    y += 2.0f;
    SearchField field;
    field.width = std::max(width - 4.0f, 72.0f);
    field.id_salt = runtime::kit_id(select, "search");
    field.query = s.filter->query;
    field.placeholder = s.filter->placeholder;
    field.clear_label = s.clear_label.value_or(std::string(i18n::kit_catalog_lookup(language, "search.clear")));
    field.size = SizeVariant::small;
    Region fr = body.child("search-row", {{body.rect().min.x, y}, {body.rect().max.x, body.rect().max.y}});
    // The id must be computed from the same region and salt that search_field_show receives just
    // below, or the focus request would miss the editor.
    if (just_opened) ctx.request_focus(search_field_editor_id(search_field_id(fr, field.id_salt)));
    const SearchFieldResponse sr = search_field_show(field, fr);
    y = sr.response.rect.max.y + 3.0f;
    body.painter().line_segment({body.rect().min.x, y + 0.5f}, {body.rect().max.x, y + 0.5f}, Stroke{1.0f, t.border});
    y += 1.0f + 2.0f;
    // Read after the field has run, so this frame's typing already filters the list. Without a
    // query string the prepared query stays empty and all options match.
    if (s.filter->query != nullptr) query = prepare_search_query(*s.filter->query);
  }
  // Disabled options are listed but cannot be reached by keys, hence two lists. Both hold indices
  // into options, not row positions.
  std::vector<std::size_t> visible;
  std::vector<std::size_t> navigable;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const SelectOption& o = options[i];
    const SearchItem item{o.label, o.detail ? std::optional<std::string_view>(*o.detail) : std::nullopt};
    if (!search_item_matches(query, item)) continue;
    visible.push_back(i);
    if (o.enabled) navigable.push_back(i);
  }
  std::optional<std::size_t> stepped;
  if (!navigable.empty()) {
    if (runtime::consume_enter_key(ctx)) {
      // Enter confirms the current selection if it is still listed and enabled, otherwise the
      // first such option. With navigable {1, 3} and selection 4, it picks 1. The popup closes in
      // both cases, but changed is set just for the second.
      const bool current_ok = selection && std::find(navigable.begin(), navigable.end(), *selection) != navigable.end();
      const std::size_t pick = current_ok ? *selection : navigable.front();
      out.changed = selection != pick;
      selection = pick;
      out.close = true;
    } else {
      int step = 0;
      if (runtime::consume_plain_key(ctx, runtime::Key::ArrowDown))
        step = 1;
      else if (runtime::consume_plain_key(ctx, runtime::Key::ArrowUp))
        step = -1;
      if (step != 0) {
        // An arrow key changes the caller's selection at once and leaves the popup open. With a
        // single navigable option that is already selected, the step lands on it again and reports
        // no change.
        stepped = select_step(navigable, selection, step);
        if (stepped != selection) out.changed = true;
        selection = stepped;
      }
    }
  }
  if (visible.empty()) {
    const std::string text = s.empty_text.value_or(std::string(i18n::kit_catalog_lookup(language, "select.empty")));
    const float tw = text_width(text, 13.0f);
    paint_text(body.painter(), {body.rect().centre().x - tw * 0.5f, y + 8.0f}, 13.0f, t.muted, text);
    return out;
  }
  float content = 0.0f;
  for (const std::size_t i : visible) content += row_height(options[i]);
  // The early return above guarantees at least one visible row, so the subtraction cannot wrap.
  content += kRowGap * static_cast<float>(visible.size() - 1);
  const float list_h = std::min(content, kListMaxHeight);
  const Rect list_rect{{body.rect().min.x, y}, {body.rect().min.x + width, y + list_h}};
  ImGui::SetCursorScreenPos(ImVec2(list_rect.min.x, list_rect.min.y));
  const KitId scroll_id = runtime::kit_id(select, "options-scroll");
  ImGui::BeginChild(static_cast<ImGuiID>(runtime::imgui_id(scroll_id)), ImVec2(width, list_h), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings);
  // Read once, before the loop may call SetScrollY: a new scroll target takes effect in a later
  // frame, so all rows of this frame share one offset.
  const float scroll = ImGui::GetScrollY();
  Region list(ctx, scroll_id, list_rect, body.style_ptr(), &body);
  float oy = 0.0f;
  for (const std::size_t i : visible) {
    const float h = row_height(options[i]);
    const Rect row{{list_rect.min.x, list_rect.min.y + oy - scroll},
                   {list_rect.max.x, list_rect.min.y + oy - scroll + h}};
    // Scrolls just far enough to show the row reached by an arrow key. Plain rows are 30 px apart,
    // so the eleventh starts at 300; in a 256 px list at scroll 0 its end at 328 is out of view
    // and the new scroll is 328 - 256 = 72.
    if (stepped == i) {
      if (oy < scroll)
        ImGui::SetScrollY(oy);
      else if (oy + h > scroll + list_h)
        ImGui::SetScrollY(oy + h - list_h);
    }
    // The click that opened the list may end over an option laid over the
    // trigger; it picks nothing.
    if (option_row(list, t, select, i, options[i], row, selection == i) && !just_opened) {
      // Clicking the option that is already selected closes the popup without reporting a change.
      out.changed = out.changed || selection != i;
      selection = i;
      out.close = true;
    }
    oy += h + kRowGap;
  }
  // The rows are placed by hand, so ImGui does not know how tall they are together. A dummy item
  // of the full content height, starting at the scrolled top, gives the child its scroll range.
  ImGui::SetCursorScreenPos(ImVec2(list_rect.min.x, list_rect.min.y - scroll));
  ImGui::Dummy(ImVec2(width, content));
  ImGui::EndChild();
  return out;
}

// Adds up the same pieces as popup_body, ahead of time, because the window's size must be set
// before it begins. The search part is 2 + 24 + 3 + 1 + 2 = 32, where 24 stands for the small
// field's height. With a filter and three plain rows the result is 32 + 3 * 28 + 2 * 2 = 120; with
// no match the list part is 29.
float body_height(const KitSelect& s, std::span<const SelectOption> options) {
  PreparedQuery query;
  if (s.filter && s.filter->query != nullptr) query = prepare_search_query(*s.filter->query);
  float h = s.filter ? 2.0f + 24.0f + 3.0f + 1.0f + 2.0f : 0.0f;
  float list = 0.0f;
  int n = 0;
  for (const SelectOption& o : options) {
    const SearchItem item{o.label, o.detail ? std::optional<std::string_view>(*o.detail) : std::nullopt};
    if (!search_item_matches(query, item)) continue;
    list += row_height(o) + (n++ > 0 ? kRowGap : 0.0f);
  }
  return h + (n == 0 ? 8.0f + 13.0f + 8.0f : std::min(list, kListMaxHeight));
}

}  // namespace

// Looks through the whole popup stack, so the answer does not depend on which window or popup the
// caller is in. select_show tests its own level instead.
bool select_popup_open(KitId select) {
  return ImGui::IsPopupOpen(popup_imgui_id(select), ImGuiPopupFlags_AnyPopupLevel);
}

ControlResponse select_show(const KitSelect& s, Region& region, std::optional<std::size_t>& selection,
                            std::span<const SelectOption> options) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const KitId id = select_id(region, s.id_salt);
  const ImGuiID popup = popup_imgui_id(id);
  const bool enabled = region_enabled(region);
  const FieldSize sz = field_size(s.size, t, false);
  const float width = select_trigger_width(s.width, region.rect().width());
  const Rect rect = allocate_in(region, {width, sz.height});
  ControlResponse r = control_interact(region, id, rect, kSenseClick | kSenseFocusable);
  // Closes the list when the region becomes disabled while it is open; this has to precede the
  // IsPopupOpen test below.
  if (!enabled) close_popup(popup);

  runtime::KitLanguageMemory language_memory(ctx);
  const i18n::CatalogLanguage language = i18n::active_language_get(language_memory);
  // An index past the end of options counts as no choice: with three options and selection 5 the
  // trigger shows the placeholder. The caller's value is left as it is.
  const bool chosen = selection && *selection < options.size();
  const SelectOption* option = chosen ? &options[*selection] : nullptr;
  const std::string shown =
      option != nullptr ? option->label
                        : s.placeholder.value_or(std::string(i18n::kit_catalog_lookup(language, "select.prompt")));
  // The chosen option's own icon wins; the control's icon fills in when nothing is chosen or the
  // option has none.
  const IconId icon = option != nullptr && option->icon != kNoIcon ? option->icon : s.icon;
  describe_control(ctx, r, runtime::A11yRole::combo_box, shown);

  // A press on the trigger while the popup is open closes it (the toolkit
  // closes popups on a press outside them): its click must not reopen it.
  const KitId memory_key = runtime::kit_id(id, "trigger-state");
  SelectMemory mem = ctx.memory().load_or<SelectMemory>(memory_key, SelectMemory{});
  bool open = ImGui::IsPopupOpen(popup, 0);
  // The toolkit may have closed the popup before this code runs, which leaves open false but
  // open_last_frame true, so both are tested. When the button is released, the resulting click
  // finds press_closed set, clears it and leaves the popup closed.
  if (r.pressed_now && (open || mem.open_last_frame)) {
    close_popup(popup);
    open = false;
    mem.press_closed = true;
  }
  bool just_opened = false;
  // While the popup is open the keys belong to its list.
  if (r.clicked && enabled && (r.clicked_by_pointer || !open)) {
    widget_activated(region, r);
    if (mem.press_closed && r.clicked_by_pointer) {
      mem.press_closed = false;
    } else if (open) {
      close_popup(popup);
      open = false;
    } else {
      ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
      open = true;
      just_opened = true;
      ctx.request_repaint();  // the toolkit shows a popup from its second frame
      // Opening starts from an unfiltered list. This must come before body_height is called below,
      // so that the popup is sized for all the options.
      if (s.filter && s.filter->query != nullptr) s.filter->query->clear();
    }
  }
  // Forgets the closing press once the trigger is neither held nor clicked, for instance when the
  // button was released elsewhere. Otherwise the next real click would be swallowed. The frame of
  // the press itself keeps the flag.
  if (!r.held && !r.clicked) mem.press_closed = mem.press_closed && r.pressed_now;

  // Trigger painting.
  const runtime::KitPainter base = region.painter();
  if (rect_visible(base, rect)) {
    const runtime::KitPainter p = enabled ? base : base.with_opacity(kDisabledOpacity);
    // The clip leaves room for the active ring outside the trigger, which reaches 1.5 + 3 = 4.5 px
    // beyond the edge.
    ClipScope clip(p, rect.expanded(6.0f));
    const float h = control_transition(ctx, id, "hover", t, 0.1f, enabled && (open || r.hovered) ? 1.0f : 0.0f);
    const Colour body = t.dark ? colour_lerp(t.raised, t.subtle, 0.72f) : t.raised;
    const Colour fill = colour_lerp(body, t.subtle, 0.7f * h);
    const bool active = open || shows_focus(ctx, r);
    const float rad = sz.radius;
    const CornerRadius radius = CornerRadius::same(static_cast<std::uint8_t>(rad));
    const CornerRadiusF rf{rad, rad, rad, rad};
    if (enabled) {
      paint_control_drop_shadow(
          p, rect, radius,
          t.dark ? runtime::Shadow{0, 1, 4, 0, Colour{0, 0, 0, 64}} : runtime::Shadow{0, 1, 3, 0, Colour{0, 0, 0, 13}});
      if (active) {
        // Theme colours are premultiplied, so the accent is taken back to straight components
        // before the ring's alpha of 44 is applied.
        const Colour a = primitives::unpremultiply(t.accent);
        const float rr = std::min(rad + 2.0f, 255.0f);
        p.stroke_rect(rect.expanded(1.5f), {rr, rr, rr, rr}, Stroke{3.0f, primitives::premultiply(a.r, a.g, a.b, 44)},
                      StrokeKind::outside);
        p.stroke_rect(rect, rf, Stroke{1.5f, t.accent}, StrokeKind::inside);
      }
    }
    p.fill_rect(rect, rf, fill);
    const std::uint8_t hl = t.dark ? 14 : 80;
    primitives::paint_inner_top_highlight(p, rect, radius, Colour{hl, hl, hl, hl});
    const Stroke border =
        active ? Stroke{1.5f, t.accent} : Stroke{1.0f, colour_lerp(body, t.border, t.dark ? 0.36f : 0.48f)};
    p.stroke_rect(rect, rf, border, StrokeKind::inside);
    const float cy = rect.centre().y;
    float x = rect.min.x + 10.0f;
    const Colour content = chosen ? t.text : t.muted;
    if (icon != kNoIcon) {
      paint_control_icon(p, icon, {{x + 7.0f - 7.5f, cy - 7.5f}, {x + 7.0f + 7.5f, cy + 7.5f}}, content);
      x += 21.0f;
    }
    {
      // The last 26 px belong to the arrow icon. The max keeps the clip's right edge from falling
      // left of its start.
      ClipScope text_clip(p, {{x, rect.min.y}, {std::max(x, rect.max.x - 26.0f), rect.max.y}});
      paint_text(p, {x, cy - sz.font_size * 0.5f}, sz.font_size, content, shown);
    }
    const float chx = rect.max.x - 14.0f;
    paint_control_icon(p, open ? 4 : 5, {{chx - 7.0f, cy - 7.0f}, {chx + 7.0f, cy + 7.0f}}, t.muted);
  }

  // The popup.
  if (open) {
    const Vec2 screen = ctx.input().screen_size;
    const float pw = select_popup_width(s.popup_width, width, screen.x);
    const float ph = body_height(s, options) + 2.0f * kPopupMargin;
    // Below is preferred, and is also used when there is no room above. On an 800 px high screen
    // with the trigger at 700 to 728 and ph = 130, the bottom would be 862, past 788, while the
    // top above would be 566, so the list opens upwards at 566.
    const bool below = rect.max.y + 4.0f + ph <= screen.y - 12.0f || rect.min.y - 4.0f - ph < 12.0f;
    // Keeps 12 px free at the sides. With a 1280 px screen and pw = 220 the largest px is 1048, so
    // a trigger at 1150 gets its list at 1048. The inner max keeps the upper bound from falling
    // below the lower, which std::clamp requires.
    const float px = std::clamp(rect.min.x, 12.0f, std::max(12.0f, screen.x - 12.0f - pw));
    const float py = below ? rect.max.y + 4.0f : rect.min.y - 4.0f - ph;
    ImGui::SetNextWindowPos(ImVec2(px, py));
    ImGui::SetNextWindowSize(ImVec2(pw, ph));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPopupMargin, kPopupMargin));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    const bool shown_popup =
        ImGui::BeginPopupEx(popup, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav);
    // Both style pushes happen whether or not the popup is shown, so the pop stays outside the
    // test; EndPopup, in contrast, is paired with a successful begin.
    ImGui::PopStyleVar(2);
    if (shown_popup) {
      // A modal surface brings its window to the front every frame; the
      // list must stay above it to be seen and to take the pointer.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      const Rect prect = runtime::rect_from_size({px, py}, {pw, ph});
      Region win(ctx, runtime::kit_id(id, "popup"), prect, region.style_ptr(), &region);
      paint_floating_frame(win.painter(), prect, t);
      const float bw = std::max(pw - 14.0f, 80.0f);
      const Rect body_rect{{px + kPopupMargin, py + kPopupMargin}, {px + kPopupMargin + bw, py + ph - kPopupMargin}};
      Region body = win.child("body", body_rect);
      const BodyResult b = theme::with_scoped_theme(body, t, [&](Region& scoped) {
        return popup_body(scoped, s, t, id, just_opened, selection, options, language);
      });
      r.changed = r.changed || b.changed;
      paint_floating_highlight(win.painter(), prect, t);
      // Escape is checked after the body, which gives the search field the first chance to consume
      // it. CloseCurrentPopup acts on the popup being built, so it has to come before EndPopup.
      if (b.close || runtime::consume_escape_key(ctx)) {
        ImGui::CloseCurrentPopup();
        open = false;
      }
      ImGui::EndPopup();
    }
  }
  // Stored last, so that it reflects every way this frame may have opened or closed the popup.
  mem.open_last_frame = open;
  ctx.memory().store<SelectMemory>(memory_key, mem);
  return r;
}

// For callers that hold a plain index. The index is clamped for display but written back only when
// the user picks something different: with three options and index 7 the third is shown, index
// stays 7 and no change is reported. With no options nothing is selected and index is untouched.
ControlResponse select_clamped_index(const KitSelect& s, Region& region, std::size_t& index,
                                     std::span<const SelectOption> options) {
  std::optional<std::size_t> selection;
  if (!options.empty()) selection = std::min(index, options.size() - 1);
  const std::optional<std::size_t> before = selection;
  ControlResponse r = select_show(s, region, selection, options);
  if (selection && selection != before) {
    index = *selection;
    r.changed = true;
  }
  return r;
}

}  // namespace orvix_kit::components
