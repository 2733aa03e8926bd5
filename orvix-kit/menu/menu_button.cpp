/*
 * Runs a menu title, its popup, the rows inside and the bar around them, one pass at a time, with
 * what must last between passes kept in the context's memory. A button's constructor settles
 * whether its menu is open and begins the popup; the content then runs, and finish() measures the
 * rows and ends the popup. Each pass is therefore sized from the measurements of an earlier one,
 * and repaints or discards are requested until they agree. The runs find each other through
 * MenuFrame objects attached to regions: titles and rows fill the frame, and the scope and bar
 * read it in their own finish(). Nested runs finish before the run around them, so the innermost
 * menu gets the keys first.
 */
#include "orvix-kit/menu/menu_button.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/menu/menu_text.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::menu {

using primitives::Colour;
using runtime::FontFamily;
using runtime::Key;

namespace {

constexpr float kTitleHeight = 28.0f;
constexpr float kTitleTextSize = 14.0f;
constexpr float kRowTextSize = 13.0f;
constexpr float kPopupGap = 4.0f;
constexpr std::string_view kSubmenuMark = "\xe2\x8f\xb5";  // ⏵

// Where a popup was drawn last and how tall its rows were.
struct MenuPopupRecord {
  Rect rect;
  // Negative until measured; show_popup then assumes the height of one row.
  float content_height = -1.0f;
};
KitId popup_record_key(KitId menu) { return runtime::kit_id(menu, "orvix-menu-popup"); }

// Empty until the menu's popup has been finished once. The rectangle stays stored after the menu
// closes, so a record alone does not mean that the menu is open.
std::optional<MenuPopupRecord> popup_record(const KitContext& ctx, KitId menu) {
  return ctx.memory().load<MenuPopupRecord>(popup_record_key(menu));
}

bool item_listed(const ItemList& items, KitId id) {
  return std::any_of(items.begin(), items.end(), [&](const ItemListEntry& e) { return e.id == id; });
}

// A primary press this frame outside the title and every popup of the
// menu's open chain (the popup machinery's click-outside rule).
bool press_outside_chain(KitContext& ctx, Rect title, KitId menu) {
  for (const runtime::InputEvent& ev : ctx.input().events) {
    const auto* b = std::get_if<runtime::PointerButtonEvent>(&ev);
    if (b == nullptr || !b->pressed || b->button != runtime::PointerButton::primary) continue;
    // A press on the title is left to the click toggle. If it closed the menu here, the click
    // would find the menu closed and open it again.
    if (title.contains(b->pos)) continue;
    bool inside = false;
    KitId m = menu;
    // Follows the open submenu of each menu in turn, from the given one down. The limit of 32 ends
    // the walk even if the stored ids form a loop.
    for (int depth = 0; m != kNoId && depth < 32 && !inside; ++depth) {
      // A menu with no record yet counts as not hit, since its place on screen is unknown.
      if (const auto rec = popup_record(ctx, m)) inside = rec->rect.contains(b->pos);
      m = menu_open_item_get(ctx, m);
    }
    if (!inside) return true;
  }
  return false;
}

// Closes Dear ImGui's popup of a menu if it is open at any level.
void close_imgui_popup(KitId menu) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return;
  const ImGuiID id = runtime::imgui_id(menu);
  for (int i = 0; i < g->OpenPopupStack.Size; ++i) {
    if (g->OpenPopupStack[i].PopupId == id) {
      // Closing to level i also closes the popups stacked above it, so submenus go with their
      // parent. The false argument keeps Dear ImGui from moving its own window focus back.
      ImGui::ClosePopupToLevel(i, false);
      return;
    }
  }
}

// Two looks share this function: a nested title is drawn like a menu row with a submenu mark, any
// other as a rounded button with centred text. It only paints; the caller must pass the final open
// state.
void paint_title(const KitContext& ctx, const runtime::KitPainter& base, const ControlResponse& r,
                 const theme::ThemeTokens& t, std::string_view title, bool open, bool nested) {
  if (!components::rect_visible(base, r.rect)) return;
  const runtime::KitPainter p = r.enabled ? base : base.with_opacity(components::kDisabledOpacity);
  const Rect rect = r.rect;
  const float cy = (rect.min.y + rect.max.y) * 0.5f;
  const bool focused = components::shows_focus(ctx, r);
  if (nested) {
    if (r.enabled && (r.hovered || open || focused)) {
      p.fill_rect({{rect.min.x + 4.0f, rect.min.y + 1.0f}, {rect.max.x - 4.0f, rect.max.y - 1.0f}},
                  runtime::CornerRadiusF{6.0f, 6.0f, 6.0f, 6.0f}, t.accent_tint);
    }
    if (focused) {
      p.stroke_rect({{rect.min.x + 0.5f, rect.min.y + 0.5f}, {rect.max.x - 0.5f, rect.max.y - 0.5f}},
                    runtime::CornerRadiusF{4.0f, 4.0f, 4.0f, 4.0f}, runtime::Stroke{1.0f, t.accent},
                    runtime::StrokeKind::centred);
    }
    menu_text_paint(ctx, p, FontFamily::proportional, kRowTextSize, {rect.min.x + 30.0f, cy - kRowTextSize * 0.5f},
                    t.text, title);
    // The mark as a small triangle: the fonts need not have the glyph.
    const float x1 = rect.max.x - 9.0f;
    // With the right edge at 300, x1 is 291 and the triangle spans x from 286 to 291, 9 points
    // high around the row's middle.
    const runtime::Vec2 tri[3] = {{x1 - 5.0f, cy - 4.5f}, {x1, cy}, {x1 - 5.0f, cy + 4.5f}};
    p.fill_convex(tri, t.muted);
    return;
  }
  const runtime::CornerRadiusF r6{6.0f, 6.0f, 6.0f, 6.0f};
  if (open && r.enabled) {
    p.fill_rect(rect, r6, t.accent_tint);
    p.stroke_rect(rect, r6, runtime::Stroke{1.0f, t.accent_strong}, runtime::StrokeKind::inside);
  } else if (r.enabled && (r.hovered || r.held)) {
    p.fill_rect(rect, r6, t.accent_tint);
  }
  const FontFamily family = menu_button_family(ctx);
  const float w = menu_text_width(ctx, family, kTitleTextSize, title);
  menu_text_paint(ctx, p, family, kTitleTextSize, {rect.centre().x - w * 0.5f, cy - kTitleTextSize * 0.5f}, t.text,
                  title);
}

}  // namespace

KitId menu_bar_id(const Region& region) { return runtime::kit_id(region.id(), "orvix-menu-bar"); }

namespace detail {

// The order matters: ids and rectangle first, then the open state, the interaction, keys, clicks
// and hover, and last the painting and the popup. Each step reads what the earlier ones stored, so
// moving one can delay a change by a pass or draw a stale state.
MenuButtonRun::MenuButtonRun(Region& region, std::string_view title) : region_(region) {
  KitContext& ctx = region.ctx();
  tokens_ = theme::current_theme_tokens(region);
  MenuFrame* frame = menu_frame_of(region);
  nested_ = frame != nullptr && frame->kind == MenuFrameKind::menu;
  const bool in_bar = frame != nullptr && frame->kind == MenuFrameKind::bar;
  const bool enabled = components::region_enabled(region);

  // Identity and layout.
  menu_text_require(ctx, title);
  Rect rect;
  if (nested_) {
    ids_.parent = frame->ids.menu;
    // The bar id is handed down through the parent's navigation state, so a title at any depth can
    // name its bar; the frame's id serves when no state is stored.
    const std::optional<MenuNavigationState> parent_state = menu_nav_state_load(ctx, ids_.parent);
    ids_.bar = parent_state ? parent_state->bar_id : frame->ids.bar;
    const float label_w = menu_text_width(ctx, FontFamily::proportional, kRowTextSize, title);
    const float mark_w = menu_text_width(ctx, FontFamily::proportional, kRowTextSize, kSubmenuMark);
    const MenuRow row = menu_row_take(region, "orvix-menu-button", menu_item_natural_width(label_w, mark_w), enabled);
    ids_.anchor = row.id;
    rect = row.rect;
  } else {
    const float w = menu_text_width(ctx, menu_button_family(ctx), kTitleTextSize, title) + 14.0f;
    if (in_bar) {
      ids_.anchor = frame->next_id();
      ids_.bar = frame->ids.bar;
      rect = runtime::rect_from_size(frame->cursor, {w, frame->height});
      // Titles stand 1 point apart, and used_width leaves out the gap after the last one: widths
      // 40 and 50 move the cursor by 92 and give a used width of 91.
      frame->cursor.x += w + 1.0f;
      frame->used_width = frame->cursor.x - frame->origin.x - 1.0f;
    } else {
      ids_.anchor = runtime::kit_id(region.id(), "orvix-menu-button");
      rect = components::allocate_in(region, {w, kTitleHeight});
    }
  }
  // The menu's id follows from its title's id. MenuBarRun::finish and menu_bar_open_title_get
  // rebuild it from a title id and kPopupSalt, so the salt must stay the same in all three places.
  ids_.menu = runtime::kit_id(ids_.anchor, nested_ ? kSubmenuSalt : kPopupSalt);

  // Open at the start of the pass (after the click-outside rule).
  open_at_start_ = nested_ ? menu_open_item_get(ctx, ids_.parent) == ids_.menu : menu_popup_is_open(ctx, ids_.menu);
  // Applied to top-level menus alone: their check walks the whole open chain, so a press inside a
  // submenu does not close its root.
  if (open_at_start_ && !nested_ && press_outside_chain(ctx, rect, ids_.menu)) {
    menu_popup_close(ctx, ids_.menu);
    open_at_start_ = false;
  }

  response_ =
      components::control_interact(region, ids_.anchor, rect, components::kSenseClick | components::kSenseFocusable);
  components::describe_control(ctx, response_, runtime::A11yRole::button, title);
  title_painter_ = region.painter();
  // A click that did not come from the pointer, so that the menu can open with its first row
  // focused.
  keyboard_activation_ = response_.clicked && !response_.clicked_by_pointer;
  components::widget_activated(region, response_);
  // MenuScopeRun::finish compares this with the open submenu's title to decide whether the pointer
  // has moved to another row.
  if (nested_ && response_.hovered) frame->hovered_row = ids_.anchor;
  if (nested_) frame->nested_titles.emplace_back(ids_.anchor, ids_.menu);

  // Registration; a disabled top-level title closes its menu.
  bool open_request = false;
  if (!nested_) {
    if (!response_.enabled) menu_popup_close(ctx, ids_.menu);
    if (in_bar) {
      menu_bar_register_title(ctx, ids_.bar, ids_.anchor, response_.enabled);
      // The pending request is taken before the enabled test, so the call is made for a disabled
      // title too; its result is then ignored.
      open_request = menu_bar_take_pending_open(ctx, ids_.bar, ids_.anchor) && response_.enabled;
    }
  }
  requested_ = open_request;

  // The title's own keys, then the pending focus of a keyboard open.
  const std::optional<bool> keys = menu_button_keyboard_keys(region, response_, nested_);
  // The pending value is true for the last row and false for the first. Up gives true; Down,
  // nested Right, an activation by keyboard and a request from the bar give false. Activating a
  // title whose menu was already open sets nothing, because that click closes the menu.
  if ((keyboard_activation_ && !open_at_start_) || open_request || keys) {
    menu_nav_set_pending(ctx, ids_.menu, keys.value_or(false));
  }
  menu_title_keyboard_open(region, response_, nested_, ids_.menu, open_request || keys.has_value());

  // Clicks toggle the menu; hovering a nested title opens its submenu.
  if (response_.clicked && response_.enabled) {
    // The toggle goes by the state at the start of the pass, so an opening made by the keys just
    // above does not turn the click into a close.
    if (nested_) {
      if (open_at_start_) {
        menu_close_open_submenu(ctx, ids_.parent);
      } else {
        menu_chain_mark_shown(ctx, ids_.menu);
        menu_item_set_submenu_open(region, ids_.menu);
      }
    } else if (open_at_start_) {
      menu_popup_close(ctx, ids_.menu);
    } else {
      menu_popup_open(ctx, ids_.menu);
    }
  } else if (nested_ && response_.enabled && response_.hovered && pointer_moved_this_pass(ctx) && !open_at_start_) {
    // Reached only when the pointer moved in this pass, so a pointer resting on a title does not
    // reopen submenus while the keyboard walks the rows.
    menu_chain_mark_shown(ctx, ids_.menu);
    menu_item_set_submenu_open(region, ids_.menu);
  }

  // Read again because keys, clicks and hover above may have changed the stored state since
  // open_at_start_ was taken.
  bool open_now = nested_ ? menu_open_item_get(ctx, ids_.parent) == ids_.menu : menu_popup_is_open(ctx, ids_.menu);
  if (nested_ && open_now && !response_.clicked && !open_request && !keys && !pointer_moved_this_pass(ctx)) {
    // A submenu closed from the keyboard stays closed until the pointer
    // moves or its title is used.
    const std::optional<MenuNavigationState> s = menu_nav_state_load(ctx, ids_.menu);
    // This hides the submenu for this pass without clearing the parent's open item. The flag lasts
    // while the submenu is hidden, since MenuScopeRun resets it as soon as the content runs again.
    if (s && s->closed_by_keyboard) open_now = false;
  }
  paint_title(ctx, title_painter_, response_, tokens_, title, open_now, nested_);
  if (open_now) show_popup();
}

MenuButtonRun::~MenuButtonRun() {
  // Covers leaving menu_button_show by an exception in the content, so that a begun popup still
  // gets its EndPopup.
  if (!finished_) finish();
}

// Places and begins the popup, paints its background and prepares the region for the content.
// Width and height come from earlier passes; a menu drawn for the first time starts with one row's
// height and is corrected through finish().
void MenuButtonRun::show_popup() {
  KitContext& ctx = region_.ctx();
  const std::optional<MenuPopupRecord> rec = popup_record(ctx, ids_.menu);
  const float row_w = menu_aligned_width_load(ctx, ids_.menu);
  const float content_h = rec && rec->content_height >= 0.0f ? rec->content_height : kMenuRowHeight;
  const runtime::Vec2 size{row_w + 2.0f * kMenuMargin, content_h + 2.0f * kMenuMargin};
  const runtime::Vec2 screen = ctx.input().screen_size;
  const Rect title = response_.rect;
  runtime::Vec2 pos;
  if (nested_) {
    // The parent menu finishes after its submenus, so this record is from an earlier pass. In the
    // parent's very first pass there is none: the title's right edge is used and the popup is not
    // flipped.
    const std::optional<MenuPopupRecord> parent = popup_record(ctx, ids_.parent);
    pos = {(parent ? parent->rect.max.x : title.max.x) - 2.0f, title.min.y - kMenuMargin};
    // Flips to the parent's left side when the right has no room. On a screen 800 wide, with a
    // parent from 500 to 700 and a popup 150 wide, 698 + 150 is too far, so x becomes 500 - 150 +
    // 2 = 352.
    if (pos.x + size.x > screen.x && parent) pos.x = std::max(0.0f, parent->rect.min.x - size.x + 2.0f);
  } else {
    pos = {title.min.x, title.max.y + kPopupGap};
    // The lower bound is applied last, so a popup wider than the screen starts at 0 and runs over
    // the right edge. A popup 200 wide under a title at 700 on an 800 screen moves to 600.
    pos.x = std::max(0.0f, std::min(pos.x, screen.x - size.x));
  }
  pos.y = std::max(0.0f, std::min(pos.y, screen.y - size.y));

  const ImGuiID popup_id = runtime::imgui_id(ids_.menu);
  // The kit's own state decides whether a menu is open; Dear ImGui's popup stack is brought in
  // line here and in close_imgui_popup.
  if (!ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
  ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y));
  ImGui::SetNextWindowSize(ImVec2(size.x, size.y));
  // These three values matter to the window's Begin and are popped straight after it, before the
  // early return, so they neither leak into the content nor unbalance the style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  began_popup_ = ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                                   ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar(3);
  // EndPopup may be called only after a successful begin; finish() checks began_popup_ for that.
  if (!began_popup_) return;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Taken from the window after Begin, so the record holds the rectangle that was really used.
  popup_rect_ = runtime::rect_from_size({window->Pos.x, window->Pos.y}, {window->Size.x, window->Size.y});

  frame_.kind = MenuFrameKind::menu;
  frame_.ids = ids_;
  // Links this menu to the frame around its title; menu_close_chain climbs these links to the
  // outermost menu.
  frame_.parent = menu_frame_of(region_);
  frame_.origin = {popup_rect_.min.x + kMenuMargin, popup_rect_.min.y + kMenuMargin};
  frame_.cursor = frame_.origin;
  frame_.row_width = row_w;
  // Dear ImGui keeps a newly appearing window hidden while it is measured. Such a pass fixes sizes
  // but handles no keys.
  frame_.sizing = window->Hidden;
  frame_.visible = !window->SkipItems;
  if (!nested_ && ids_.bar != kNoId) frame_.open_mode = menu_bar_open_title_get(ctx, ids_.bar).mode;

  popup_.emplace(ctx, ids_.menu, popup_rect_, region_.style_ptr(), &region_);
  const runtime::KitPainter p = popup_->painter();
  ImDrawList* list = p.draw_list();
  // The shadow reaches beyond the popup's rectangle and would be cut off by the window's own clip.
  // The push and pop must stay paired.
  if (list != nullptr) list->PushClipRectFullScreen();
  const theme::ThemeTokens& t = tokens_;
  const runtime::CornerRadiusF r10{10.0f, 10.0f, 10.0f, 10.0f};
  p.feathered_rect(popup_rect_.translated({0.0f, t.dark ? 14.0f : 10.0f}), r10, t.dark ? 34.0f : 28.0f,
                   primitives::premultiply(0, 0, 0, t.dark ? 145 : 38));
  p.fill_rect(popup_rect_, r10, t.raised);
  p.stroke_rect(popup_rect_, r10, runtime::Stroke{1.0f, t.border}, runtime::StrokeKind::inside);
  if (list != nullptr) list->PopClipRect();

  // The content: a region with the title's tokens as its scoped theme and
  // the menu look, its rows laid out by the frame.
  if (frame_.open_mode == 1 && frame_.sizing) ctx.request_discard("measure the newly hovered menu");
  // A copy, so the menu look does not change the style of the region the title stands in.
  runtime::KitStyle style = region_.style();
  theme::apply_tokens_to_visuals(tokens_, style);
  menu_style_apply(style, tokens_);
  auto shared = std::make_shared<const runtime::KitStyle>(std::move(style));
  imgui_style_.emplace(shared.get());
  content_.emplace(popup_->child("orvix-scoped-theme"));
  content_->set_style(shared);
  content_->add_tag<theme::ScopedTheme>(
      runtime::kit_id("orvix-scoped-theme"),
      std::make_shared<const theme::ScopedTheme>(theme::ScopedTheme{shared, tokens_}));
  // The region refers to frame_ from here on, so this object must stay in place until the content
  // is done; copying it is deleted for that reason too.
  menu_frame_attach(*content_, frame_);
  ctx.memory().update<ToolkitMenuState>(runtime::keys::menu_state(ids_.menu),
                                        [&](ToolkitMenuState& s) { s.shown_pass = ctx.pass_number(); });
}

// Runs its steps once, however often it is called, so the explicit call and the destructor can
// both reach it.
void MenuButtonRun::finish() {
  if (finished_) return;
  finished_ = true;
  KitContext& ctx = region_.ctx();
  const bool shown = began_popup_;
  if (began_popup_) {
    const float content_h = frame_.cursor.y - frame_.origin.y;
    const std::optional<MenuPopupRecord> rec = popup_record(ctx, ids_.menu);
    // The popup was sized from the old height. A difference above half a point needs another pass;
    // smaller ones are ignored so that rounding cannot cause endless repaints.
    if (!rec || std::fabs(rec->content_height - content_h) > 0.5f) ctx.request_repaint();
    // A sizing pass showed nothing, so another one must follow unless this pass is being discarded
    // and repeated anyway.
    if (frame_.sizing && !ctx.will_discard()) ctx.request_repaint();
    ctx.memory().store(popup_record_key(ids_.menu), MenuPopupRecord{popup_rect_, content_h});
    // Undone in the reverse order of show_popup, and before EndPopup, while the popup's window is
    // still the current one.
    content_.reset();
    imgui_style_.reset();
    popup_.reset();
    ImGui::EndPopup();
    if (!frame_.sizing && frame_.open_mode == 1) {
      // Once the menu has been visible for a pass, the hover switch is over and the bar's open
      // mode goes back to 2.
      menu_bar_nav_state_update(ctx, ids_.bar, [](MenuBarNavigationState& s) { s.hover_switched = false; });
    }
  } else {
    close_imgui_popup(ids_.menu);
  }
  if (MenuFrame* frame = menu_frame_of(region_); frame != nullptr && frame->kind == MenuFrameKind::bar) {
    // MenuBarRun::finish reads these entries for hover switching, so every title must finish
    // before the bar does.
    frame->bar_titles.push_back(
        BarTitle{ids_.anchor, ids_.menu, response_.rect, response_.enabled, response_.hovered, shown});
  }
  if (nested_) {
    if (shown) menu_keep_submenu_open(region_, ids_.menu, response_.clicked, open_at_start_);
  } else if (!menu_popup_is_open(ctx, ids_.menu)) {
    menu_title_focus_ring(region_, response_, tokens_, open_at_start_);
  }
}

// --- Content scope ---------------------------------------------------------

MenuScopeRun::MenuScopeRun(Region& region, const MenuIds& ids)
    : region_(region), ids_(ids), rows_(region.child("orvix-menu-rows")) {
  KitContext& ctx = region.ctx();
  // The attached frame is used only if it belongs to this very menu; otherwise rows would be laid
  // out in some other menu's frame.
  frame_ = menu_frame_of(region);
  if (frame_ == nullptr || frame_->kind != MenuFrameKind::menu || frame_->ids.menu != ids.menu) {
    // Content drawn outside a menu button (a custom popup): rows start at
    // the region's top left.
    local_frame_.kind = MenuFrameKind::menu;
    local_frame_.ids = ids;
    local_frame_.parent = frame_;
    local_frame_.origin = region.rect().min;
    local_frame_.cursor = local_frame_.origin;
    local_frame_.row_width = menu_aligned_width_load(ctx, ids.menu);
    frame_ = &local_frame_;
    menu_frame_attach(rows_, local_frame_);
  }
  const bool pointer_moved = pointer_moved_this_pass(ctx);
  const std::uint64_t pass = ctx.pass_number();
  // Starts the pass with an empty row list, which the rows fill again as they are drawn. The
  // pending focus is moved out of the state, so finish() must either serve it or put it back.
  ctx.memory().update<MenuNavigationState>(runtime::keys::menu_navigation(ids.menu), [&](MenuNavigationState& s) {
    start_width_ = std::max(s.row_width, kMenuMinRowWidth);
    previous_pending_ = s.pending_focus;
    s.item_list.clear();
    s.shown_pass = pass;
    s.bar_id = ids.bar;
    s.widest_row = 0.0f;
    if (pointer_moved) s.keyboard_active = false;
    s.closed_by_keyboard = false;
    s.pending_focus.reset();
  });
  // A nested menu takes over its parent's heading, so all menus of a chain share the top-level
  // title as their heading.
  KitId heading = ids.anchor;
  if (ids.parent != kNoId) {
    if (const KitId parent_heading = menu_root_heading_get(ctx, ids.parent); parent_heading != kNoId) {
      heading = parent_heading;
    }
  }
  menu_root_heading_set(ctx, ids.menu, heading);
}

void MenuScopeRun::finish() {
  KitContext& ctx = region_.ctx();
  const KitId key = runtime::keys::menu_navigation(ids_.menu);

  // Rows follow the widest one, with a dead band of half a point.
  float widest = 0.0f;
  ctx.memory().update<MenuNavigationState>(key, [&](MenuNavigationState& s) { widest = s.widest_row; });
  const float w1 = std::max(widest, kMenuMinRowWidth);
  // The rows of this pass were laid out with start_width_. If that was 180 and the widest row,
  // above the minimum, is 180.4, nothing changes; at 181 the new width is stored and a hidden pass
  // is discarded, a visible one repainted.
  if (std::fabs(w1 - start_width_) > 0.5f) {
    menu_nav_store_width(ctx, ids_.menu, w1);
    if (frame_->sizing) {
      ctx.request_discard("align menu row widths");
    } else {
      ctx.request_repaint();
    }
  }

  // The pointer on another row closes the open submenu.
  if (pointer_moved_this_pass(ctx) && frame_->hovered_row != kNoId) {
    const KitId open = menu_open_item_get(ctx, ids_.menu);
    if (open != kNoId) {
      const auto it = std::find_if(frame_->nested_titles.begin(), frame_->nested_titles.end(),
                                   [&](const auto& t) { return t.second == open; });
      // Hovering the open submenu's own title keeps it open; any other row, plain or nested,
      // closes it.
      if (it == frame_->nested_titles.end() || it->first != frame_->hovered_row) {
        menu_close_open_submenu(ctx, ids_.menu);
        ctx.request_repaint();
      }
    }
  }

  // Keys only in a pass that is shown.
  if (frame_->sizing || ctx.will_discard() || !frame_->visible) {
    // A request to focus the first or last row must survive passes that are not shown, or a menu
    // opened by keyboard would appear without a focused row.
    menu_nav_restore_pending(ctx, ids_.menu, previous_pending_);
    return;
  }
  // Tested before the focus check, so Escape works wherever focus is. A submenu's scope finishes
  // inside its parent's and consumes the key first, so one press closes one level.
  if (runtime::consume_escape_key(ctx)) {
    menu_close_and_refocus(region_, ids_);
    return;
  }
  const std::optional<MenuNavigationState> state = menu_nav_state_load(ctx, ids_.menu);
  if (!state) return;
  const KitId focused = ctx.focused_id();
  // Keys are taken when focus is nowhere, on the title or on one of this menu's own rows. With
  // focus in a submenu's row the parent stops here and leaves the arrows alone.
  if (focused != kNoId && focused != ids_.anchor && !item_listed(state->item_list, focused)) return;

  // Down needs no code in its branch below, because a forward step is the default.
  MenuPick mode = MenuPick::step;
  bool reverse = false;
  // A pending focus goes before the keys, and none of them is consumed in that pass.
  const bool serving_pending = previous_pending_.has_value();
  if (serving_pending) {
    mode = *previous_pending_ ? MenuPick::last : MenuPick::first;
  } else if (runtime::consume_plain_key(ctx, Key::Home)) {
    mode = MenuPick::first;
  } else if (runtime::consume_plain_key(ctx, Key::End)) {
    mode = MenuPick::last;
  } else if (runtime::consume_plain_key(ctx, Key::ArrowUp)) {
    reverse = true;
  } else if (runtime::consume_plain_key(ctx, Key::ArrowDown)) {
  } else if (runtime::consume_plain_key(ctx, Key::ArrowLeft)) {
    runtime::ctx_cancel_focus_direction(ctx);
    if (ids_.parent != kNoId) {
      menu_close_and_refocus(region_, ids_);
    } else {
      menu_bar_switch_title(region_, ids_, true);
    }
    return;
  } else if (runtime::consume_plain_key(ctx, Key::ArrowRight)) {
    runtime::ctx_cancel_focus_direction(ctx);
    // A focused nested title has already had its chance at Right while the rows were drawn, so
    // here the key means the next title of the bar.
    menu_bar_switch_title(region_, ids_, false);
    return;
  } else {
    return;
  }
  runtime::ctx_cancel_focus_direction(ctx);
  const std::optional<KitId> target = menu_nav_pick_item(state->item_list, focused, mode, reverse);
  if (target) {
    menu_focus_item(ctx, *target);
  } else if (serving_pending) {
    // No row could be picked, for instance because the list has no enabled one; the request is
    // kept for a later pass.
    menu_nav_restore_pending(ctx, ids_.menu, previous_pending_);
  }
  menu_nav_set_keyboard_active(ctx, ids_.menu);
}

// --- Bar -----------------------------------------------------------------------

MenuBarRun::MenuBarRun(Region& region) : region_(region), titles_(region.child("orvix-menu-bar")) {
  KitContext& ctx = region.ctx();
  const KitId bar = menu_bar_id(region);
  const std::uint64_t pass = ctx.pass_number();
  menu_bar_nav_state_update(ctx, bar, [&](MenuBarNavigationState& s) {
    // Forgets the hovered title after a gap in drawing: last shown in pass 10, it is kept in pass
    // 11 and dropped in pass 12.
    if (s.shown_pass + 1 < pass) s.hover_title = kNoId;
    s.item_list.clear();
    s.shown_pass = pass;
  });
  frame_.kind = MenuFrameKind::bar;
  frame_.ids.bar = bar;
  const Rect r = region.rect();
  frame_.height = kTitleHeight;
  // Centres the titles in a taller region on whole points: a height of 40 leaves 12, so they start
  // 6 lower.
  frame_.origin = {r.min.x,
                   r.height() > kTitleHeight ? r.min.y + std::floor((r.height() - kTitleHeight) * 0.5f) : r.min.y};
  frame_.cursor = frame_.origin;
  menu_frame_attach(titles_, frame_);
}

void MenuBarRun::finish() {
  KitContext& ctx = region_.ctx();
  const KitId bar = frame_.ids.bar;
  // The steps below work on this copy, which is written back once at the end. A new step must
  // change the copy too, since a direct write to the stored state would be overwritten.
  MenuBarNavigationState state = menu_bar_nav_state_load(ctx, bar);
  menu_bar_items_store(ctx, bar, state.item_list);
  state.open_request_focus.reset();

  // Left and Right between titles while one has keyboard focus.
  const KitId focused = ctx.focused_id();
  if (focused != kNoId && item_listed(state.item_list, focused)) {
    bool reverse = false;
    bool step = false;
    if (runtime::consume_plain_key(ctx, Key::ArrowLeft)) {
      step = reverse = true;
    } else if (runtime::consume_plain_key(ctx, Key::ArrowRight)) {
      step = true;
    }
    if (step) {
      runtime::ctx_cancel_focus_direction(ctx);
      const std::optional<KitId> target = menu_nav_pick_item(state.item_list, focused, MenuPick::step, reverse);
      // With a single enabled title the wrap-around can lead back to the focused one, and then
      // nothing may be closed.
      if (target && *target != focused) {
        const KitId popup = runtime::kit_id(focused, kPopupSalt);
        if (menu_popup_is_open(ctx, popup)) {
          menu_popup_close(ctx, popup);
          // The titles of this pass have already run, so the new menu is not opened here; its
          // title takes the request when it is next drawn. The focus value false stands for the
          // first row.
          state.open_request = *target;
          state.open_request_focus = false;
        }
        state.switch_target = *target;
        menu_focus_item(ctx, *target);
      }
    }
  }

  // Hover switching, in frames whose input is only pointer motion.
  if (runtime::input_only_pointer_motion(ctx) && pointer_moved_this_pass(ctx)) {
    const auto open =
        std::find_if(frame_.bar_titles.begin(), frame_.bar_titles.end(), [](const BarTitle& t) { return t.open; });
    const auto hovered =
        std::find_if(frame_.bar_titles.begin(), frame_.bar_titles.end(), [](const BarTitle& t) { return t.hovered; });
    if (hovered != frame_.bar_titles.end()) state.hover_title = hovered->id;
    // Hover switches between menus but never opens the first one: a title must already be open,
    // and the hovered one must be another, enabled title.
    if (open != frame_.bar_titles.end() && hovered != frame_.bar_titles.end() && hovered != open && hovered->enabled) {
      menu_popup_close(ctx, open->menu);
      menu_popup_open(ctx, hovered->menu);
      menu_chain_mark_shown(ctx, hovered->menu);
      state.hover_open = hovered->id;
      state.hover_switched = true;
      state.hover_pointer = runtime::input_pointer_pos_any(ctx);
      // Focus follows the switch only if the old title held it, so focus elsewhere is left where
      // it is.
      if (ctx.focused_id() == open->id) runtime::request_focus_id(ctx, hovered->id);
      ctx.request_repaint();
    }
  }
  menu_bar_nav_state_store(ctx, bar, std::move(state));
}

}  // namespace detail

void menu_close_chain(Region& region) {
  KitContext& ctx = region.ctx();
  const KitId focused = ctx.focused_id();
  bool row_focused = false;
  const MenuFrame* top = nullptr;
  // Climbs from the innermost frame outwards, passing over bar frames; top ends as the outermost
  // menu. The row lists are checked on the way to learn whether the focused id belongs to this
  // chain.
  for (const MenuFrame* f = menu_frame_of(region); f != nullptr; f = f->parent) {
    if (f->kind != MenuFrameKind::menu) continue;
    top = f;
    if (const auto s = menu_nav_state_load(ctx, f->ids.menu); s && item_listed(s->item_list, focused)) {
      row_focused = true;
    }
    menu_close_open_submenu(ctx, f->ids.menu);
  }
  if (top == nullptr) return;
  if (top->ids.parent == kNoId) {
    menu_popup_close(ctx, top->ids.menu);
  } else {
    // The outermost frame can itself be a nested menu, when its parent has no frame here. It is
    // then closed through the parent's open item, as it has no top-level popup.
    menu_close_open_submenu(ctx, top->ids.parent);
  }
  if (row_focused) ctx.surrender_focus_if(focused);
  ctx.request_repaint();
}

std::optional<MenuNavigationState> menu_navigation_state_get(const KitContext& ctx, const Region& region) {
  // Looks outwards for the nearest menu frame; outside any menu the result is empty.
  const MenuFrame* f = menu_frame_of(region);
  while (f != nullptr && f->kind != MenuFrameKind::menu) f = f->parent;
  if (f == nullptr) return std::nullopt;
  return menu_nav_state_load(ctx, f->ids.menu);
}

MenuBarOpenTitle menu_bar_open_title_get(KitContext& ctx, KitId bar) {
  const MenuBarNavigationState s = menu_bar_nav_state_load(ctx, bar);
  // While the bar is being drawn its item_list holds just the titles registered so far, so a
  // complete list is preferred when there is one.
  const std::optional<ItemList> complete = menu_bar_complete_list(ctx, bar);
  const ItemList& items = complete ? *complete : s.item_list;
  for (const ItemListEntry& e : items) {
    if (menu_popup_is_open(ctx, runtime::kit_id(e.id, kPopupSalt))) {
      // Mode 1 needs both the flag and the matching id, so a menu opened by a click after a hover
      // switch to another title reports 2.
      return {e.id, static_cast<std::uint8_t>(s.hover_switched && s.hover_open == e.id ? 1 : 2)};
    }
  }
  return {};
}

}  // namespace orvix_kit::menu
