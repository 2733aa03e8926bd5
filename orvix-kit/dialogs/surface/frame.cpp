#include "orvix-kit/dialogs/surface/frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "orvix-kit/runtime/pointer_owner.hpp"

namespace orvix_kit::dialogs::surface {
namespace {

std::optional<Vec2> primary_event_pos(const KitContext& ctx, bool pressed) {
  for (const runtime::InputEvent& e : ctx.input().events) {
    const auto* b = std::get_if<runtime::PointerButtonEvent>(&e);
    if (b != nullptr && b->pressed == pressed && b->button == runtime::PointerButton::primary) return b->pos;
  }
  return std::nullopt;
}

// The events held back from what lies below the topmost area, and which
// areas were shown in this frame and the one before.
struct ModalInputGate {
  bool installed = false;
  std::vector<KitId> shown;
  std::vector<KitId> shown_before;
  std::vector<runtime::InputEvent> held;
};

bool held_below_modal(const runtime::InputEvent& e) {
  return std::holds_alternative<runtime::KeyEvent>(e) || std::holds_alternative<runtime::PointerButtonEvent>(e);
}

void hold_events(std::vector<runtime::InputEvent>& events, std::vector<runtime::InputEvent>& held,
                 bool (*which)(const runtime::InputEvent&)) {
  const auto first = std::stable_partition(events.begin(), events.end(), [&](const auto& e) { return !which(e); });
  held.insert(held.end(), std::make_move_iterator(first), std::make_move_iterator(events.end()));
  events.erase(first, events.end());
}

ModalInputGate& input_gate(KitContext& ctx) {
  ModalInputGate& gate = ctx.extension<ModalInputGate>();
  if (!gate.installed) {
    gate.installed = true;
    ctx.add_before_frame([](KitContext& c) {
      ModalInputGate& g = c.extension<ModalInputGate>();
      g.shown_before.swap(g.shown);
      g.shown.clear();
      g.held.clear();
      const std::optional<runtime::LayerId> top = c.top_modal_layer();
      if (top && std::find(g.shown_before.begin(), g.shown_before.end(), top->id) != g.shown_before.end()) {
        hold_events(c.input_mut().events, g.held, held_below_modal);
      }
    });
    // A re-run pass gets no events: what the first pass held back must not
    // reach the area again, over controls the re-run laid out under the
    // pointer.
    runtime::add_before_rerun(ctx, [](KitContext& c) { c.extension<ModalInputGate>().held.clear(); });
  }
  return gate;
}

Rect centred(Vec2 screen, Vec2 size, Vec2 offset) {
  const Vec2 min{std::round((screen.x - size.x) * 0.5f + offset.x), std::round((screen.y - size.y) * 0.5f + offset.y)};
  return runtime::rect_from_size(min, size);
}

}  // namespace

VertexFade::VertexFade(ImDrawList* list) : list_(list), start_(list != nullptr ? list->VtxBuffer.Size : 0) {}

void VertexFade::apply(float opacity) const {
  if (list_ == nullptr || !(opacity < 1.0f)) return;
  const float o = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  for (int i = start_; i < list_->VtxBuffer.Size; ++i) {
    ImU32& col = list_->VtxBuffer[i].col;
    const auto a = static_cast<float>((col >> IM_COL32_A_SHIFT) & 0xffu);
    const auto scaled = static_cast<ImU32>(std::lround(a * o));
    col = (col & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
  }
}

bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

SurfaceArea::SurfaceArea(Region& parent, KitId area, Vec2 size_estimate, Vec2 offset)
    : ctx_(parent.ctx()),
      area_(area),
      region_(parent.ctx(), area, Rect{{0.0f, 0.0f}, parent.ctx().input().screen_size}, parent.style_ptr(), &parent) {
  const Vec2 screen = ctx_.input().screen_size;
  popup_open_ = any_popup_open();
  if (auto rec = ctx_.memory().load<SurfaceAreaRecord>(area_)) remembered_ = rec->rect;
  const Vec2 size = remembered_ ? Vec2{remembered_->width(), remembered_->height()} : size_estimate;
  panel_ = centred(screen, size, offset);

  const runtime::LayerId layer{runtime::LayerOrder::foreground, area_};
  ModalInputGate& gate = input_gate(ctx_);
  if (std::find(gate.shown.begin(), gate.shown.end(), area_) == gate.shown.end()) gate.shown.push_back(area_);
  const std::optional<runtime::LayerId> was_top = ctx_.top_modal_layer();
  if (was_top && *was_top == layer && !gate.held.empty()) {
    holds_input_ = true;
    auto& events = ctx_.input_mut().events;
    events.insert(events.end(), std::make_move_iterator(gate.held.begin()), std::make_move_iterator(gate.held.end()));
    gate.held.clear();
  }
  topmost_ = ctx_.modal_layer_register(layer);
  backdrop_.layer = layer;
  const std::optional<runtime::LayerId> top = ctx_.top_modal_layer();
  backdrop_.layer_under_pointer = top && *top != layer ? top : std::optional<runtime::LayerId>(layer);

  // The backdrop is clicked by a press and a release both on it.
  const KitId press_key = runtime::kit_id(area_, "backdrop-press");
  if (auto press = primary_event_pos(ctx_, true)) {
    ctx_.memory().store(press_key, !panel_.contains(*press) && topmost_);
  }
  if (auto release = primary_event_pos(ctx_, false)) {
    backdrop_.clicked = ctx_.memory().load_or<bool>(press_key, false) && !panel_.contains(*release);
    backdrop_.interact_pos = release;
    ctx_.memory().store(press_key, false);
  }

  char name[40];
  std::snprintf(name, sizeof name, "##orvix-area-%016llx", static_cast<unsigned long long>(area_));
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(screen.x, screen.y));
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

SurfaceArea::~SurfaceArea() {
  ImGui::End();
  if (holds_input_) {
    hold_events(ctx_.input_mut().events, input_gate(ctx_).held,
                [](const runtime::InputEvent& e) { return std::holds_alternative<runtime::PointerButtonEvent>(e); });
  }
}

void SurfaceArea::settle(Rect laid_out) {
  ctx_.memory().store(area_, SurfaceAreaRecord{laid_out});
  if (remembered_ && (std::fabs(laid_out.width() - remembered_->width()) > 0.5f ||
                      std::fabs(laid_out.height() - remembered_->height()) > 0.5f)) {
    ctx_.request_repaint();
  }
}

}  // namespace orvix_kit::dialogs::surface
