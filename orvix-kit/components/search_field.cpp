/*
 * Runs a one-line search box on a query string the caller owns. search_field_show first settles
 * Escape and input-method composition, then undo of cleared wide text, then runs the text editor,
 * the clear button and the lead area, and last fills in the frame behind the text. Escape and the
 * button clear through one shared step, which keeps the old text for undo either in Dear ImGui's
 * edit state or in the context's memory. The composition flag and the kept text are stored under
 * the editor's id, so that id has to stay the same from frame to frame.
 */
#include "orvix-kit/components/search_field.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::Stroke;
using runtime::StrokeKind;

// Two search fields in one region need different salts, or they would share focus, composition and
// undo.
KitId search_field_id(const Region& region, std::uint64_t id_salt) { return runtime::kit_id(region.id(), id_salt); }
KitId search_field_editor_id(KitId field) { return runtime::kit_id(field, "input"); }

namespace {

// The toolkit id of the editor field_editor_show runs for a kit id.
ImGuiID editor_imgui_id(KitId editor) {
  // Has to repeat the id steps of field_editor_show exactly. GetID also depends on the current
  // window and id stack, so this must be called where the editor itself runs.
  ImGui::PushID(static_cast<int>(runtime::imgui_id(editor)));
  const ImGuiID id = ImGui::GetID("##text");
  ImGui::PopID();
  return id;
}

// Drops the oldest undo record (and its characters) to make room.
void discard_oldest_undo(ImStb::StbUndoState& u) {
  // Records lie oldest first and their characters follow one another in undo_char. With records of
  // 3 and 5 characters, dropping the first moves the 5 to the front, lowers the second's
  // char_storage from 3 to 0 and undo_char_point from 8 to 5. A negative char_storage marks a
  // record without characters.
  if (u.undo_point <= 0) return;
  if (u.undo_rec[0].char_storage >= 0) {
    const int n = u.undo_rec[0].insert_length;
    u.undo_char_point -= n;
    // Source and target overlap, so this has to be memmove; undo_char_point already holds the
    // count that remains.
    std::memmove(u.undo_char, u.undo_char + n, static_cast<std::size_t>(u.undo_char_point) * sizeof(ImWchar));
    for (int i = 0; i < u.undo_point; ++i) {
      if (u.undo_rec[i].char_storage >= 0) u.undo_rec[i].char_storage -= n;
    }
  }
  --u.undo_point;
  std::memmove(u.undo_rec, u.undo_rec + 1, static_cast<std::size_t>(u.undo_point) * sizeof(u.undo_rec[0]));
}

void load_text(ImGuiInputTextState& s, const std::string& text) {
  // A UTF-8 text never has more characters than bytes, so its byte length plus the terminator is
  // always enough room.
  s.TextW.resize(static_cast<int>(text.size()) + 1);
  const char* end = nullptr;
  s.CurLenW = ImTextStrFromUtf8(s.TextW.Data, s.TextW.Size, text.c_str(), nullptr, &end);
  s.CurLenA = static_cast<int>(end - text.c_str());
  s.TextA.resize(static_cast<int>(text.size()) + 1);
  std::memcpy(s.TextA.Data, text.c_str(), text.size() + 1);
  s.TextAIsValid = true;
  // Dear ImGui goes back to InitialTextA when an edit is cancelled, so it has to match the loaded
  // text.
  s.InitialTextA.resize(static_cast<int>(text.size()) + 1);
  std::memcpy(s.InitialTextA.Data, text.c_str(), text.size() + 1);
  s.BufCapacityA = static_cast<int>(text.size()) + 64;
}

}  // namespace

// Empties the caller's string and the editor's own copy together, leaving a record that undo can
// bring back. Needs a current Dear ImGui context. An empty text returns at once, so repeated
// clears add no blank records.
void field_editor_clear_with_undo(KitId editor, std::string& text) {
  if (text.empty()) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiInputTextState& s = g.InputTextState;
  const ImGuiID id = editor_imgui_id(editor);
  if (s.ID != id) {
    // A fresh state the editor recycles (cursor and undo kept) when it
    // becomes active again.
    s.ID = id;
    load_text(s, text);
    std::memset(&s.Stb, 0, sizeof s.Stb);
    // The redo records fill their arrays from the far end, so a redo point equal to the array's
    // size means there are none.
    s.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    s.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    s.Stb.single_line = 1;
    s.Stb.cursor = s.Stb.select_start = s.Stb.select_end = s.CurLenW;
    s.ScrollX = 0.0f;
  } else if (s.TextA.Size == 0 || std::strcmp(s.TextAIsValid ? s.TextA.Data : "", text.c_str()) != 0) {
    // The state is this editor's but its text is out of date. Loading the caller's text leaves the
    // undo history alone, and the clamp pulls a cursor past the new end back inside.
    const int cursor = s.Stb.cursor, a = s.Stb.select_start, b = s.Stb.select_end;
    load_text(s, text);
    s.Stb.cursor = cursor;
    s.Stb.select_start = a;
    s.Stb.select_end = b;
    s.CursorClamp();
  }
  // One undo record: the whole text deleted at 0, to be inserted back.
  ImStb::StbUndoState& u = s.Stb.undostate;
  const int n = s.CurLenW;
  // A new edit makes the old redo steps invalid. Undo and redo share the same arrays, so this also
  // frees the room they held.
  u.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  u.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  // A text longer than the whole undo buffer gets no record and is cleared all the same.
  if (n <= STB_TEXTEDIT_UNDOCHARCOUNT) {
    // Both the record count and the characters have to fit. The loop ends at the latest when no
    // records are left, since n alone fits by the test above.
    while (u.undo_point >= STB_TEXTEDIT_UNDOSTATECOUNT || u.undo_char_point + n > STB_TEXTEDIT_UNDOCHARCOUNT) {
      discard_oldest_undo(u);
    }
    ImStb::StbUndoRecord& r = u.undo_rec[u.undo_point++];
    // insert_length is what undo puts back: clearing "abc" writes where 0, insert 3, delete 0 and
    // stores three characters.
    r.where = 0;
    r.insert_length = n;
    r.delete_length = 0;
    r.char_storage = u.undo_char_point;
    std::memcpy(u.undo_char + u.undo_char_point, s.TextW.Data, static_cast<std::size_t>(n) * sizeof(ImWchar));
    u.undo_char_point += n;
  }
  // Comes after the copy into the undo buffer, which still needs the old characters and their
  // count.
  s.CurLenW = s.CurLenA = 0;
  s.TextW[0] = 0;
  s.TextA[0] = 0;
  s.Stb.cursor = s.Stb.select_start = s.Stb.select_end = 0;
  s.ScrollX = 0.0f;
  s.Edited = true;
  text.clear();
}

namespace {

// A pointer press anywhere or a Tab press counts as the end of a composition.
bool composition_event_reset(const runtime::InputState& in) {
  for (const runtime::InputEvent& ev : in.events) {
    if (const auto* b = std::get_if<runtime::PointerButtonEvent>(&ev); b != nullptr && b->pressed) return true;
    if (const auto* k = std::get_if<runtime::KeyEvent>(&ev);
        k != nullptr && k->pressed && k->key == runtime::Key::Tab) {
      return true;
    }
  }
  return false;
}

// Only looks for the press and leaves it in the events, unlike consume_escape_key.
bool escape_down(const runtime::InputState& in) {
  for (const runtime::InputEvent& ev : in.events) {
    if (const auto* k = std::get_if<runtime::KeyEvent>(&ev);
        k != nullptr && k->pressed && k->key == runtime::Key::Escape) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The order matters: a clear by Escape has to come before the editor runs, while the frame's
// colours need the focus the editor reports.
SearchFieldResponse search_field_show(const SearchField& f, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const FieldSize sz = field_size(f.size, t, false);
  const float radius = f.size == SizeVariant::large ? 6.0f : 5.0f;
  const float width = field_width_rule(f.width, 280.0f, 72.0f, region.rect().width());
  const KitId id = search_field_id(region, f.id_salt);
  const KitId editor = search_field_editor_id(id);
  const Rect row = allocate_in(region, {width, sz.height});
  const bool enabled = region_enabled(region);
  // Without a caller's string the field works on an empty local one, and what is typed is gone
  // when the function returns.
  std::string scratch;
  std::string& query = f.query != nullptr ? *f.query : scratch;
  SearchFieldResponse out;

  // Escape and input-method composition, before the editor runs.
  bool pending_escape_clear = false;
  const KitId composing_key = runtime::keys::ime_composition(editor);
  const runtime::InputState& in = ctx.input();
  if (composition_event_reset(in)) {
    ctx.memory().store<bool>(composing_key, false);
  } else if (ctx.focused_id() == editor) {
    const bool before = ctx.memory().load_or<bool>(composing_key, false);
    bool composing = before;
    bool ime_event = false;
    for (const runtime::InputEvent& ev : in.events) {
      if (const auto* p = std::get_if<runtime::ImePreeditEvent>(&ev)) {
        composing = !p->text.empty();
        ime_event = true;
      } else if (std::holds_alternative<runtime::ImeCommitEvent>(ev)) {
        composing = false;
        ime_event = true;
      }
    }
    ctx.memory().store<bool>(composing_key, composing);
    // The Escape that cancels a composition can arrive together with the empty preedit that ends
    // it. composing is then already false, so the value from before and the event itself are
    // tested instead.
    if (enabled && (before || ime_event) && escape_down(in)) {
      // The Escape belongs to the input method: the editor must not cancel
      // its edit on it either.
      ctx.hide_key_press_from_imgui(runtime::Key::Escape);
    } else if (enabled && runtime::consume_escape_key(ctx)) {
      // Escape works in two steps: the first press clears the query, and one on an empty field
      // gives up the focus.
      if (!query.empty()) {
        pending_escape_clear = true;
      } else {
        ctx.surrender_focus_if(editor);
      }
    }
  } else {
    ctx.memory().store<bool>(composing_key, false);
  }

  // Text outside the Basic Multilingual Plane cannot pass through the
  // editor's 16-bit characters: such a query is shown read-only, and a clear
  // keeps its exact bytes for undo here rather than in the editor's history.
  const KitId wide_undo_key = runtime::kit_id(editor, "cleared-wide-text");
  if (enabled && ctx.focused_id() == editor && query.empty()) {
    if (auto kept = ctx.memory().load<std::string>(wide_undo_key)) {
      // The undo key is consumed only when there is kept text to restore; otherwise it stays for
      // the editor.
      if (runtime::consume_undo_redo(ctx).undo) {
        query = std::move(*kept);
        ctx.memory().remove<std::string>(wide_undo_key);
        out.response.changed = true;
      }
    }
  }
  // Any text in the field makes the kept copy out of date. This runs before the clear below, so a
  // copy stored there is not removed again.
  if (!query.empty()) ctx.memory().remove<std::string>(wide_undo_key);
  const bool read_only = text_needs_wide_characters(query);
  // read_only was worked out from the text before clearing, so the choice of undo store fits the
  // text being removed.
  const auto clear_query = [&] {
    if (read_only) {
      ctx.memory().store<std::string>(wide_undo_key, query);
      query.clear();
    } else {
      field_editor_clear_with_undo(editor, query);
    }
    out.cleared = true;
  };
  // Clearing here lets the insets and the editor below already see the empty query in this frame.
  if (pending_escape_clear) clear_query();

  const bool focused_now = ctx.focused_id() == editor;
  const std::optional<float> badge_w = f.badge ? std::optional<float>(text_width(*f.badge, 10.5f)) : std::nullopt;
  const SearchFieldInsets ins = search_field_insets(row.min.x, row.max.x, query.empty(), badge_w, focused_now);
  const runtime::KitPainter painter = region.painter();
  // Holds a place in the draw list beneath the text. The frame is painted into it later, once the
  // editor's focus is known.
  runtime::PaintSlot slot(painter.draw_list());

  Region edit = region.child("edit", {{ins.text.left, row.min.y}, {ins.text.right, row.max.y}});
  FieldEditor ed;
  ed.editor = editor;
  ed.area = edit.rect();
  ed.centre_y = row.centre().y;
  ed.font_size = sz.font_size;
  ed.vertical_padding = t.comfortable ? 4.0f : 2.0f;
  ed.placeholder = f.placeholder.c_str();
  ed.read_only = read_only;
  ControlResponse& r = out.response;
  // r refers to out.response, so the assignment below would lose the change that an undo set
  // above.
  const bool undone = r.changed;
  r = field_editor_show(edit, ed, query);
  r.changed = r.changed || undone;
  // Hover is widened from the editor's own area to the whole row, so the lead icon and the clear
  // button count too.
  r.hovered = in.pointer && row.contains(*in.pointer);
  if (enabled && r.has_focus) runtime::focus_lock_arrow_keys(ctx, editor);
  describe_control(ctx, r, runtime::A11yRole::text_field, f.accessible_label.value_or(f.placeholder));

  const float cy = row.centre().y;
  // Clear button.
  if (ins.clear) {
    // With the row's right edge at 300 the button spans 276 to 296, 20 points square.
    const Rect sq{{row.max.x - 24.0f, cy - 10.0f}, {row.max.x - 4.0f, cy + 10.0f}};
    const ControlResponse c = control_interact(region, runtime::kit_id(id, "clear"), sq, kSenseClick | kSenseFocusable);
    describe_control(ctx, c, runtime::A11yRole::button, f.clear_label);
    attach_hover_text(region, c, f.clear_label);
    if (c.clicked && enabled) {
      widget_activated(region, c);
      clear_query();
      // Focus goes back to the editor so that typing can go on. The editor has already drawn the
      // old text in this frame, hence the repaint request.
      ctx.request_focus(editor);
      ctx.request_repaint();
    }
    if (rect_visible(painter, sq)) {
      const bool focus = shows_focus(ctx, c);
      if (c.hovered || focus) painter.fill_circle(sq.centre(), 8.5f, t.subtle);
      if (focus) painter.stroke_circle(sq.centre(), 8.5f, Stroke{1.25f, t.accent});
      const Vec2 m = sq.centre();
      paint_control_icon(painter, 76, {{m.x - 6, m.y - 6}, {m.x + 6, m.y + 6}}, c.hovered ? t.text : t.muted);
    }
  }
  // A clear may have happened before or after the editor's response was assigned, so the change is
  // marked once both are past.
  if (out.cleared) r.changed = true;

  // Lead area: a click focuses the editor.
  const ControlResponse lead =
      control_interact(region, runtime::kit_id(id, "lead"), {row.min, {ins.text.left, row.max.y}}, kSenseClick);
  if (lead.clicked_by_pointer && enabled) ctx.request_focus(editor);

  // By now all input is handled and only painting is left. The slot still has to be closed on this
  // way out.
  if (!rect_visible(painter, row)) {
    slot.close();
    return out;
  }
  const float ft = control_transition(ctx, id, "focus", t, 0.14f, shows_focus(ctx, r) ? 1.0f : 0.0f);
  slot.fill([&] {
    const Colour fill = !enabled ? t.surface : t.dark ? colour_lerp(t.background, t.surface, 0.34f) : t.raised;
    const Colour rest = colour_lerp(fill, t.border, enabled && t.dark ? 0.45f : 0.55f);
    const Colour k = colour_lerp(rest, t.accent, ft);
    if (enabled && ft > 0.02f) {
      const Colour s = primitives::unpremultiply(k);
      // The halo fades in with the focus: halfway its alpha is 19, at full focus 38.
      const auto a = static_cast<std::uint8_t>(std::clamp(std::lround(38.0f * ft), 0L, 255L));
      const float rr = radius + 2.0f;
      // A 3-point stroke centred 1.5 points outside the row covers the band from the row's edge to
      // 3 points beyond it.
      painter.stroke_rect(row.expanded(1.5f), {rr, rr, rr, rr}, Stroke{3.0f, primitives::premultiply(s.r, s.g, s.b, a)},
                          StrokeKind::centred);
    }
    painter.fill_rect(row, {radius, radius, radius, radius}, fill);
    if (enabled && t.dark) {
      // The faint line stops one radius short of each side to stay off the rounded corners.
      painter.line_segment({row.min.x + radius, row.max.y - 0.5f}, {row.max.x - radius, row.max.y - 0.5f},
                           Stroke{1.0f, Colour{12, 12, 12, 12}});
    }
    // The border grows from 1 to 1.5 points with focus. It is stroked inside, so the row's outer
    // size does not change.
    painter.stroke_rect(row, {radius, radius, radius, radius}, Stroke{1.0f + 0.5f * ft, k}, StrokeKind::inside);
  });
  slot.close();
  if (ins.glyph) {
    // Painted after the slot is closed, so the icon lies on top of the fill.
    Colour g = colour_lerp(t.muted, t.accent_strong, ft);
    if (!enabled) g = primitives::colour_scaled(g, kDisabledOpacity);
    const float x = row.min.x + 15.0f;
    paint_control_icon(painter, 1, {{x - 7.25f, cy - 7.25f}, {x + 7.25f, cy + 7.25f}}, g);
  }
  if (ins.badge_drawn && f.badge) {
    // A badge wider than the room left for it is cut at the row's edge.
    ClipScope clip(painter, row);
    paint_text_badge(painter, t, *f.badge, row.max.x - 6.0f, cy);
  }
  return out;
}

}  // namespace orvix_kit::components
