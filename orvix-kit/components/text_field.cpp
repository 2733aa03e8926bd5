/*
 * Shows a one-line text field by wrapping a themed frame, labels and validation marks around Dear
 * ImGui's own text input. secret_field_show computes the insets, reserves a paint slot, runs
 * field_editor_show over the text area, and only then fills the slot, because the frame's look
 * depends on the focus the editor reports. field_editor_show edits a copy of the value and keeps
 * the kit's focus and Dear ImGui's active item in step. Whether a secret is revealed is kept in
 * the context's memory under the field's id.
 */
#include "orvix-kit/components/text_field.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;
using runtime::Stroke;
using runtime::StrokeKind;

// Walks the text one sequence at a time, taking the length from the lead byte. The bytes C3 A9
// form a two-byte sequence and pass; a lead byte of F0 announces four bytes and returns true. A
// stray continuation byte, a sequence running past the end and a wrong following byte return true
// as well. Empty text returns false.
bool text_needs_wide_characters(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return true;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return true;
    }
    if (n == 4) return true;
    i += n;
  }
  return false;
}

KitId text_field_id(const Region& region, std::uint64_t id_salt) { return runtime::kit_id(region.id(), id_salt); }
// Nested under the field's id, so the editor's focus stays distinct from state stored for the
// field itself.
KitId text_field_editor_id(KitId field) { return runtime::kit_id(field, "text"); }

namespace {

// The editor works on its own zero-terminated buffer, grown on request.
int resize_callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* buf = static_cast<std::vector<char>*>(data->UserData);
    // Growing the vector can move its storage, so Buf must be pointed at the new data or the
    // editor would go on writing to freed memory.
    buf->resize(static_cast<std::size_t>(data->BufSize));
    data->Buf = buf->data();
  }
  return 0;
}

// Colours are stored premultiplied. The straight colour has to be recovered before the alpha is
// replaced, otherwise the old alpha would still scale the channels.
Colour ring_colour(Colour k, std::uint8_t alpha) {
  const Colour straight = primitives::unpremultiply(k);
  return primitives::premultiply(straight.r, straight.g, straight.b, alpha);
}

}  // namespace

ControlResponse field_editor_show(Region& region, const FieldEditor& ed, std::string& text) {
  KitContext& ctx = region.ctx();
  const bool enabled = region_enabled(region);
  ControlResponse r;
  r.id = ed.editor;
  r.rect = ed.area;
  r.enabled = enabled;
  r.hovered = ctx.input().pointer && ed.area.contains(*ctx.input().pointer);
  // A disabled field leaves the focus order and gives up any focus it holds, so it cannot keep
  // receiving keys.
  if (enabled)
    ctx.register_focusable(ed.editor);
  else
    ctx.surrender_focus_if(ed.editor);
  ImGui::PushID(static_cast<int>(runtime::imgui_id(ed.editor)));
  // Has to be computed under the same PushID and with the same label as the input below, or it
  // would not match the item's id.
  const ImGuiID im_id = ImGui::GetID("##text");
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool kit_focus = enabled && ctx.focused_id() == ed.editor;
  // Kit focus leads: gaining it makes the next item, the input below, take keyboard focus, and
  // losing it deactivates the editor. The opposite direction, a click that activates the editor,
  // is handled after the input.
  if (kit_focus && g.ActiveId != im_id) ImGui::SetKeyboardFocusHere();
  if (!kit_focus && g.ActiveId == im_id) ImGui::ClearActiveID();
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (ed.password) flags |= ImGuiInputTextFlags_Password;
  if (ed.read_only || !enabled) flags |= ImGuiInputTextFlags_ReadOnly;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, ed.vertical_padding));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  // Places the text's middle on centre_y. With centre 20, font size 13 and padding 4, the item
  // starts at 9.5 and the text runs from 13.5 to 26.5.
  ImGui::SetCursorScreenPos(ImVec2(ed.area.min.x, ed.centre_y - (ed.font_size * 0.5f + ed.vertical_padding)));
  // Dear ImGui gives zero and negative widths special meanings, so the width is kept at 1 or more.
  ImGui::SetNextItemWidth(std::max(ed.area.width(), 1.0f));
  // The editor edits a copy; the value takes it back only when it was edited
  // and the field is editable.
  std::vector<char> buf(text.begin(), text.end());
  // The zeros supply the terminator and some spare room, so short additions need no resize.
  buf.resize(text.size() + 64, '\0');
  // Command+A selects the whole text, in this frame when the editor is
  // already active, else once it has taken the focus.
  bool select_all = kit_focus && runtime::consume_key(ctx, runtime::Modifiers{.command = true}, runtime::Key::A);
  if (select_all && g.ActiveId == im_id && g.InputTextState.ID == im_id) {
    g.InputTextState.SelectAll();
    select_all = false;
  }
  const bool edited_copy =
      ImGui::InputTextWithHint("##text", ed.placeholder, buf.data(), buf.size(), flags, resize_callback, &buf);
  // The editor's state exists only once the input has run with focus, so a selection still pending
  // is made now and a repaint requested to show it.
  if (select_all && g.InputTextState.ID == im_id) {
    g.InputTextState.SelectAll();
    ctx.request_repaint();
  }
  const bool edited = edited_copy && !ed.read_only && enabled;
  // Stops at the terminator, which leaves the spare zeros of the buffer out of the value.
  if (edited) text.assign(buf.data());
  // Refers to the last submitted item, so it must be read before another item is added.
  const bool active = ImGui::IsItemActive();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::PopID();
  // After a click activated the editor, the kit's focus has to follow; otherwise the next frame
  // would find the two out of step and deactivate it.
  if (active && enabled && ctx.focused_id() != ed.editor) ctx.request_focus(ed.editor);
  r.changed = edited;
  r.has_focus = enabled && ctx.focused_id() == ed.editor;
  return r;
}

// The 19 points are the icon's column. The same wrap width is used when the message is painted, so
// change both together. The minimum of 14 leaves room for the icon beside a single line.
float field_message_height(std::string_view message, float width) {
  return std::max(14.0f, text_wrapped_height(message, TextStyle{11.0f}, std::max(width - 19.0f, 1.0f)));
}

FieldResponse secret_field_show(const TextField& f, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  FieldSize sz = field_size(f.size, t, f.monospace);
  if (f.height) sz.height = *f.height;
  if (f.font_size) sz.font_size = *f.font_size;
  const float width = field_width_rule(f.width, 260.0f, 64.0f, region.rect().width());
  const KitId id = text_field_id(region, f.id_salt);
  const KitId editor = text_field_editor_id(id);
  const Rect row = allocate_in(region, {width, sz.height});
  const bool enabled = region_enabled(region);
  std::string empty;
  // Without a caller's string the editor works on a local empty one, and whatever is typed is
  // dropped on return.
  std::string& text = f.text != nullptr ? *f.text : empty;

  const bool has_lead = f.leading_label && !f.leading_label->empty();
  const bool has_trail = f.trailing_text && !f.trailing_text->empty();
  TextFieldInsetInput in;
  in.x0 = row.min.x;
  in.x1 = row.max.x;
  in.inset = f.inset.value_or(10.0f);
  in.icon = f.icon != kNoIcon;
  in.has_leading_label = has_lead;
  in.has_trailing_text = has_trail;
  // Measured at size 12, the size at which both labels are painted further down.
  in.leading_label_width = has_lead ? text_width(*f.leading_label, 12.0f) : 0.0f;
  in.trailing_text_width = has_trail ? text_width(*f.trailing_text, 12.0f) : 0.0f;
  in.secret = f.secret;
  in.valid = f.validation.tag == ValidationTag::valid;
  const TextFieldInsets ins = text_field_insets(in);

  FieldResponse out;
  const KitId reveal_key = runtime::keys::reveal_secret(id);
  out.revealed = f.secret && ctx.memory().load_or<bool>(reveal_key, false);
  // Checked before the editor runs, so that it is already read-only for such a value in this
  // frame.
  out.read_only = text_needs_wide_characters(text);

  // The frame goes into a slot under the editor's text.
  const runtime::KitPainter painter = region.painter();
  runtime::PaintSlot slot(painter.draw_list());

  // The editor, over the text area.
  const Rect area{{ins.text.left, row.min.y}, {ins.text.right, row.max.y}};
  FieldEditor ed;
  ed.editor = editor;
  ed.area = area;
  ed.centre_y = row.centre().y;
  ed.font_size = sz.font_size;
  ed.vertical_padding = t.comfortable ? 4.0f : 2.0f;
  ed.placeholder = f.placeholder.c_str();
  ed.password = f.secret && !out.revealed;
  ed.read_only = out.read_only;
  ControlResponse& r = out.response;
  r = field_editor_show(region, ed, text);
  // The editor reports hover over its text area only; the field as a whole counts the entire row.
  r.hovered = ctx.input().pointer && row.contains(*ctx.input().pointer);
  const std::string label = f.accessible_label.value_or(f.placeholder);
  describe_control(ctx, r, runtime::A11yRole::text_field, label);

  // Eye button.
  if (f.secret) {
    const KitId eye = runtime::kit_id(id, "eye");
    const Vec2 c{row.max.x - 14.0f, row.centre().y};
    const Rect eye_rect{{c.x - 11.0f, c.y - 11.0f}, {c.x + 11.0f, c.y + 11.0f}};
    const ControlResponse e = control_interact(region, eye, eye_rect, kSenseClick | kSenseFocusable);
    // Chosen before a click is handled, so on the frame of a toggle the label still names the old
    // action while the icon already shows the new state. The editor has run by then too, so its
    // masking changes on the next frame.
    const std::string& eye_label = out.revealed ? f.hide_label : f.show_label;
    describe_control(ctx, e, runtime::A11yRole::button, eye_label);
    attach_hover_text(region, e, eye_label);
    if (e.clicked && e.enabled) {
      out.revealed = !out.revealed;
      ctx.memory().store<bool>(reveal_key, out.revealed);
    }
    if (e.hovered || shows_focus(ctx, e)) painter.fill_rect(eye_rect, {4, 4, 4, 4}, t.subtle);
    paint_control_icon(painter, out.revealed ? 136 : 135, {{c.x - 7.25f, c.y - 7.25f}, {c.x + 7.25f, c.y + 7.25f}},
                       e.hovered ? t.text : t.muted);
  }

  // Frame, into the slot under the text.
  const float ft = control_transition(ctx, id, "focus", t, 0.14f, shows_focus(ctx, r) ? 1.0f : 0.0f);
  const bool focused = shows_focus(ctx, r);
  slot.fill([&] {
    const Colour fill = !enabled ? t.surface : t.dark ? colour_lerp(t.background, t.surface, 0.34f) : t.raised;
    Colour k = t.border;
    switch (f.validation.tag) {
      case ValidationTag::none: break;
      case ValidationTag::valid: k = colour_lerp(t.border, t.success, 0.55f); break;
      case ValidationTag::warning: k = t.warning; break;
      case ValidationTag::invalid: k = t.danger; break;
    }
    const bool plain = f.validation.tag == ValidationTag::none || f.validation.tag == ValidationTag::valid;
    float bw = 1.0f;
    std::optional<Colour> ring;
    if (!focused && plain) {
      // Replaces the colour chosen above, so the tint of a valid field shows in the border only
      // while it is focused.
      k = colour_lerp(fill, t.border, t.dark ? 0.45f : 0.55f);
    } else if (!focused) {
      bw = 1.5f;
      if (enabled) ring = ring_colour(k, 17);
    } else {
      if (plain) k = colour_lerp(k, t.accent, ft);
      bw = 1.5f;
      // The ring starts at alpha 32 (0.85 * 38, rounded) and rises to 38 as the transition
      // completes, so focus is visible at once.
      if (enabled) ring = ring_colour(k, static_cast<std::uint8_t>(std::lround(std::max(ft, 0.85f) * 38.0f)));
    }
    const float rad = sz.radius;
    if (ring) {
      // A 3-point stroke centred 1.5 points outside the row covers the band from its edge to 3
      // points out. The fill and the border follow, so they stay on top.
      painter.stroke_rect(row.expanded(1.5f), {rad + 2, rad + 2, rad + 2, rad + 2}, Stroke{3.0f, *ring},
                          StrokeKind::centred);
    }
    painter.fill_rect(row, {rad, rad, rad, rad}, fill);
    if (enabled && t.dark) {
      painter.line_segment({row.min.x + rad, row.max.y - 0.5f}, {row.max.x - rad, row.max.y - 0.5f},
                           Stroke{1.0f, Colour{12, 12, 12, 12}});
    }
    painter.stroke_rect(row, {rad, rad, rad, rad}, Stroke{bw, k}, StrokeKind::inside);
  });
  slot.close();
  const float cy = row.centre().y;
  if (f.icon != kNoIcon) {
    paint_control_icon(painter, f.icon, {{row.min.x + 14 - 7.25f, cy - 7.25f}, {row.min.x + 14 + 7.25f, cy + 7.25f}},
                       t.muted);
  }
  const float e_inset = f.icon != kNoIcon ? 26.0f : in.inset;
  if (has_lead) paint_text(painter, {row.min.x + e_inset, cy - 6.0f}, 12.0f, t.muted, *f.leading_label);
  if (has_trail) {
    // Counts back from the right edge past the eye, the check mark, the text and 8 points, but
    // does not start before the end of the editor's area.
    const float x = std::max(ins.text.right, row.max.x - ins.eye - ins.check - in.trailing_text_width - 8.0f);
    paint_text(painter, {x, cy - 6.0f}, 12.0f, t.muted, *f.trailing_text);
  }
  out.row = row;
  const bool flagged = f.validation.tag == ValidationTag::warning || f.validation.tag == ValidationTag::invalid;
  // The message lies below the row, and only the row was allocated here. Its rectangle is returned
  // in out.message so that the caller can account for the space.
  if (flagged && !f.validation.message.empty()) {
    const bool warn = f.validation.tag == ValidationTag::warning;
    const Colour c = warn ? t.warning : t.danger;
    const float y = row.max.y + region.style().spacing.item_spacing.y;
    const Rect line{{row.min.x, y}, {row.max.x, y + field_message_height(f.validation.message, width)}};
    paint_control_icon(painter, warn ? 133 : 134, {{line.min.x + 0.5f, y + 0.5f}, {line.min.x + 13.5f, y + 13.5f}}, c);
    paint_text(painter, {line.min.x + 19.0f, y}, TextStyle{11.0f}, c, f.validation.message,
               std::max(width - 19.0f, 1.0f));
    out.message = line;
  }
  if (ins.check > 0.0f) {
    paint_control_icon(painter, 131, {{row.max.x - 12 - 6.75f, cy - 6.75f}, {row.max.x - 12 + 6.75f, cy + 6.75f}},
                       t.success);
  }
  return out;
}

}  // namespace orvix_kit::components
