#include "orvix-kit/runtime/pointer_owner.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace orvix_kit::runtime {

std::optional<Rect> current_window_visible_area(const KitContext& ctx) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (!ctx.in_frame() || g == nullptr || g->CurrentWindow == nullptr) return std::nullopt;
  const ImGuiWindow* here = g->CurrentWindow;
  // A scroll area (a child window) shows only what its clip rectangle
  // leaves; a window of its own shows its whole rectangle.
  const ImRect& visible = (here->Flags & ImGuiWindowFlags_ChildWindow) != 0 ? here->ClipRect : here->OuterRectClipped;
  return Rect{{visible.Min.x, visible.Min.y}, {visible.Max.x, visible.Max.y}};
}

bool pointer_reaches_current_window(const KitContext& ctx, Vec2 pos) {
  const std::optional<Rect> visible = current_window_visible_area(ctx);
  if (!visible) return true;
  const ImGuiWindow* here = ImGui::GetCurrentContext()->CurrentWindow;
  if (const PointerOwnerState* state = ctx.find_extension<PointerOwnerState>()) {
    for (auto it = state->screen_windows.rbegin(); it != state->screen_windows.rend(); ++it) {
      if (!it->rect.contains(pos)) continue;
      if (it->window != here->RootWindow) return false;
      break;
    }
  }
  return pos.x >= visible->min.x && pos.y >= visible->min.y && pos.x < visible->max.x && pos.y < visible->max.y;
}

namespace {

// A second press this soon and this close to a taken one is part of the
// same double-click (the kit's double-click time and click slop).
constexpr double kRepeatPressS = 0.3;
constexpr float kRepeatPressSlop = 3.0f;

bool owns(const PointerOwnerState::TakenPress& taken, KitId id) {
  const auto first = taken.owners.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(taken.owner_count);
  return std::find(first, last, id) != last;
}

// A press at pos now repeats the taken one while one of its owners is
// still drawn (in this pass or the last one).
bool repeats(const PointerOwnerState::TakenPress& taken, const KitContext& ctx, Vec2 pos) {
  return ctx.input().time_s - taken.time_s <= kRepeatPressS && std::fabs(pos.x - taken.pos.x) <= kRepeatPressSlop &&
         std::fabs(pos.y - taken.pos.y) <= kRepeatPressSlop && taken.owner_seen_pass + 1 >= ctx.pass_number();
}

std::uint64_t frame_first_pass(const KitContext& ctx) {
  return ctx.pass_number() - static_cast<std::uint64_t>(ctx.pass_index());
}

}  // namespace

void pointer_control_drawn(KitContext& ctx, KitId id) {
  PointerOwnerState& state = ctx.extension<PointerOwnerState>();
  if (state.taken_press && owns(*state.taken_press, id)) state.taken_press->owner_seen_pass = ctx.pass_number();
}

bool pointer_press_reaches_control(KitContext& ctx, KitId id, Vec2 pos, std::size_t event) {
  const PointerOwnerState& state = ctx.extension<PointerOwnerState>();
  if (!state.taken_press) return true;
  const PointerOwnerState::TakenPress& taken = *state.taken_press;
  if (owns(taken, id)) return true;
  // Every control under a fresh press takes it (a row and the button in
  // it); a repeated one stays with the first press's owners.
  if (taken.pass == frame_first_pass(ctx) && taken.event == event) return !taken.repeated;
  return !repeats(taken, ctx, pos);
}

void pointer_press_taken(KitContext& ctx, KitId id, Vec2 pos, std::size_t event) {
  PointerOwnerState& state = ctx.extension<PointerOwnerState>();
  std::optional<PointerOwnerState::TakenPress>& taken = state.taken_press;
  const std::uint64_t pass = frame_first_pass(ctx);
  if (!taken || taken->pass != pass || taken->event != event) {
    if (taken && owns(*taken, id) && repeats(*taken, ctx, pos)) {
      // The owners stay; the double-click goes on from this press.
      taken->pos = pos;
      taken->time_s = ctx.input().time_s;
      taken->pass = pass;
      taken->event = event;
      taken->repeated = true;
    } else {
      taken = PointerOwnerState::TakenPress{.pos = pos, .time_s = ctx.input().time_s, .pass = pass, .event = event};
    }
  }
  if (!owns(*taken, id) && taken->owner_count < taken->owners.size()) taken->owners[taken->owner_count++] = id;
  taken->owner_seen_pass = ctx.pass_number();
}

void add_before_rerun(KitContext& ctx, KitContext::FrameHook hook) {
  ctx.extension<PointerOwnerState>().before_rerun.push_back(std::move(hook));
}

}  // namespace orvix_kit::runtime
