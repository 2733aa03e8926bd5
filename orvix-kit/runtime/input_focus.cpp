/*
 * Answers questions about a KitContext's frame input and changes its event list, focus and
 * accessibility record for widgets. Key handling rests on two functions: shortcut_matches decides
 * whether one event fits, and consume_key erases the presses that do, so the order in which
 * callers consume decides who gets a key. The input queries leave the list untouched and can be
 * repeated until something consumes. Focus and modal calls pass on to the context, area lookups
 * read ImGui's window records, and the widget descriptions go through describe, which records
 * nothing while accessibility is inactive.
 */
#include "orvix-kit/runtime/input_focus.hpp"

#include "orvix-kit/runtime/language_memory.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orvix_kit::runtime {
namespace {

template <class Pred>
bool any_event(const KitContext& ctx, Pred pred) {
  return std::any_of(ctx.input().events.begin(), ctx.input().events.end(), pred);
}

// Modifiers are not looked at, so Ctrl+Enter counts as a press of Enter here, unlike in
// shortcut_matches.
bool is_press_of(const InputEvent& e, Key key) {
  const auto* k = std::get_if<KeyEvent>(&e);
  return k != nullptr && k->pressed && k->key == key;
}

Modifiers with_shift(bool shift) {
  Modifiers m;
  m.shift = shift;
  return m;
}

Modifiers command_with(bool shift) {
  Modifiers m;
  m.command = true;
  m.shift = shift;
  return m;
}

void describe(KitContext& ctx, KitId id, Rect rect, A11yRole role, std::string label, bool enabled,
              std::optional<bool> selected, std::optional<double> value) {
  if (!ctx.accessibility_active()) return;
  ctx.record_accessibility(A11yNode{id, role, std::move(label), enabled, selected, value, rect, {}});
}

}  // namespace

bool shortcut_matches(const KeyEvent& e, Modifiers want, Key key) {
  if (!e.pressed || e.key != key) return false;
  if (want.alt && !e.modifiers.alt) return false;
  if (want.shift && !e.modifiers.shift) return false;
  // A shortcut naming neither Ctrl nor Command is settled here. Past this line only the named ones
  // are demanded, so Command+Y still fits an event that holds Ctrl as well.
  if (!want.ctrl && !want.command) return !e.modifiers.ctrl && !e.modifiers.command;
  if (want.command && !e.modifiers.command) return false;
  if (want.ctrl && !e.modifiers.ctrl) return false;
  return true;
}

bool consume_key(KitContext& ctx, Modifiers shortcut, Key key) {
  auto& events = ctx.input_mut().events;
  // One call takes all fitting presses of the frame, so two quick presses of a key within one
  // frame are reported as a single true.
  const auto removed = std::erase_if(events, [&](const InputEvent& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && shortcut_matches(*k, shortcut, key);
  });
  // Only a press that was really taken is hidden from ImGui; without a match, its own view of the
  // key stays as it was.
  if (removed == 0) return false;
  ctx.hide_key_press_from_imgui(key);
  return true;
}

bool consume_plain_key(KitContext& ctx, Key key) { return consume_key(ctx, Modifiers::none(), key); }
bool consume_enter_key(KitContext& ctx) { return consume_plain_key(ctx, Key::Enter); }
bool consume_escape_key(KitContext& ctx) { return consume_plain_key(ctx, Key::Escape); }
bool consume_space_key(KitContext& ctx) { return consume_plain_key(ctx, Key::Space); }
bool consume_cmd_comma(KitContext& ctx) { return consume_key(ctx, command_with(false), Key::Comma); }

UndoRedo consume_undo_redo(KitContext& ctx) {
  // Command+Z does not forbid Shift, so it would also fit Command+Shift+Z; the redo form must
  // therefore take its press first. The || stops at the first success: once Command+Shift+Z is
  // taken, a Command+Y press of the same frame stays in the list. The early return keeps redo and
  // undo from both being true.
  if (consume_key(ctx, command_with(true), Key::Z) || consume_key(ctx, command_with(false), Key::Y)) {
    return {true, false};
  }
  return {false, consume_key(ctx, command_with(false), Key::Z)};
}

KeyboardStep value_control_keyboard_step(KitContext& ctx) {
  const Modifiers held = ctx.input().modifiers;
  // shortcut_matches does not test mac_cmd, so the frame's modifiers are checked up front. With
  // one of these held, the arrow and paging keys stay in the list for other readers.
  if (held.alt || held.ctrl || held.command || held.mac_cmd) return {};
  const float step = held.shift ? 0.002f : 0.01f;
  const Modifiers m = with_shift(held.shift);
  // Table order is priority: with Up and Down pressed in one frame, Up is consumed, the step is
  // 0.01 and Down stays in the list. Shift cuts the arrow step to 0.002 but leaves the page step
  // at 0.05. Home and End give -10 and 10, beyond the magnitude of 5 that means a jump to an end.
  const struct {
    Key key;
    float delta;
  } order[] = {{Key::ArrowUp, step}, {Key::ArrowRight, step}, {Key::ArrowDown, -step}, {Key::ArrowLeft, -step},
               {Key::PageUp, 0.05f}, {Key::PageDown, -0.05f}, {Key::Home, -10.0f},     {Key::End, 10.0f}};
  for (const auto& o : order) {
    if (consume_key(ctx, m, o.key)) return {true, o.delta};
  }
  return {};
}

bool input_enter_pressed(const KitContext& ctx) {
  return any_event(ctx, [](const InputEvent& e) { return is_press_of(e, Key::Enter); });
}
bool input_shift_held(const KitContext& ctx) { return ctx.input().modifiers.shift; }
double input_time_now(const KitContext& ctx) { return ctx.input_time_now(); }
double input_time_for_toasts(const KitContext& ctx) { return ctx.input_time_now(); }
std::uint64_t ctx_pass_number(const KitContext& ctx) { return ctx.pass_number(); }

bool input_pointer_button_down(const KitContext& ctx, PointerButton button) {
  return ctx.input().buttons_down[static_cast<std::size_t>(button)];
}
std::optional<Vec2> input_pointer_hover_pos(const KitContext& ctx) { return ctx.input().pointer; }
// Falls back to last_pointer while there is no current position, so it has an answer where
// input_pointer_hover_pos returns nothing.
Vec2 input_pointer_pos_any(const KitContext& ctx) { return ctx.input().pointer.value_or(ctx.input().last_pointer); }
bool input_pointer_moved(const KitContext& ctx) {
  const Vec2 d = ctx.input().pointer_delta;
  return d.x != 0.0f || d.y != 0.0f;
}
bool input_pointer_still(const KitContext& ctx) { return !input_pointer_moved(ctx); }

bool input_primary_released(const KitContext& ctx) {
  return any_event(ctx, [](const InputEvent& e) {
    const auto* b = std::get_if<PointerButtonEvent>(&e);
    return b != nullptr && !b->pressed && b->button == PointerButton::primary;
  });
}

// A frame without events also gives true, because no event contradicts the test.
bool input_only_pointer_motion(const KitContext& ctx) {
  return std::all_of(ctx.input().events.begin(), ctx.input().events.end(), [](const InputEvent& e) {
    return std::holds_alternative<PointerMovedEvent>(e) || std::holds_alternative<PointerGoneEvent>(e);
  });
}

std::optional<Vec2> input_press_outside(const KitContext& ctx, Rect a, Rect b) {
  const auto& events = ctx.input().events;
  const auto press = std::find_if(events.begin(), events.end(), [](const InputEvent& e) {
    const auto* p = std::get_if<PointerButtonEvent>(&e);
    return p != nullptr && p->pressed;
  });
  // The event only shows that some button, not just the primary one, went down. The point tested
  // and returned is the frame's pointer, so a press while the pointer is absent gives nothing.
  const std::optional<Vec2> pos = ctx.input().pointer;
  if (press == events.end() || !pos || a.contains(*pos) || b.contains(*pos)) return std::nullopt;
  return pos;
}

// Escape ends the drag even while the button is down. Otherwise a frame that carries the primary
// release still gives false; true comes in a frame with the button up and no release event, such
// as the one after the release.
bool rack_drag_should_end(const KitContext& ctx) {
  if (any_event(ctx, [](const InputEvent& e) { return is_press_of(e, Key::Escape); })) return true;
  if (input_pointer_button_down(ctx, PointerButton::primary)) return false;
  if (input_primary_released(ctx)) return false;
  return true;
}

KitId ctx_focused_id(const KitContext& ctx) { return ctx.focused_id(); }
void request_focus_id(KitContext& ctx, KitId id) { ctx.request_focus(id); }
void surrender_focus_if(KitContext& ctx, KitId id) { ctx.surrender_focus_if(id); }
void ctx_cancel_focus_direction(KitContext& ctx) { ctx.cancel_focus_direction(); }
// A widget that does not hold the focus cannot lock the arrow keys; its call does nothing.
void focus_lock_arrow_keys(KitContext& ctx, KitId widget) {
  if (ctx.focused_id() == widget) ctx.focus_lock_arrow_keys(widget);
}
bool modal_layer_register(KitContext& ctx, LayerId layer) { return ctx.modal_layer_register(layer); }

// An unreported window state reads as not maximized here and as focused in viewport_is_focused.
bool viewport_is_maximized(const KitContext& ctx) { return ctx.input().window.maximized.value_or(false); }
bool viewport_is_focused(const KitContext& ctx) { return ctx.input().window.focused.value_or(true); }
bool viewport_close_requested(const KitContext& ctx) { return ctx.input().window.close_requested; }

std::optional<AreaState> area_state_lookup(const KitContext& ctx, KitId area) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  if (previous != ctx.imgui()) return std::nullopt;  // only inside this context's frame
  // FindWindowByID searches whichever context is current, so the check above has to come first.
  const ImGuiWindow* w = ImGui::FindWindowByID(imgui_id(area));
  if (w == nullptr) return std::nullopt;
  // Position and size become two corners: a window at (100, 50) sized 300 by 200 gives (100, 50)
  // to (400, 250). WasActive is ImGui's flag for the previous frame, so the visible value does not
  // depend on whether the area was already submitted in this one.
  return AreaState{Rect{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}}, w->Collapsed,
                   w->WasActive};
}

std::optional<Rect> area_rect_lookup(const KitContext& ctx, KitId area) {
  if (auto s = area_state_lookup(ctx, area)) return s->rect;
  return std::nullopt;
}

void widget_info_button_label(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected) {
  describe(ctx, id, rect, A11yRole::button, std::string(label), true, selected, std::nullopt);
}
// Both toggle forms are recorded with the button role; the selected value carries their on or off
// state.
void widget_info_toggle_a(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected) {
  widget_info_button_label(ctx, id, rect, label, selected);
}
void widget_info_toggle_b(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected) {
  widget_info_button_label(ctx, id, rect, label, selected);
}
void widget_info_slider_label(KitContext& ctx, KitId id, Rect rect, std::string_view label, double value,
                              bool enabled) {
  describe(ctx, id, rect, A11yRole::slider, std::string(label), enabled, std::nullopt, value);
}
void widget_info_slider_owned_label(KitContext& ctx, KitId id, Rect rect, std::string label, double value,
                                    bool enabled) {
  describe(ctx, id, rect, A11yRole::slider, std::move(label), enabled, std::nullopt, value);
}
void about_item_widget_info(KitContext& ctx, KitId id, Rect rect) {
  describe(ctx, id, rect, A11yRole::other, "Rumble Kiln · About", true, std::nullopt, std::nullopt);
}

void voice_delete_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view voice_name) {
  // Tested here as well as in describe, so that the language lookup and the string building are
  // skipped when nothing would be recorded.
  if (!ctx.accessibility_active()) return;
  KitLanguageMemory language(ctx);
  std::string label = i18n::ui_language_is_chinese(language) ? "删除" : "Delete";
  label += ' ';
  label += voice_name;
  describe(ctx, id, rect, A11yRole::button, std::move(label), true, std::nullopt, std::nullopt);
}

}  // namespace orvix_kit::runtime
